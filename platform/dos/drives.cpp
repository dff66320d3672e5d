// The drive map (DOSDRIVE_A to DOSDRIVE_Z), the current drive and
// directories.  Each drive's root and the current directory are opened once
// at start and held: later changes to the host paths above them, or a
// folder swapped for a link, do not move them.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include "internal.h"
#include "host.h"

static DosDriveState drives[26];
static int current_drive;
// Drives no setting made: the host's root as C: (on Windows, each of
// Windows' own drive letters); a set drive of the same root wins.
static bool implicit[26];

// An absolute host path: from the root (on Windows: from a drive letter,
// or from a server's share).
static bool host_absolute(const char* path) {
#ifdef _WIN32
    char letter = char(path[0] | 0x20);
    if (letter >= 'a' && letter <= 'z' && path[1] == ':') return path[2] == '\\' || path[2] == '/';
    return (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
#else
    return path[0] == '/';
#endif
}

DosDriveState* dos_drive_state(int drive) {
    return drive >= 0 && drive < 26 && drives[drive].mapped ? &drives[drive] : nullptr;
}

// Through the plain host table: a fault set for a test's file writes does
// not swallow the messages.
void dos_write_stderr(const char* text) {
    size_t length = std::strlen(text);
    while (length > 0) {
        ssize_t n = host->write(2, text, length);
        if (n <= 0) return;
        text += n;
        length -= size_t(n);
    }
}

static void complain(const std::string& text) {
    dos_write_stderr(text.c_str());
}

// The length of the valid UTF-8 character of a printable code point (not
// C1) at text[i], or 0.
static size_t printable_utf8(const std::string& text, size_t i) {
    unsigned char c = (unsigned char)text[i];
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || c > 0xF4 || i + length > text.size()) return 0;
    unsigned code = c & (0x7F >> length);
    for (size_t k = 1; k < length; k++) {
        unsigned char next = (unsigned char)text[i + k];
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    static const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code < 0xA0) return 0; // C1 controls
    return length;
}

std::string dos_shown(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = (unsigned char)text[i];
        if (c >= 32 && c < 127) {
            out += char(c);
            i++;
            continue;
        }
        size_t length = c >= 0x80 ? printable_utf8(text, i) : 0;
        if (length > 0) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02x", c);
        out += code;
        i++;
    }
    return out;
}

void dos_host_text(const char* text, char* out, size_t size) {
    if (size == 0) return;
    std::string shown = dos_shown(text);
    size_t n = shown.size() < size - 1 ? shown.size() : size - 1;
    // Never half a character.
    while (n > 0 && n < shown.size() && (shown[n] & 0xC0) == 0x80) n--;
    std::memcpy(out, shown.data(), n);
    out[n] = 0;
}

// True when root holds path (path is root or lies below it).
static bool holds(const std::string& root, const std::string& path) {
    if (root == "/") return true;
    return path == root || (path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

static std::vector<std::string> split_host(const std::string& rest) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < rest.size()) {
        size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        if (j > i) parts.push_back(rest.substr(i, j - i));
        i = j + 1;
    }
    return parts;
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

int dos_init() {
    dos_owner_init();
    release_drives();
    dos_search_reset();
    dos_tidy_reset();
    dos_image_reset();
    for (int d = 0; d < 26; d++) {
        char variable[] = "DOSDRIVE_A";
        variable[9] = char('A' + d);
        const char* value = std::getenv(variable);
        if (!value) continue;
        struct stat st;
        char resolved[PATH_MAX];
        if (host_absolute(value) && host->stat(AT_FDCWD, value, &st, 0) == 0 && S_ISDIR(st.st_mode)) {
            if (!host->realpath(value, resolved) || !map_drive(d, resolved, value)) {
                complain(std::string(variable) + "=" + dos_shown(value) +
                         ": not the absolute path of an existing directory\n");
                release_drives();
                return -1;
            }
            continue;
        }
        // Anything else must be disk images or block devices.
        std::string why;
        if (dos_image_setup(d, value, &why) != 0) {
            complain(std::string(variable) + "=" + dos_shown(value) + ": " + dos_shown(why) + "\n");
            release_drives();
            return -1;
        }
    }
#ifdef _WIN32
    for (int d = 0; d < 26; d++) {
        char variable[] = "DOSDRIVE_A";
        variable[9] = char('A' + d);
        if (std::getenv(variable)) continue;
        const char root[] = {char('A' + d), ':', 0};
        implicit[d] = map_drive(d, root, root);
    }
    if (!std::getenv("DOSDRIVE_C") && !implicit[2]) {
        complain("Cannot open the drive C:\n");
        release_drives();
        return -1;
    }
#else
    if (!std::getenv("DOSDRIVE_C") && !map_drive(2, "/", "/")) {
        complain("Cannot open the host's root directory\n");
        return -1;
    }
    implicit[2] = !std::getenv("DOSDRIVE_C");
#endif

    char cwd[PATH_MAX];
    if (!host->getcwd(cwd, sizeof cwd)) {
        complain("Cannot read the working directory\n");
        release_drives();
        return -1;
    }
    // The drive of the longest root holding it; a drive set by a variable
    // wins over an implicit one of the same root.
    int best = -1;
    for (int d = 0; d < 26; d++)
        if (drives[d].mapped && holds(drives[d].root, cwd) &&
            (best < 0 || drives[d].root.size() > drives[best].root.size() ||
             (drives[d].root.size() == drives[best].root.size() && implicit[best])))
            best = d;
    // Started on no drive of a DOSDRIVE_x (the host's root as the implicit
    // C: at most), with a disk image set: its root, as from the floppy.
    int image = dos_first_image_drive();
    if (image >= 0 && (best < 0 || implicit[best])) {
        best = image;
    } else {
        if (best < 0) {
            if (drives[0].mapped) {
                complain("The working directory " + dos_shown(cwd) +
                         " is on no drive: no DOSDRIVE_A to DOSDRIVE_Z holds it\n");
                release_drives();
                return -1;
            }
            best = 0;
            if (!map_drive(0, cwd, cwd)) {
                complain("Cannot open the working directory " + dos_shown(cwd) + "\n");
                release_drives();
                return -1;
            }
        }
        const std::string& root = drives[best].root;
        std::string rest = root == "/" ? std::string(cwd) : std::string(cwd).substr(root.size());
        std::vector<std::string> parts = split_host(rest);
        // The DOS form of the current directory must fit DOS's field.
        size_t length = 0;
        for (const std::string& part : parts) length += part.size() + 1;
        if (length > DOS_DIRECTORY_SIZE) {
            complain("The working directory " + dos_shown(cwd) +
                     " is too deep for DOS: its path on the drive exceeds 63 characters\n");
            release_drives();
            return -1;
        }
        if (!hold_current(best, parts)) {
            complain("Cannot open the working directory " + dos_shown(cwd) + "\n");
            release_drives();
            return -1;
        }
    }
    current_drive = best;
    // A write beyond the host's file size limit is a short count, not a
    // signal; the spooler going away is a failed write, not a signal.
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
#endif
    dos_devices_init();
    return 0;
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
    std::vector<std::string> pending = split_host(host_path);
    int fd = host->openpath(AT_FDCWD, host_path[0] == '/' ? "/" : ".", O_DIRECTORY);
    uid_t steer = 0;
    bool mixed = false;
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
             ((n = host->readlink(fd, part.c_str(), text, sizeof text)) <= 0 ||
              size_t(n) >= sizeof text || ++links > 40 || host->fstat(fd, &folder) != 0))) {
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
        if (folder.st_uid != 0) {
            mixed = mixed || (steer != 0 && steer != folder.st_uid);
            steer = folder.st_uid;
        }
        std::vector<std::string> parts = split_host(std::string(text, size_t(n)));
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
    return same && (steer == 0 || (!mixed && end.st_uid == steer));
}

// The host folder (as the administrator names it: links in it followed by
// the host) becomes the current directory of its drive, held from the
// drive's root down as at the start.  Run as root, a link kept in a folder
// of another user than root leads only into that user's folders (5).
DosError dos_enter_folder(const char* host_path) {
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
    std::vector<std::string> parts = split_host(root == "/" ? path : path.substr(root.size()));
    size_t length = 0;
    for (const std::string& part : parts) length += part.size() + 1;
    if (length > DOS_DIRECTORY_SIZE) return DOS_PATH_NOT_FOUND;
    dos_end_folder();
    DosChain chain = DosChain::view_root(drives[drive].root_fd.get());
    for (const std::string& part : parts) {
        HostFd fd(host->openpath(chain.top(), part.c_str(), O_DIRECTORY | O_NOFOLLOW));
        if (!fd) return dos_error_from_errno(errno, DOS_FILE_NOT_FOUND);
        chain.push(std::move(fd), part);
    }
    struct stat held;
    DIR* d = host->opendir(chain.top());
    if (!d || host->fstat(chain.top(), &held) != 0 || held.st_dev != st.st_dev ||
        held.st_ino != st.st_ino) {
        if (d) host->closedir(d);
        return DOS_ACCESS_DENIED;
    }
    host->closedir(d);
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

static int drive_of(const char* dos_path) {
    return dos_path[0] != 0 && dos_path[1] == ':' ? (dos_path[0] & 0x1f) - 1 : current_drive;
}

DosError dos_host_path(const char* dos_path, char* host_path, unsigned size) {
    DosChain chain;
    bool outside;
    DosError rc = dos_resolve_folder(dos_path, &chain, &outside);
    if (rc != DOS_OK) return rc;
    std::string path = chain_path(drive_of(dos_path), chain);
    if (path.size() + 1 > size) return DOS_PATH_NOT_FOUND;
    std::memcpy(host_path, path.c_str(), path.size() + 1);
    return DOS_OK;
}

bool dos_root_folder_outside(const char* path, const char* within) {
    int drive = drive_of(path);
    if (!dos_as_root() || drive < 0 || drive >= 26 || !drives[drive].mapped ||
        drives[drive].root != "/")
        return false;
    DosChain chain;
    bool outside;
    if (dos_resolve_folder(path, &chain, &outside) != DOS_OK) return false; // the walk's to report
    struct stat st;
    bool roots = host->fstat(chain.fds.back(), &st) == 0 && st.st_uid == 0;
    std::string folder = chain_path(drive, chain);
    dos_chain_release(&chain);
    if (!roots) return false;
    int within_drive = drive_of(within);
    if (within_drive < 0 || within_drive >= 26 || !drives[within_drive].mapped ||
        dos_resolve_folder(within, &chain, &outside) != DOS_OK)
        return true; // no directory to hold it
    std::string holder = chain_path(within_drive, chain);
    dos_chain_release(&chain);
    if (holder.back() != '/') holder += '/';
    return folder + '/' != holder && folder.compare(0, holder.size(), holder) != 0;
}

DosError dos_enter_dos_folder(const char* dos_path, char* host_path, unsigned size) {
    if (dos_on_image(dos_path)) return DOS_INVALID_DRIVE;
    DosChain chain;
    bool outside;
    DosError rc = dos_resolve_folder(dos_path, &chain, &outside);
    if (rc != DOS_OK) return rc;
    int drive = drive_of(dos_path);
    std::string path = chain_path(drive, chain);
    size_t length = 0;
    for (const std::string& name : chain.names()) length += name.size() + 1;
    DIR* d = host->opendir(chain.top());
    if (d) host->closedir(d);
    rc = !d                                                      ? DOS_ACCESS_DENIED
         : length > DOS_DIRECTORY_SIZE || path.size() + 1 > size ? DOS_PATH_NOT_FOUND
                                                                 : DOS_OK;
    // The folders borrowed from another chain get handles of their own.
    if (rc == DOS_OK) rc = chain.own_below_root();
    if (rc != DOS_OK) return rc;
    dos_end_folder();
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
        text += dos_upper(part);
    }
    text = text.substr(0, DOS_DIRECTORY_SIZE - 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return DOS_OK;
}

DosError dos_error_from_errno(int err, DosError not_found) {
    switch (err) {
        case ENOENT: return not_found;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return DOS_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE: return DOS_TOO_MANY_FILES;
        case EXDEV: return DOS_NOT_SAME_DEVICE;
        default: return DOS_ACCESS_DENIED;
    }
}
