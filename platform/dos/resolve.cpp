// Resolution of DOS paths beneath a drive's root.  A path is first made
// whole lexically, as DOS does ("." and ".." taken out against the drive's
// current directory, never above its root); then it is looked up from a
// folder handle held since the start (the drive's root, the current
// directory, the folder of dos_begin_folder), one part at a
// time and never through a link by the host.  A link met on the way is
// read and followed only while it stays inside the drive.
#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <fcntl.h>
#include <unistd.h>
#include "internal.h"
#include "platform/host/host.h"

// The folder held by dos_begin_folder: its path as made whole, and its
// chain.  absent: it could not be held, and paths through it lead nowhere
// until it is let go (never to what the host has there later).
static struct {
    bool held;
    bool absent;
    int drive;
    std::vector<DosPart> key;
    DosChain chain;
} entered;

// The lexical parse of a path on a folder drive (15 for an image drive).
static DosError folder_path(const char* path, bool folder, DosPathParts* whole, bool* outside) {
    if (!dos_drive_state(dos_path_drive(path))) return DOS_INVALID_DRIVE;
    bool above = false;
    DosError rc = dos_parse_path(path, folder, whole, &above);
    if (!above) return rc;
    *outside = true;
    return dos_refuse(rc, DOS_REASON_OUTSIDE);
}

static bool same_part(const DosPart& a, const DosPart& b) {
    return a.host_name == b.host_name &&
           (a.host_name ? a.text == b.text : dos_upper(a.text) == dos_upper(b.text));
}

// The held chain the walk of w starts from; *first: the index of the
// first dir still to walk.  False for a path through the entered folder
// that could not be held.
static bool start(const DosPathParts& w, DosChain* chain, size_t* first) {
    const DosDriveState* state = dos_drive_state(w.drive);
    size_t best = w.from_current;
    bool use_entered = false;
    if (entered.held && entered.drive == w.drive && entered.key.size() > best &&
        entered.key.size() <= w.dirs.size()) {
        use_entered = true;
        for (size_t i = 0; i < entered.key.size() && use_entered; i++)
            use_entered = same_part(entered.key[i], w.dirs[i]);
    }
    if (use_entered) {
        if (entered.absent) return false;
        *chain = DosChain::view(entered.chain, entered.chain.size() - 1);
        *first = entered.key.size();
        return true;
    }
    *chain = DosChain::view(state->current, best);
    *first = best;
    return true;
}

struct Walk {
    int drive;
    DosChain* chain;
    int links;
    bool outside;
    DosLinkRule rule; // run as root
};

static void to_root(Walk* w) {
    *w->chain = DosChain::view_root(dos_drive_state(w->drive)->root_fd.get());
}

// The parts of an absolute host path below the drive's root, when the path
// leads to the root: spelled as the root's real path or its setting, or
// else reaching, folder by folder from the host's root and never through
// a link, a folder with the root's device and inode.
static bool below_root(int drive, const std::vector<std::string>& parts,
                       std::vector<std::string>* rest) {
    const DosDriveState* state = dos_drive_state(drive);
    for (const std::string* form : {&state->root, &state->given}) {
        std::vector<std::string> root = dos_split_host(*form);
        if (root.size() <= parts.size() && std::equal(root.begin(), root.end(), parts.begin())) {
            rest->assign(parts.begin() + long(root.size()), parts.end());
            return true;
        }
    }
    int fd = host->openpath(AT_FDCWD, "/", O_DIRECTORY);
    for (size_t i = 0; fd >= 0; i++) {
        struct stat st;
        if (host->fstat(fd, &st) == 0 && st.st_dev == state->dev && st.st_ino == state->ino) {
            host->close(fd);
            rest->assign(parts.begin() + long(i), parts.end());
            return true;
        }
        if (i == parts.size() || parts[i] == "..") break;
        int next = host->openpath(fd, parts[i].c_str(), O_DIRECTORY | O_NOFOLLOW);
        host->close(fd);
        fd = next;
    }
    if (fd >= 0) host->close(fd);
    return false;
}

// Reads the link name in dir and its own look (st), both from one handle
// of the entry: the text is that of the link looked at, also where others
// may swap the name meanwhile.  False with ENOTDIR for another entry.
static bool read_link(int dir, const std::string& name, std::string* text, struct stat* st) {
    HostFd fd(host->openpath(dir, name.c_str(), O_NOFOLLOW));
    if (!fd || host->fstat(fd.get(), st) != 0) return false;
    if (!S_ISLNK(st->st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    char buffer[PATH_MAX];
    ssize_t n = host->readlink(fd.get(), "", buffer, sizeof buffer);
    if (n < 0) return false;
    if (size_t(n) >= sizeof buffer) {
        errno = ENAMETOOLONG;
        return false;
    }
    text->assign(buffer, size_t(n));
    return true;
}

// Run as root: notes who steers the walk by the link (its own look) in
// the walk's folder that it is about to follow.
static DosError note_steer(Walk* w, const struct stat& link) {
    if (!dos_as_root()) return DOS_OK;
    struct stat st;
    if (host->fstat(w->chain->top(), &st) != 0)
        return dos_error_from_errno(errno, DOS_PATH_NOT_FOUND);
    w->rule.note(st, link);
    return DOS_OK;
}

// Puts the target of a link before the parts still to walk; an absolute
// target starts again from the drive's root.  3 when it leaves the drive
// (w->outside) or after too many links.
static DosError follow(Walk* w, const std::string& text, const struct stat& link,
                       std::deque<DosPart>* pending) {
    if (++w->links > DOS_LINK_LIMIT || text.empty()) return DOS_PATH_NOT_FOUND;
    DosError rc = note_steer(w, link);
    if (rc != DOS_OK) return rc;
    std::vector<std::string> parts = dos_split_host(text);
    if (text[0] == '/') {
        std::vector<std::string> rest;
        if (!below_root(w->drive, parts, &rest)) {
            w->outside = true;
            return dos_refuse(DOS_PATH_NOT_FOUND, DOS_REASON_OUTSIDE);
        }
        parts = rest;
        to_root(w);
    }
    for (size_t i = parts.size(); i-- > 0;) pending->push_front({parts[i], true});
    return DOS_OK;
}

enum Step { STEP_IN, STEP_ABSENT, STEP_LINK, STEP_NOT_DIR, STEP_ERROR };

// Enters the folder name of the walk's folder, never through a link; a
// link there is read into link, its own look into link_st.
static Step enter(Walk* w, const std::string& name, std::string* link, struct stat* link_st) {
    int top = w->chain->top();
    HostFd fd(host->openpath(top, name.c_str(), O_DIRECTORY | O_NOFOLLOW));
    if (fd) {
        w->chain->push(std::move(fd), name);
        return STEP_IN;
    }
    if (errno == ENOENT) return STEP_ABSENT;
    if (errno != ENOTDIR && errno != ELOOP) return STEP_ERROR;
    if (read_link(top, name, link, link_st)) return STEP_LINK;
    return errno == ENOENT ? STEP_ABSENT : errno == ENOTDIR ? STEP_NOT_DIR : STEP_ERROR;
}

// The spellings to look for a folder of a path under: its DOS form and,
// when DOS would have cut it, the whole upper-case part (a host folder
// with a longer name, such as one of the working directory).  A host name
// that begins with a point, hidden from searches, is found only by its
// whole spelling.
static int candidates(const std::string& part, std::string out[2]) {
    if (part[0] == '.') {
        out[0] = dos_upper(part);
        return 1;
    }
    out[0] = dos_normalize_name(part);
    std::string upper = dos_upper(part);
    if (upper == out[0]) return 1;
    out[1] = upper;
    return 2;
}

// The host spellings a DOS name is looked at under, one look each, in
// this order: the name and its lower case (when that differs) in UTF-8,
// then, for letters outside ASCII, as the bytes of code page 437 where
// those are no UTF-8 (bytes that are would be another name's spelling).
static void host_spellings(const std::string& name, std::vector<std::string>* tries) {
    std::string lower = dos_lower(name);
    size_t first = tries->size();
    for (const std::string& spelling :
         {dos_host_spelling(name), dos_host_spelling(lower), name, lower}) {
        std::string named;
        if (!dos_name_of_host(spelling, &named) || (named != name && named != lower)) continue;
        if (std::find(tries->begin() + long(first), tries->end(), spelling) == tries->end())
            tries->push_back(spelling);
    }
}

// --- listings ----------------------------------------------------------
//
// A name is looked for under its DOS spellings first, one look each; only a
// name that none of them finds needs its folder's listing, for a host
// spelling in mixed case.  Within one operation (a step of a walk, a
// rename, the group from dos_begin_listings to dos_end_listings) each
// folder is listed once, and what the listing lacks is absent.  The operation's own
// changes need not be followed: what it makes is spelt as DOS spells it
// and found by its look, and each spelling the listing gives is looked at
// before it is used.  A name that another process makes meanwhile in
// another spelling is seen by the next operation.  A listing that cannot
// be read whole is an error, never a shorter folder.

struct Listing {
    dev_t device;
    ino_t inode;
    // Every host name of the folder, hidden ones too, by its upper-case form.
    std::unordered_map<std::string, std::vector<std::string>> names;
};

static struct {
    int scopes;               // DosListingScope, nested
    bool group;               // dos_begin_listings
    std::deque<Listing> kept; // while either is open
} listings;

DosListingScope::DosListingScope() {
    listings.scopes++;
}

DosListingScope::~DosListingScope() {
    if (--listings.scopes == 0 && !listings.group) listings.kept.clear();
}

void dos_begin_listings() {
    listings.group = true;
}

void dos_end_listings() {
    listings.group = false;
    if (listings.scopes == 0) listings.kept.clear();
}

// Reads the folder's names into l; with count, those of the count
// upper-case forms alone.
static bool read_listing(int dir, Listing* l, const std::string* only, int count) {
    DIR* d = host->opendir(dir);
    if (!d) return false;
    for (;;) {
        errno = 0;
        struct dirent* e = host->readdir(d);
        if (!e) break;
        std::string entry = e->d_name;
        std::string upper;
        // A name with a character code page 437 lacks is no DOS name.
        if (entry == "." || entry == ".." || !dos_upper_of_host(entry, &upper)) continue;
        if (count == 0 || std::find(only, only + count, upper) != only + count)
            l->names[upper].push_back(entry);
    }
    int err = errno;
    host->closedir(d);
    errno = err;
    return err == 0;
}

// The listing of the folder dir for the count upper-case names: the one
// this operation read, or one read now (into own, of those names alone,
// when no operation keeps it).  Null with errno set when the folder cannot
// be listed.
static const Listing* listing(int dir, const std::string* names, int count, Listing* own) {
    if (listings.scopes == 0 && !listings.group)
        return read_listing(dir, own, names, count) ? own : nullptr;
    struct stat st;
    if (host->fstat(dir, &st) != 0) return nullptr;
    for (const Listing& l : listings.kept)
        if (l.device == st.st_dev && l.inode == st.st_ino) return &l;
    Listing l{st.st_dev, st.st_ino, {}};
    if (!read_listing(dir, &l, nullptr, 0)) return nullptr;
    listings.kept.push_back(std::move(l));
    return &listings.kept.back();
}

// The host spellings of the count upper-case names in the folder, from one
// listing: each name's preferred first (dos_host_preference); with dots,
// also hidden ones.  False with errno set when the folder cannot be listed.
static bool spellings(int dir, const std::string* names, int count, bool dots,
                      std::vector<std::string>* out) {
    out->clear();
    Listing own;
    const Listing* l = listing(dir, names, count, &own);
    if (!l) return false;
    for (int i = 0; i < count; i++) {
        auto it = l->names.find(names[i]);
        if (it == l->names.end()) continue;
        size_t first = out->size();
        for (const std::string& entry : it->second)
            if (dots || entry[0] != '.') out->push_back(entry);
        std::sort(out->begin() + long(first), out->end(),
                  [&](const std::string& a, const std::string& b) {
                      return dos_host_preference(a, b, names[i]) < 0;
                  });
    }
    return true;
}

// One step of the walk into the folder a part names.
static DosError step(Walk* w, const DosPart& part, std::deque<DosPart>* pending) {
    std::string link;
    struct stat link_st;
    if (part.host_name) {
        if (part.text == ".") return DOS_OK;
        if (part.text == "..") {
            if (w->chain->pop()) return DOS_OK;
            w->outside = true;
            return dos_refuse(DOS_PATH_NOT_FOUND, DOS_REASON_OUTSIDE);
        }
        switch (enter(w, part.text, &link, &link_st)) {
            case STEP_IN: return DOS_OK;
            case STEP_LINK: return follow(w, link, link_st, pending);
            case STEP_ERROR: return dos_error_from_errno(errno, DOS_PATH_NOT_FOUND);
            case STEP_NOT_DIR: return dos_error_from_errno(ENOTDIR, DOS_PATH_NOT_FOUND);
            default: return dos_error_from_errno(ENOENT, DOS_PATH_NOT_FOUND);
        }
    }
    std::string names[2];
    int n = candidates(part.text, names);
    std::vector<std::string> tries;
    bool letters = false;
    for (int i = 0; i < n; i++) {
        std::string lower = dos_lower(names[i]);
        letters = letters || lower != names[i];
        host_spellings(names[i], &tries);
    }
    for (int round = 0; round < 2; round++) {
        for (const std::string& spelling : tries) {
            switch (enter(w, spelling, &link, &link_st)) {
                case STEP_IN: return DOS_OK;
                case STEP_LINK: return follow(w, link, link_st, pending);
                case STEP_ERROR: return dos_error_from_errno(errno, DOS_PATH_NOT_FOUND);
                case STEP_NOT_DIR: return dos_error_from_errno(ENOTDIR, DOS_PATH_NOT_FOUND);
                case STEP_ABSENT: break;
            }
        }
        // Another spelling of the host, from the folder's listing.
        if (round == 1 || !letters) break;
        if (!spellings(w->chain->top(), names, n, true, &tries))
            return dos_error_from_errno(errno, DOS_PATH_NOT_FOUND);
    }
    return dos_error_from_errno(ENOENT, DOS_PATH_NOT_FOUND);
}

// 5 when a user's link led the walk into a folder not that user's.
static DosError walk(Walk* w, std::deque<DosPart> pending) {
    while (!pending.empty()) {
        DosPart part = pending.front();
        pending.pop_front();
        DosError rc = step(w, part, &pending);
        if (rc != DOS_OK) return rc;
    }
    if (w->rule.steer == 0) return DOS_OK;
    struct stat st;
    if (host->fstat(w->chain->top(), &st) != 0 || !w->rule.allows(st)) return DOS_ACCESS_DENIED;
    return DOS_OK;
}

DosLookup dos_lookup(int dir, const std::string& part, std::string* host_name, struct stat* st) {
    std::string name = dos_normalize_name(part);
    if (!dos_valid_name(name)) return LOOKUP_ABSENT;
    std::string lower = dos_lower(name);
    std::vector<std::string> tries;
    host_spellings(name, &tries);
    for (int round = 0; round < 2; round++) {
        for (const std::string& spelling : tries) {
            if (host->stat(dir, spelling.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) {
                *host_name = spelling;
                return LOOKUP_FOUND;
            }
            if (errno != ENOENT) return LOOKUP_ERROR;
        }
        // Another spelling of the host, from the folder's listing.
        if (round == 1 || lower == name) break;
        if (!spellings(dir, &name, 1, false, &tries)) return LOOKUP_ERROR;
    }
    return LOOKUP_ABSENT;
}

void dos_follow_final(DosTarget* t) {
    t->link = LINK_OUTSIDE;
    Walk w = {t->drive, &t->link_chain, 0, false, {}};
    t->link_chain = DosChain::view(t->chain, t->chain.size() - 1);
    std::string name = t->host;
    for (;;) {
        std::string text;
        struct stat link; // the link's own look
        if (!read_link(t->link_chain.top(), name, &text, &link) || note_steer(&w, link) != DOS_OK ||
            ++w.links > DOS_LINK_LIMIT || text.empty()) {
            t->link = LINK_NOWHERE;
            return;
        }
        t->link_foreign = w.rule.foreign;
        std::vector<std::string> parts = dos_split_host(text);
        if (text[0] == '/') {
            std::vector<std::string> rest;
            if (!below_root(t->drive, parts, &rest)) return;
            parts = rest;
            to_root(&w);
        }
        std::string final = ".";
        if (!parts.empty() && text.back() != '/') {
            final = parts.back();
            parts.pop_back();
        }
        if (final == "..") {
            parts.push_back("..");
            final.assign(1, '.');
        }
        std::deque<DosPart> pending;
        for (const std::string& part : parts) pending.push_back({part, true});
        DosError rc = walk(&w, pending);
        if (rc != DOS_OK) {
            t->link = w.outside                 ? LINK_OUTSIDE
                      : rc == DOS_ACCESS_DENIED ? LINK_DENIED
                                                : LINK_NOWHERE;
            return;
        }
        int top = t->link_chain.top();
        if (host->stat(top, final.c_str(), &t->link_st, AT_SYMLINK_NOFOLLOW) != 0) {
            t->link = LINK_NOWHERE;
            return;
        }
        if (!S_ISLNK(t->link_st.st_mode)) {
            t->link = LINK_INSIDE;
            t->link_host = final;
            return;
        }
        name = final;
    }
}

static void clear(DosTarget* t) {
    t->drive = 0;
    t->chain.clear();
    t->link_chain.clear();
    t->name.clear();
    t->host.clear();
    t->exists = false;
    t->directory_ref = false;
    t->foreign = false;
    t->device = DEVICE_NONE;
    t->link = LINK_NONE;
    t->link_host.clear();
    t->link_foreign = false;
}

DosError dos_resolve(const char* path, DosTarget* t, unsigned flags) {
    clear(t);
    DosPathParts whole;
    bool outside = false;
    DosError rc = folder_path(path, false, &whole, &outside);
    if (rc != DOS_OK) return rc;
    t->drive = whole.drive;
    size_t first;
    if (!start(whole, &t->chain, &first)) return DOS_PATH_NOT_FOUND;
    Walk w = {whole.drive, &t->chain, 0, false, {}};
    rc = walk(&w, std::deque<DosPart>(whole.dirs.begin() + long(first), whole.dirs.end()));
    if (rc != DOS_OK) return rc;
    t->foreign = w.rule.foreign;
    const std::string& last = whole.last;
    if (last.empty()) return DOS_PATH_NOT_FOUND;
    if (last == ".") {
        t->exists = true;
        t->directory_ref = true;
        t->host.assign(1, '.');
        if (host->fstat(dos_dir_fd(*t), &t->st) != 0) return DOS_PATH_NOT_FOUND;
        return DOS_OK;
    }
    if (flags & RESOLVE_PATTERN) {
        t->name = dos_upper(last);
        return DOS_OK;
    }
    t->device = dos_device_of(last);
    if (t->device != DEVICE_NONE) return DOS_OK;
    t->name = dos_normalize_name(last);
    std::string found;
    DosLookup look =
        dos_has_wildcards(last) ? LOOKUP_ABSENT : dos_lookup(dos_dir_fd(*t), last, &found, &t->st);
    if (look == LOOKUP_ERROR) return dos_error_from_errno(errno, DOS_PATH_NOT_FOUND);
    if (look == LOOKUP_FOUND) {
        t->exists = true;
        t->host = found;
        if (S_ISLNK(t->st.st_mode)) dos_follow_final(t);
    } else {
        t->host = dos_host_spelling(t->name);
    }
    return DOS_OK;
}

DosError dos_resolve_folder(const char* path, DosChain* chain, bool* outside) {
    *outside = false;
    chain->clear();
    DosPathParts whole;
    DosError rc = folder_path(path, true, &whole, outside);
    if (rc != DOS_OK) return rc;
    size_t first;
    if (!start(whole, chain, &first)) return DOS_PATH_NOT_FOUND;
    Walk w = {whole.drive, chain, 0, false, {}};
    rc = walk(&w, std::deque<DosPart>(whole.dirs.begin() + long(first), whole.dirs.end()));
    *outside = w.outside;
    if (rc != DOS_OK) chain->clear();
    return rc;
}

DosError dos_hold_folder(const char* path, bool* outside, struct stat* st) {
    dos_drop_folder();
    DosChain chain;
    DosError rc = dos_resolve_folder(path, &chain, outside);
    if (rc == DOS_OK && host->fstat(chain.top(), st) != 0) {
        rc = dos_error_from_errno(errno, DOS_PATH_NOT_FOUND);
        chain.clear();
    }
    DosPathParts whole;
    bool ignored;
    if (folder_path(path, true, &whole, &ignored) != DOS_OK) return rc;
    // Kept also when it failed: a folder that appears there later (a link
    // made meanwhile) is never walked into.
    entered.held = true;
    entered.absent = rc != DOS_OK;
    entered.drive = whole.drive;
    entered.key = whole.dirs;
    entered.chain = std::move(chain);
    return rc;
}

void dos_drop_folder() {
    dos_forget_found();
    listings.kept.clear();
    if (!entered.held) return;
    entered.chain.clear();
    entered.key.clear();
    entered.held = false;
}
