// The drive map (DOSDRIVE_A to DOSDRIVE_Z), the current drive and
// directories, and the resolution of DOS paths to host paths.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>
#include "internal.h"
#include "host.h"

static std::string roots[26];                    // empty: the letter maps nowhere
static std::vector<std::string> current_dir[26]; // host names below the root
static int current_drive;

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

// Outside text in a message (a setting, a host path) with its control
// bytes written as \xNN, so that it cannot drive the terminal.
static std::string shown(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 32 && c != 127) {
            out += char(c);
            continue;
        }
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02x", c);
        out += code;
    }
    return out;
}

std::string dos_host_join(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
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

int dos_init() {
    for (int d = 0; d < 26; d++) {
        roots[d].clear();
        current_dir[d].clear();
    }
    dos_search_reset();
    dos_image_reset();
    for (int d = 0; d < 26; d++) {
        char variable[] = "DOSDRIVE_A";
        variable[9] = char('A' + d);
        const char* value = std::getenv(variable);
        if (!value) continue;
        struct stat st;
        char resolved[PATH_MAX];
        if (value[0] == '/' && host->stat(value, &st) == 0 && S_ISDIR(st.st_mode)) {
            if (!host->realpath(value, resolved)) {
                complain(std::string(variable) + "=" + shown(value) +
                         ": not the absolute path of an existing directory\n");
                return -1;
            }
            roots[d] = resolved;
            continue;
        }
        // Anything else must be disk images or block devices.
        std::string why;
        if (dos_image_setup(d, value, &why) != 0) {
            complain(std::string(variable) + "=" + shown(value) + ": " + shown(why) + "\n");
            return -1;
        }
    }
    if (!std::getenv("DOSDRIVE_C")) roots[2] = "/";

    char cwd[PATH_MAX];
    if (!host->getcwd(cwd, sizeof cwd)) {
        complain("Cannot read the working directory\n");
        return -1;
    }
    int best = -1;
    for (int d = 0; d < 26; d++)
        if (!roots[d].empty() && holds(roots[d], cwd) &&
            (best < 0 || roots[d].size() > roots[best].size()))
            best = d;
    // Started on no drive of a DOSDRIVE_x (the host's root as the implicit
    // C: at most), with a disk image set: its root, as from the floppy.
    int image = dos_first_image_drive();
    if (image >= 0 && (best < 0 || (best == 2 && !std::getenv("DOSDRIVE_C")))) {
        best = image;
    } else {
        if (best < 0) {
            if (!roots[0].empty()) {
                complain("The working directory " + shown(cwd) +
                         " is on no drive: no DOSDRIVE_A to DOSDRIVE_Z holds it\n");
                return -1;
            }
            best = 0;
            roots[0] = cwd;
        }
        std::string rest =
            roots[best] == "/" ? std::string(cwd) : std::string(cwd).substr(roots[best].size());
        current_dir[best] = split_host(rest);
        // The DOS form of the current directory must fit DOS's field.
        size_t length = 0;
        for (const std::string& part : current_dir[best]) length += part.size() + 1;
        if (length > DOS_DIRECTORY_SIZE) {
            complain("The working directory " + shown(cwd) +
                     " is too deep for DOS: its path on the drive exceeds 63 characters\n");
            return -1;
        }
    }
    current_drive = best;
    // A write beyond the host's file size limit is a short count, not a
    // signal; the spooler going away is a failed write, not a signal.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    dos_devices_init();
    return 0;
}

// The drive whose root holds the host path (the one with the longest
// root), or -1.
static int drive_holding(const std::string& path) {
    int best = -1;
    for (int d = 0; d < 26; d++)
        if (!roots[d].empty() && holds(roots[d], path) &&
            (best < 0 || roots[d].size() > roots[best].size()))
            best = d;
    return best;
}

DosError dos_enter_folder(const char* host_path) {
    struct stat st;
    char resolved[PATH_MAX];
    if (host->stat(host_path, &st) != 0)
        return DosError(dos_error_from_errno(errno, DOS_FILE_NOT_FOUND));
    if (!S_ISDIR(st.st_mode)) return DOS_PATH_NOT_FOUND;
    if (!host->realpath(host_path, resolved))
        return DosError(dos_error_from_errno(errno, DOS_PATH_NOT_FOUND));
    DIR* d = host->opendir(resolved);
    if (!d) return DOS_ACCESS_DENIED;
    host->closedir(d);
    int drive = drive_holding(resolved);
    if (drive < 0) return DOS_INVALID_DRIVE;
    std::string path = resolved;
    std::vector<std::string> parts =
        split_host(roots[drive] == "/" ? path : path.substr(roots[drive].size()));
    size_t length = 0;
    for (const std::string& part : parts) length += part.size() + 1;
    if (length > 64) return DOS_PATH_NOT_FOUND;
    current_dir[drive] = parts;
    current_drive = drive;
    return DOS_OK;
}

DosError dos_host_path(const char* dos_path, char* host_path, unsigned size) {
    std::string path = dos_path;
    if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    path += "\\.";
    DosTarget t;
    int rc = dos_resolve(path.c_str(), &t, 0);
    if (rc != DOS_OK) return DosError(rc);
    if (t.host.size() + 1 > size) return DOS_PATH_NOT_FOUND;
    std::memcpy(host_path, t.host.c_str(), t.host.size() + 1);
    return DOS_OK;
}

int dos_current_drive() {
    return current_drive;
}

DosError dos_current_directory(int drive, char* buffer) {
    int d = drive == 0 ? current_drive : drive - 1;
    if (d < 0 || d >= 26 || (roots[d].empty() && !dos_image_drive(d))) return DOS_INVALID_DRIVE;
    std::string text;
    for (const std::string& part : current_dir[d]) {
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

// True when the host entry is there; st receives what it leads to (a
// symbolic link is followed), and *followed is false for a link that leads
// nowhere.  One host call for anything but a link.
static bool probe(const std::string& path, struct stat* st, bool* followed) {
    if (host->lstat(path.c_str(), st) != 0) return false;
    *followed = !S_ISLNK(st->st_mode) || host->stat(path.c_str(), st) == 0;
    return true;
}

// Tries the exact upper-case and lower-case spellings of each candidate, and
// only then reads the directory for another spelling (the preferred one of
// dos_host_preference).  Names beginning with a point are matched only
// when dots is set.
static bool lookup_any(const std::string& dir, const std::string* names, int count, bool dots,
                       std::string* host_name, struct stat* st, bool* followed) {
    bool letters = false;
    for (int i = 0; i < count; i++) {
        const std::string& name = names[i];
        if (name.empty() || (name[0] == '.' && !dots)) continue;
        if (probe(dos_host_join(dir, name), st, followed)) {
            *host_name = name;
            return true;
        }
        std::string lower = dos_lower(name);
        if (lower != name) {
            letters = true;
            if (probe(dos_host_join(dir, lower), st, followed)) {
                *host_name = lower;
                return true;
            }
        }
    }
    if (!letters) return false;
    DIR* d = host->opendir(dir.c_str());
    if (!d) return false;
    std::string best[2];
    bool found[2] = {false, false};
    while (struct dirent* e = host->readdir(d)) {
        if (e->d_name[0] == '.' && !dots) continue;
        std::string entry = e->d_name;
        std::string upper = dos_upper(entry);
        for (int i = 0; i < count && i < 2; i++)
            if (upper == names[i] &&
                (!found[i] || dos_host_preference(entry, best[i], upper) < 0)) {
                best[i] = entry;
                found[i] = true;
            }
    }
    host->closedir(d);
    for (int i = 0; i < count && i < 2; i++)
        if (found[i] && probe(dos_host_join(dir, best[i]), st, followed)) {
            *host_name = best[i];
            return true;
        }
    return false;
}

// The last part of a path: its DOS form only, and only a valid DOS name,
// so that the file operations find just what a search shows.
static bool lookup_last(const std::string& dir, const std::string& part, std::string* host_name,
                        struct stat* st, bool* followed) {
    std::string name = dos_normalize_name(part);
    return dos_valid_name(name) && lookup_any(dir, &name, 1, false, host_name, st, followed);
}

bool dos_lookup(const std::string& dir, const std::string& name, std::string* host_name) {
    struct stat st;
    bool followed;
    return lookup_last(dir, name, host_name, &st, &followed);
}

// The spellings to look for a directory of a path under: its DOS form and,
// when DOS would have cut it, the whole upper-case part (a host directory
// with a longer name, such as one of the working directory).  A host name
// that begins with a point, hidden from searches, is found only by its
// whole spelling: the working directory may lie under such a folder.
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

static bool is_separator(char c) {
    return c == '\\' || c == '/';
}

static std::string join_dir(int drive, const std::vector<std::string>& parts) {
    std::string path = roots[drive];
    for (const std::string& part : parts) path = dos_host_join(path, part);
    return path;
}

DosError dos_resolve(const char* path, DosTarget* t, unsigned flags) {
    t->exists = false;
    t->followed = false;
    t->directory_ref = false;
    t->device = DEVICE_NONE;
    t->name.clear();
    t->host.clear();
    const char* p = path;
    int drive = current_drive;
    if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
        drive = (p[0] & 0x1f) - 1;
        p += 2;
    } else if (p[0] != 0 && p[1] == ':' && !is_separator(p[0])) {
        return DOS_INVALID_DRIVE;
    }
    if (roots[drive].empty()) return DOS_INVALID_DRIVE;
    t->drive = drive;

    std::vector<std::string> parts;
    if (is_separator(*p))
        p++;
    else
        parts = current_dir[drive];
    std::vector<std::string> pieces;
    for (;;) {
        const char* q = p;
        while (*q && !is_separator(*q)) q++;
        pieces.emplace_back(p, size_t(q - p));
        if (!*q) break;
        p = q + 1;
    }
    for (size_t i = 0; i + 1 < pieces.size(); i++) {
        const std::string& piece = pieces[i];
        if (piece.empty()) return DOS_PATH_NOT_FOUND;
        if (piece == ".") continue;
        if (piece == "..") {
            if (parts.empty()) return DOS_PATH_NOT_FOUND;
            parts.pop_back();
            continue;
        }
        if (dos_has_wildcards(piece)) return DOS_PATH_NOT_FOUND;
        std::string names[2], found;
        int n = candidates(piece, names);
        std::string dir = join_dir(drive, parts);
        struct stat st;
        bool followed;
        if (!lookup_any(dir, names, n, true, &found, &st, &followed) || !followed ||
            !S_ISDIR(st.st_mode))
            return DOS_PATH_NOT_FOUND;
        parts.push_back(found);
    }
    const std::string& last = pieces.back();
    if (last.empty()) return DOS_PATH_NOT_FOUND;
    if (last == "." || last == "..") {
        if (last == "..") {
            if (parts.empty()) return DOS_PATH_NOT_FOUND;
            parts.pop_back();
        }
        t->dir = t->host = join_dir(drive, parts);
        t->exists = true;
        t->directory_ref = true;
        return DOS_OK;
    }
    t->dir = join_dir(drive, parts);
    if (flags & RESOLVE_PATTERN) {
        t->name = dos_upper(last);
        return DOS_OK;
    }
    t->device = dos_device_of(last);
    if (t->device != DEVICE_NONE) return DOS_OK;
    std::string found;
    t->name = dos_normalize_name(last);
    if (!dos_has_wildcards(last) && lookup_last(t->dir, last, &found, &t->st, &t->followed)) {
        t->exists = true;
        t->host = dos_host_join(t->dir, found);
    } else {
        t->host = dos_host_join(t->dir, t->name);
    }
    return DOS_OK;
}
