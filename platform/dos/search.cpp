// Directory search (find first, find next).  A find first reads the
// directory once and keeps the matching names, sorted, in a search of its
// own; the FindBlock's reserved bytes name that search.  Each find next
// looks at the next name again on the host, so files deleted meanwhile are
// passed over and attributes are current.  The folder is held open for the
// whole search; the record of the entry it returned last (guard.cpp) holds
// a handle of its own, kept after the last entry until the next search.
// Every entry is listed, also one that is no regular file (a link that
// leads nowhere or out of the drive, a FIFO, a device): such a name cannot
// be opened, and a program that reads every file of a kind must learn that
// one of them was not read.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include "internal.h"
#include "platform/host/host.h"

struct SearchEntry {
    std::string name; // upper case, the order of the search
    std::string host; // the host spelling
};

struct Search {
    bool used;
    uint32_t serial;
    uint64_t last_use;
    uint8_t attr;
    int dir;            // the folder, held open
    std::string folder; // its DOS path, for the ends of links
    DosAttrProbe probe; // what its file system lacks
    std::vector<SearchEntry> entries;
    size_t next;
    bool over;      // its last entry returned: only the record is kept
    DosFound found; // the entry returned last (guard.cpp)
};

// Searches left unfinished by their programs are dropped oldest first when
// the table is full.
enum { SEARCH_SLOTS = 32 };
static Search searches[SEARCH_SLOTS];
static uint32_t search_serial;
static uint64_t search_clock;
// The search that returned an entry last (serial 0: none).
static unsigned last_slot;
static uint32_t last_serial;

static const uint8_t MAGIC[3] = {'Z', 'S', 'R'};
static std::string clash_names;

const char* dos_clash_names() {
    return clash_names.c_str();
}

static void release(Search* s) {
    if (s->used && s->dir >= 0) host->close(s->dir);
    s->dir = -1;
    s->used = false;
    s->entries.clear();
    s->entries.shrink_to_fit();
    s->folder.clear();
    s->over = false;
    s->found = DosFound{};
}

void dos_search_reset() {
    for (Search& s : searches) release(&s);
    last_serial = 0;
}

// The search that block names, when it is still this layer's.
static Search* search_of(const FindBlock* block) {
    uint32_t serial;
    std::memcpy(&serial, block->search_state + 4, 4);
    unsigned slot = block->search_state[3];
    if (std::memcmp(block->search_state, MAGIC, 3) != 0 || slot >= SEARCH_SLOTS) return nullptr;
    Search* s = &searches[slot];
    return s->used && s->serial == serial ? s : nullptr;
}

DosFound* dos_found_of(const FindBlock* block) {
    Search* s = search_of(block);
    if (!s || !s->found.valid || s->found.name != block->name) return nullptr;
    return &s->found;
}

DosFound* dos_found_last() {
    Search* s = &searches[last_slot];
    if (last_serial == 0 || !s->used || s->serial != last_serial || !s->found.valid) return nullptr;
    return &s->found;
}

void dos_forget_found() {
    for (Search& s : searches) {
        s.found.valid = false;
        s.found.named = false;
        if (s.over) release(&s);
    }
    last_serial = 0;
}

static int take_slot() {
    int oldest = 0;
    for (int i = 0; i < SEARCH_SLOTS; i++) {
        if (!searches[i].used) return i;
        if (searches[i].last_use < searches[oldest].last_use) oldest = i;
    }
    release(&searches[oldest]);
    return oldest;
}

static void fill(FindBlock* block, const SearchEntry& e, const struct stat& st, uint8_t attr) {
    bool directory = S_ISDIR(st.st_mode);
    block->attribute = attr;
    // A special file is refused for writing like a read-only file.
    if (!(directory || S_ISREG(st.st_mode))) block->attribute |= DOS_ATTR_READONLY;
    uint16_t time, date;
    dos_pack_time(st.st_mtim.tv_sec, &time, &date);
    block->time = time;
    block->date = date;
    uint64_t size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    block->size = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
    std::memset(block->name, 0, sizeof block->name);
    std::memcpy(block->name, e.name.c_str(), e.name.size());
}

// What a link in the search's folder leads to, when that is inside the
// drive; else the link itself, listed as a file.
static void look_through(const Search* s, const SearchEntry& e, struct stat* st) {
    DosTarget t;
    std::string path = s->folder + e.name;
    if (dos_resolve(path.c_str(), &t, 0) == DOS_OK && t.exists && S_ISLNK(t.st.st_mode)) {
        if (t.link == LINK_INSIDE) {
            *st = t.link_st;
        } else {
            *st = t.st;
            st->st_mode = S_IFREG | (st->st_mode & 07777);
            st->st_size = 0;
        }
    }
}

// The next entry that is still there and that the attribute lets through.
static DosError advance(Search* s, FindBlock* block) {
    s->last_use = ++search_clock;
    while (!s->over && s->next < s->entries.size()) {
        const SearchEntry& e = s->entries[s->next++];
        struct stat own, st;
        if (host->stat(s->dir, e.host.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
            // Deleted meanwhile, or an entry the host cannot tell about.
            if (errno == ENOENT || errno == ENOTDIR) continue;
            int err = errno;
            release(s);
            return DosError(dos_error_from_errno(err, DOS_FILE_NOT_FOUND));
        }
        st = own;
        if (S_ISLNK(st.st_mode)) look_through(s, e, &st);
        if (S_ISDIR(st.st_mode) && !(s->attr & DOS_ATTR_DIRECTORY)) continue;
        // One look-up of the attributes for each entry found, none for the
        // names compared.
        uint8_t attr = dos_attributes_at(s->dir, e.host.c_str(), st, &s->probe);
        if (attr & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM) & ~s->attr) continue;
        fill(block, e, st, attr);
        // For the operation that usually follows (guard.cpp): the entry's
        // own look, not what a link leads to.
        dos_found_entry(&s->found, e.name, e.host, own, attr);
        last_slot = unsigned(s - searches);
        last_serial = s->serial;
        // After the last entry only its record stays, with its own handle
        // of the folder.
        if (s->next == s->entries.size()) {
            s->over = true;
            host->close(s->dir);
            s->dir = -1;
            s->entries.clear();
            s->entries.shrink_to_fit();
        }
        return DOS_OK;
    }
    release(s);
    return DOS_NO_MORE_FILES;
}

static bool entry_before(const SearchEntry& a, const SearchEntry& b) {
    int c = std::strcmp(a.name.c_str(), b.name.c_str());
    if (c != 0) return c < 0;
    return dos_host_preference(a.host, b.host, a.name) < 0;
}

// The DOS folder of a pattern: everything up to its last separator (or
// its drive), which resolves to the folder the search holds.
static std::string folder_of(const char* pattern) {
    std::string text = pattern;
    size_t cut = text.find_last_of("\\/");
    if (cut != std::string::npos) return text.substr(0, cut + 1);
    if (text.size() >= 2 && text[1] == ':') return text.substr(0, 2);
    return "";
}

static DosError find_first(const char* pattern, uint8_t attr, FindBlock* block, bool tidy) {
    if (dos_on_image(pattern)) return dos_image_find_first(pattern, attr, block);
    // The records of searches that are over go with the next search.
    for (Search& s : searches)
        if (s.over) release(&s);
    last_serial = 0;
    DosTarget t;
    DosError rc = dos_resolve(pattern, &t, RESOLVE_PATTERN);
    int dir = -1, dup_error = 0;
    if (rc == DOS_OK && !t.directory_ref) {
        dir = host->dup(dos_dir_fd(t));
        dup_error = errno;
    }
    std::string name = t.name;
    bool directory_ref = t.directory_ref;
    // A path that leads nowhere has nothing to find; a host error on the
    // way is no such end.
    if (rc != DOS_OK) return rc == DOS_INVALID_DRIVE ? DOS_PATH_NOT_FOUND : rc;
    if (directory_ref) return DOS_FILE_NOT_FOUND;
    if (dir < 0) return DosError(dos_error_from_errno(dup_error, DOS_PATH_NOT_FOUND));
    int slot = take_slot();
    Search* s = &searches[slot];
    s->used = true;
    s->serial = ++search_serial;
    s->attr = attr;
    s->dir = dir;
    s->folder = folder_of(pattern);
    s->probe = DosAttrProbe{};
    s->next = 0;
    s->entries.clear();
    s->over = false;
    // A folder that a link judged by its maker led to is resolved anew by
    // the operation that follows (no writes there).
    s->found = DosFound{};
    s->found.drive = t.drive;
    if (!t.foreign) s->found.dir.reset(host->dup(dir));
    s->found.folder = s->folder;
    char want[11], have[11];
    dos_fcb_form(name, want);
    if (!dos_has_wildcards(name)) {
        // One name: looked up, not read from the whole directory.
        std::string found;
        struct stat st;
        DosLookup look = dos_lookup(dir, name, &found, &st);
        if (look == LOOKUP_ERROR) {
            int err = errno;
            release(s);
            return DosError(dos_error_from_errno(err, DOS_PATH_NOT_FOUND));
        }
        std::string upper;
        if (look == LOOKUP_FOUND && dos_upper_of_host(found, &upper))
            s->entries.push_back({upper, found});
    } else {
        DIR* d = host->opendir(dir);
        if (!d) {
            int err = errno;
            release(s);
            return DosError(dos_error_from_errno(err, DOS_PATH_NOT_FOUND));
        }
        // A failed read is no end of the listing: the names after it are
        // unknown.
        for (;;) {
            errno = 0;
            struct dirent* e = host->readdir(d);
            if (!e) {
                if (errno == 0) break;
                int err = errno;
                host->closedir(d);
                release(s);
                return DosError(dos_error_from_errno(err, DOS_PATH_NOT_FOUND));
            }
            if (e->d_name[0] == '.') continue;
            std::string host_name = e->d_name;
            std::string upper;
            // A name with a character code page 437 lacks is passed over,
            // as a name that is no 8.3 name is.
            if (!dos_upper_of_host(host_name, &upper) || !dos_valid_name(upper)) continue;
            dos_fcb_form(upper, have);
            if (dos_fcb_match(want, have)) s->entries.push_back({upper, host_name});
        }
        host->closedir(d);
        std::sort(s->entries.begin(), s->entries.end(), entry_before);
        // Host names that differ only in case are one DOS name: the caller
        // could reach only one of the files.
        auto same = [](const SearchEntry& a, const SearchEntry& b) { return a.name == b.name; };
        auto clash = std::adjacent_find(s->entries.begin(), s->entries.end(), same);
        if (clash != s->entries.end()) {
            std::vector<std::string> names;
            for (auto e = clash; e != s->entries.end() && e->name == clash->name; ++e)
                names.push_back(e->host);
            std::sort(names.begin(), names.end());
            clash_names.clear();
            for (const std::string& n : names)
                clash_names += (clash_names.empty() ? "" : " and ") + n;
            std::memset(block->name, 0, sizeof block->name);
            std::memcpy(block->name, clash->name.c_str(), clash->name.size());
            release(s);
            return dos_refuse(DOS_NAME_CLASH, DOS_REASON_CLASH);
        }
    }
    // Leftovers of killed runs go once the listing is read, so they are
    // not listed (they are hidden) and a failed tidy changes no result.
    if (tidy) (void)dos_tidy_folder(s->dir);
    std::memcpy(block->search_state, MAGIC, 3);
    block->search_state[3] = uint8_t(slot);
    std::memcpy(block->search_state + 4, &s->serial, 4);
    rc = advance(s, block);
    return rc == DOS_NO_MORE_FILES ? DOS_FILE_NOT_FOUND : rc;
}

DosError dos_find_first(const char* pattern, uint8_t attr, FindBlock* block) {
    return find_first(pattern, attr, block, false);
}

DosError dos_find_first_and_tidy(const char* pattern, uint8_t attr, FindBlock* block) {
    return find_first(pattern, attr, block, true);
}

DosError dos_find_next(FindBlock* block) {
    if (dos_image_search(block)) return dos_image_find_next(block);
    Search* s = search_of(block);
    if (!s) return DOS_NO_MORE_FILES;
    return advance(s, block);
}
