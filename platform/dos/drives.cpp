// The drive map (DOSDRIVE_A to DOSDRIVE_Z), the current drive and
// directories.  Each drive's root and the current directory are opened once
// at start and held: later changes to the host paths above them, or a
// folder swapped for a link, do not move them.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include "internal.h"
#include "platform/host/host.h"
#include "platform/host/system.h"

static DosDriveState drives[26];
static int current_drive;
// Drives no setting made: the host's root as C: (on Windows, each of
// Windows' own drive letters); a set drive of the same root wins.
static bool implicit[26];

DosDriveState* dos_drive_state(int drive) {
    return drive >= 0 && drive < 26 && drives[drive].mapped ? &drives[drive] : nullptr;
}

static const char* program_name = nullptr;

void dos_set_program(const char* name) {
    program_name = name;
}

// A drive setting's or the working directory's refusal, after the
// program's name where one is set, so a mail of several programs says
// which one refused.
static void complain(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const char* parts[] = {program_name, text.c_str()};
    host_stderr_line(parts, 2);
}

// True when root holds path (path is root or lies below it).
static bool holds(const std::string& root, const std::string& path) {
    if (root == "/") return true;
    return path == root || (path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

static void release_drives() {
    for (DosDriveState& d : drives) {
        d.current.clear();
        d.root_fd.reset();
        d.mapped = false;
        d.root.clear();
        d.given.clear();
    }
    for (bool& i : implicit) i = false;
}

// Holds the root of drive d at the host directory path.
static bool map_drive(int d, const std::string& path, const std::string& given) {
    DosDriveState& drive = drives[d];
    HostFd fd(host->openpath(AT_FDCWD, path.c_str(), O_DIRECTORY));
    struct stat st;
    if (!fd || host->fstat(fd.get(), &st) != 0) return false;
    drive.mapped = true;
    drive.root = path;
    drive.given = given;
    drive.root_fd = std::move(fd);
    drive.dev = st.st_dev;
    drive.ino = st.st_ino;
    drive.current = DosChain::view_root(drive.root_fd.get());
    return true;
}

// Holds the current directory of drive d: each folder from the root down,
// never through a link, and the last one must be the working directory.
static bool hold_current(int d, const std::vector<std::string>& parts) {
    DosChain& chain = drives[d].current;
    for (const std::string& part : parts) {
        HostFd fd(host->openpath(chain.top(), part.c_str(), O_DIRECTORY | O_NOFOLLOW));
        if (!fd) return false;
        chain.push(std::move(fd), part);
    }
    struct stat held, here;
    return host->fstat(chain.top(), &held) == 0 && host->stat(AT_FDCWD, ".", &here, 0) == 0 &&
           held.st_dev == here.st_dev && held.st_ino == here.st_ino;
}

// The drives of DOSDRIVE_A to DOSDRIVE_Z, and C: at the host's root where
// no DOSDRIVE_C is set.  False with the message written.
static bool map_settings() {
    for (int d = 0; d < 26; d++) {
        char variable[] = "DOSDRIVE_A";
        variable[9] = char('A' + d);
        const char* value = std::getenv(variable);
        if (!value) continue;
        struct stat st;
        char resolved[PATH_MAX];
        if (host_absolute_path(value) && host->stat(AT_FDCWD, value, &st, 0) == 0 &&
            S_ISDIR(st.st_mode)) {
            if (host->realpath(value, resolved) && map_drive(d, resolved, value)) continue;
            complain(std::string(variable) + "=" + host_shown(value) +
                     ": not the absolute path of an existing directory\n");
            return false;
        }
        // Anything else must be disk images or block devices.
        std::string why;
        if (!dos_image_setup(d, value, &why)) {
            complain(std::string(variable) + "=" + host_shown(value) + ": " + host_shown(why) +
                     "\n");
            return false;
        }
    }
    // The letters no variable sets: on Linux C: alone, on Windows each
    // letter Windows has.
    const char* c_name = nullptr;
    for (int d = 0; d < 26; d++) {
        char variable[] = "DOSDRIVE_A";
        variable[9] = char('A' + d);
        if (std::getenv(variable)) continue;
        char root[4];
        const char* name = host_implicit_root(d, root);
        if (!name) continue;
        if (d == 2) c_name = name;
        implicit[d] = map_drive(d, root, root);
    }
    if (c_name && !implicit[2]) {
        complain(std::string("Cannot open ") + c_name + "\n");
        return false;
    }
    return true;
}

// The drive of the longest root holding the host path cwd; a drive set by
// a variable wins over an implicit one of the same root.  -1 for none.
static int drive_of_working(const char* cwd) {
    int best = -1;
    for (int d = 0; d < 26; d++)
        if (drives[d].mapped && holds(drives[d].root, cwd) &&
            (best < 0 || drives[d].root.size() > drives[best].root.size() ||
             (drives[d].root.size() == drives[best].root.size() && implicit[best])))
            best = d;
    return best;
}

static bool followed_safely(const char* host_path, const struct stat& st);

// The current drive, and its current directory held: the working
// directory.  False with the message written.
static bool enter_working() {
    char cwd[PATH_MAX];
    if (!host->getcwd(cwd, sizeof cwd)) {
        complain("Cannot read the working directory\n");
        return false;
    }
    // Run as root, the working directory as the shell reached it (PWD,
    // where it still names it): its links under the rule of a folder
    // operand.
    const char* logical = std::getenv("PWD");
    struct stat here, named;
    if (dos_as_root() && logical && logical[0] == '/' && host->stat(AT_FDCWD, ".", &here, 0) == 0 &&
        host->stat(AT_FDCWD, logical, &named, 0) == 0 && named.st_dev == here.st_dev &&
        named.st_ino == here.st_ino && !followed_safely(logical, here)) {
        complain("The working directory " + host_shown(logical) +
                 ": not readable (reached through a link that is refused)\n");
        return false;
    }
    int best = drive_of_working(cwd);
    // Started on no drive of a DOSDRIVE_x (the host's root as the implicit
    // C: at most), with a disk image set: its root, as from the floppy.
    int image = dos_first_image_drive();
    if (image >= 0 && (best < 0 || implicit[best])) {
        current_drive = image;
        return true;
    }
    if (best < 0) {
        if (drives[0].mapped) {
            complain("The working directory " + host_shown(cwd) +
                     " is on no drive: no DOSDRIVE_A to DOSDRIVE_Z holds it\n");
            return false;
        }
        best = 0;
        if (!map_drive(0, cwd, cwd)) {
            complain("Cannot open the working directory " + host_shown(cwd) + "\n");
            return false;
        }
    }
    const std::string& root = drives[best].root;
    std::vector<std::string> parts =
        dos_split_host(root == "/" ? std::string(cwd) : std::string(cwd).substr(root.size()));
    // The DOS form of the current directory must fit DOS's field.
    if (!dos_depth_fits(parts)) {
        complain("The working directory " + host_shown(cwd) +
                 " is too deep for DOS: its path on the drive exceeds 63 characters\n");
        return false;
    }
    if (!hold_current(best, parts)) {
        complain("Cannot open the working directory " + host_shown(cwd) + "\n");
        return false;
    }
    current_drive = best;
    return true;
}

bool dos_init() {
    dos_owner_init();
    release_drives();
    dos_search_reset();
    dos_tidy_reset();
    dos_image_reset();
    if (!map_settings() || !enter_working()) {
        release_drives();
        dos_image_reset();
        return false;
    }
    // A write beyond the host's file size limit is a short count, not a
    // signal; the spooler going away is a failed write, not a signal.
    host_quiet_write_signals();
    dos_devices_init();
    return true;
}

// The drive whose root holds the host path (the one with the longest
// root), or -1.
static int drive_holding(const std::string& path) {
    int best = -1;
    for (int d = 0; d < 26; d++)
        if (drives[d].mapped && holds(drives[d].root, path) &&
            (best < 0 || drives[d].root.size() > drives[best].root.size()))
            best = d;
    return best;
}

// Follows host_path as the host does, one part at a time, never through a
// link by the host: true when it leads to the folder st, and every link on
// the way kept in a folder of another user than root leads into that
// user's folder.
static bool followed_safely(const char* host_path, const struct stat& st) {
    std::vector<std::string> pending = dos_split_host(host_path);
    int fd = host->openpath(AT_FDCWD, host_path[0] == '/' ? "/" : ".", O_DIRECTORY);
    DosLinkRule rule;
    int links = 0;
    while (fd >= 0 && !pending.empty()) {
        std::string part = pending.front();
        pending.erase(pending.begin());
        int next = host->openpath(fd, part.c_str(), O_NOFOLLOW);
        struct stat entry, folder;
        char text[PATH_MAX];
        ssize_t n = 0;
        if (next < 0 || host->fstat(next, &entry) != 0 ||
            (S_ISLNK(entry.st_mode) &&
             ((n = host->readlink(next, "", text, sizeof text)) <= 0 || size_t(n) >= sizeof text ||
              ++links > DOS_LINK_LIMIT || host->fstat(fd, &folder) != 0))) {
            if (next >= 0) host->close(next);
            host->close(fd);
            return false;
        }
        if (!S_ISLNK(entry.st_mode)) {
            host->close(fd);
            fd = next;
            continue;
        }
        host->close(next);
        rule.note(folder, entry);
        std::vector<std::string> parts = dos_split_host(std::string(text, size_t(n)));
        pending.insert(pending.begin(), parts.begin(), parts.end());
        if (text[0] == '/') {
            host->close(fd);
            fd = host->openpath(AT_FDCWD, "/", O_DIRECTORY);
        }
    }
    struct stat end;
    bool same =
        fd >= 0 && host->fstat(fd, &end) == 0 && end.st_dev == st.st_dev && end.st_ino == st.st_ino;
    if (fd >= 0) host->close(fd);
    return same && rule.allows(end);
}

// Why a folder held cannot be listed: no descriptor left (4), or denied.
static DosError unlisted(int err) {
    return err == EMFILE || err == ENFILE ? dos_error_from_errno(err, DOS_ACCESS_DENIED)
                                          : DOS_ACCESS_DENIED;
}

// The host folder (as the administrator names it: links in it followed by
// the host) becomes the current directory of its drive, held from the
// drive's root down as at the start.  Run as root, a link kept in a folder
// of another user than root leads only into that user's folders (5).
DosError dos_enter_folder(const char* host_path) {
    // The folder before is let go first: its ids, and its handles.
    dos_end_folder();
    struct stat st;
    char resolved[PATH_MAX];
    if (host->stat(AT_FDCWD, host_path, &st, 0) != 0)
        return DosError(dos_error_from_errno(errno, DOS_FILE_NOT_FOUND));
    if (!S_ISDIR(st.st_mode)) return DOS_PATH_NOT_FOUND;
    if (dos_as_root() && !followed_safely(host_path, st)) return DOS_ACCESS_DENIED;
    if (!host->realpath(host_path, resolved))
        return DosError(dos_error_from_errno(errno, DOS_PATH_NOT_FOUND));
    int drive = drive_holding(resolved);
    if (drive < 0) return DOS_INVALID_DRIVE;
    const std::string& root = drives[drive].root;
    std::string path = resolved;
    std::vector<std::string> parts = dos_split_host(root == "/" ? path : path.substr(root.size()));
    if (!dos_depth_fits(parts)) return DOS_PATH_NOT_FOUND;
    DosChain chain = DosChain::view_root(drives[drive].root_fd.get());
    for (const std::string& part : parts) {
        HostFd fd(host->openpath(chain.top(), part.c_str(), O_DIRECTORY | O_NOFOLLOW));
        if (!fd) return dos_error_from_errno(errno, DOS_FILE_NOT_FOUND);
        chain.push(std::move(fd), part);
    }
    DIR* d = host->opendir(chain.top());
    if (!d) return unlisted(errno);
    host->closedir(d);
    struct stat held;
    if (host->fstat(chain.top(), &held) != 0 || held.st_dev != st.st_dev ||
        held.st_ino != st.st_ino)
        return DOS_ACCESS_DENIED;
    drives[drive].current = std::move(chain);
    current_drive = drive;
    return DOS_OK;
}

// The host path of a chain of drive.
static std::string chain_path(int drive, const DosChain& chain) {
    std::string path = drives[drive].root;
    for (const std::string& name : chain.names()) {
        if (path.back() != '/') path += '/';
        path += name;
    }
    return path;
}

DosError dos_host_path(const char* dos_path, char* host_path, unsigned size) {
    DosChain chain;
    bool outside;
    DosError rc = dos_resolve_folder(dos_path, &chain, &outside);
    if (rc != DOS_OK) return rc;
    std::string path = chain_path(dos_path_drive(dos_path), chain);
    if (path.size() + 1 > size) return DOS_PATH_NOT_FOUND;
    std::memcpy(host_path, path.c_str(), path.size() + 1);
    return DOS_OK;
}

bool dos_root_folder_outside(const char* path, const char* within) {
    int drive = dos_path_drive(path);
    DosDriveState* state = dos_drive_state(drive);
    if (!dos_as_root() || !state || state->root != "/") return false;
    std::string folder;
    {
        DosChain chain;
        bool outside;
        if (dos_resolve_folder(path, &chain, &outside) != DOS_OK)
            return false; // the walk's to report
        struct stat st;
        if (host->fstat(chain.top(), &st) != 0 || st.st_uid != 0) return false;
        folder = chain_path(drive, chain);
    }
    int within_drive = dos_path_drive(within);
    DosChain chain;
    bool outside;
    if (!dos_drive_state(within_drive) || dos_resolve_folder(within, &chain, &outside) != DOS_OK)
        return true; // no directory to hold it
    std::string holder = chain_path(within_drive, chain);
    if (holder.back() != '/') holder += '/';
    return folder + '/' != holder && folder.compare(0, holder.size(), holder) != 0;
}

DosError dos_enter_dos_folder(const char* dos_path, char* host_path, unsigned size) {
    if (dos_on_image(dos_path)) return DOS_INVALID_DRIVE;
    // The folder before is let go first: its ids, and its handles.
    dos_end_folder();
    DosChain chain;
    bool outside;
    DosError rc = dos_resolve_folder(dos_path, &chain, &outside);
    if (rc != DOS_OK) return rc;
    int drive = dos_path_drive(dos_path);
    std::string path = chain_path(drive, chain);
    DIR* d = host->opendir(chain.top());
    if (!d) return unlisted(errno);
    host->closedir(d);
    rc = !dos_depth_fits(chain.names()) || path.size() + 1 > size ? DOS_PATH_NOT_FOUND : DOS_OK;
    // The folders borrowed from another chain get handles of their own.
    if (rc == DOS_OK) rc = chain.own_below_root();
    if (rc != DOS_OK) return rc;
    drives[drive].current = std::move(chain);
    current_drive = drive;
    std::memcpy(host_path, path.c_str(), path.size() + 1);
    return DOS_OK;
}

int dos_current_drive() {
    return current_drive;
}

DosError dos_current_directory(int drive, char* buffer) {
    int d = drive == 0 ? current_drive : drive - 1;
    if (d >= 0 && d < 26 && dos_image_drive(d)) {
        buffer[0] = 0;
        return DOS_OK;
    }
    DosDriveState* state = dos_drive_state(d);
    if (!state) return DOS_INVALID_DRIVE;
    std::string text;
    for (const std::string& part : state->current.names()) {
        if (!text.empty()) text += '\\';
        std::string name;
        dos_name_of_host(part, &name); // '?' for a character the code page lacks
        text += dos_upper(name);
    }
    text = text.substr(0, DOS_DIRECTORY_SIZE - 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return DOS_OK;
}
