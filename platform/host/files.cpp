// Files named by host path rather than by DOS path: the log and other
// output files, the working folder, a folder's real path, and the system
// log's socket.  Through the host table like every host call.
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>
#include "platform/host/host.h"
#include "platform/host/hostio.h"
#include "platform/host/system.h"

static_assert(PATH_MAX <= HOST_PATH_SIZE, "host_real_path writes PATH_MAX bytes");

namespace {

enum : unsigned { LINK_LIMIT = 40 };
// The first id of an ordinary group (Debian's); the ones below are the
// system's.
enum : gid_t { FIRST_ORDINARY_GID = 1000 };

constexpr char SYSLOG_SOCKET[] = "/dev/log";

// A folder handle that closes itself.
struct HeldFolder {
    int fd = -1;
    HeldFolder() = default;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder() { reset(-1); }
    void reset(int to) {
        if (fd >= 0) host->close(fd);
        fd = to;
    }
    int release() {
        int held = fd;
        fd = -1;
        return held;
    }
};

// Only root, and perhaps a system group, can write the folder.
bool only_root_writes(const struct stat& folder) {
    if (folder.st_uid != 0) return false;
    if (folder.st_mode & S_IWOTH) return false;
    return !(folder.st_mode & S_IWGRP) || folder.st_gid < FIRST_ORDINARY_GID;
}

// No ordinary user but uid can write the folder.
bool only_user_writes(const struct stat& folder, uid_t uid) {
    if (folder.st_uid != 0 && folder.st_uid != uid && (folder.st_mode & S_IWUSR)) return false;
    if (folder.st_mode & S_IWOTH) return false;
    return !(folder.st_mode & S_IWGRP) || folder.st_gid < FIRST_ORDINARY_GID;
}

std::vector<std::string> parts_of(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        if (j > i) parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

HostOutputResult refused(const char* problem) {
    HostOutputResult r;
    r.problem = problem;
    return r;
}

HostOutputResult refused_errno() {
    return refused(host_errno_text(errno));
}

} // namespace

HostFolderResult host_open_folder(const char* path) {
    HostFolderResult r;
    std::string text = path ? path : "";
    if (text.empty()) {
        r.problem = "not a folder";
        return r;
    }
    std::string root = host_path_root(&text);
    HeldFolder folder;
    folder.reset(host->openpath(AT_FDCWD, root.c_str(), O_DIRECTORY));
    if (folder.fd < 0) {
        r.problem = host_errno_text(errno);
        return r;
    }
    std::vector<std::string> parts = parts_of(text);
    // The parts still to walk, the next one last.
    std::vector<std::string> todo(parts.rbegin(), parts.rend());
    unsigned links = 0;
    while (!todo.empty()) {
        std::string part = todo.back();
        todo.pop_back();
        int fd = host->openpath(folder.fd, part.c_str(), O_NOFOLLOW);
        struct stat st;
        if (fd < 0 || host->fstat(fd, &st) != 0) {
            r.problem = host_errno_text(errno);
            if (fd >= 0) host->close(fd);
            return r;
        }
        if (S_ISDIR(st.st_mode)) {
            folder.reset(fd);
            continue;
        }
        host->close(fd);
        if (!S_ISLNK(st.st_mode)) {
            r.problem = host_errno_text(ENOTDIR);
            return r;
        }
        struct stat here;
        if (host->fstat(folder.fd, &here) != 0) {
            r.problem = host_errno_text(errno);
            return r;
        }
        if (st.st_uid != 0 || !only_root_writes(here)) {
            r.problem =
                "a symbolic link on the way that is not root's in a folder only root can write";
            return r;
        }
        if (++links > LINK_LIMIT) {
            r.problem = host_errno_text(ELOOP);
            return r;
        }
        char target[PATH_MAX];
        ssize_t n = host->readlink(folder.fd, part.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            r.problem = host_errno_text(n < 0 ? errno : ENOENT);
            return r;
        }
        target[n] = 0;
        std::vector<std::string> more = parts_of(target);
        for (auto it = more.rbegin(); it != more.rend(); ++it) todo.push_back(*it);
        if (target[0] == '/') {
            folder.reset(host->openpath(AT_FDCWD, "/", O_DIRECTORY));
            if (folder.fd < 0) {
                r.problem = host_errno_text(errno);
                return r;
            }
        }
    }
    r.fd = folder.release();
    return r;
}

const char* host_output_refusal(int folder, const char* name, struct stat* found) {
    struct stat st, here;
    if (host->stat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return host_errno_text(errno);
        // A new file: its folder judged now, as the next run would judge it.
        if (host->fstat(folder, &here) != 0) return host_errno_text(errno);
        return only_user_writes(here, geteuid()) ? nullptr : "its folder can be written by others";
    }
    if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
    if (!S_ISREG(st.st_mode)) return "not an ordinary file";
    if (st.st_nlink != 1) return "it has more than one link";
    if (st.st_uid != geteuid()) return "it belongs to another user";
    if (host->fstat(folder, &here) != 0) return host_errno_text(errno);
    if (!only_user_writes(here, geteuid())) return "its folder can be written by others";
    if (found) *found = st;
    return nullptr;
}

HostOutputResult host_open_output(const char* path, mode_t mode) {
    std::string text = path ? path : "";
    host_path_separators(&text);
    if (text.empty() || text.back() == '/') return refused("not an ordinary file");
    size_t slash = text.rfind('/');
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
    HostFolderResult walked = host_open_folder(dir.c_str());
    if (walked.fd < 0) return refused(walked.problem);
    HeldFolder folder;
    folder.reset(walked.fd);

    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    HostOutputResult r;
    r.fd = host->open(folder.fd, name.c_str(), flags | O_CREAT | O_EXCL, mode);
    if (r.fd >= 0) {
        r.created = true;
        r.folder_fd = folder.release();
        std::snprintf(r.name, sizeof r.name, "%s", name.c_str());
    } else if (errno != EEXIST) {
        return refused_errno();
    } else {
        // An existing file: looked at before it is opened, so that nothing
        // refused is ever opened for writing.
        struct stat st;
        st.st_ino = 0;
        if (const char* problem = host_output_refusal(folder.fd, name.c_str(), &st))
            return refused(problem);
        if (st.st_ino == 0) return refused("it was replaced while it was opened"); // gone meanwhile
        r.fd = host->open(folder.fd, name.c_str(), flags, 0);
        if (r.fd < 0) return refused_errno();
        struct stat opened;
        if (host->fstat(r.fd, &opened) != 0 || opened.st_dev != st.st_dev ||
            opened.st_ino != st.st_ino || opened.st_nlink != 1 || opened.st_uid != geteuid()) {
            host->close(r.fd);
            return refused("it was replaced while it was opened");
        }
    }
    if (host->setfl(r.fd, flags & ~O_NONBLOCK) != 0) {
        const char* problem = host_errno_text(errno);
        host_discard_output(&r);
        return refused(problem);
    }
    return r;
}

void host_keep_output(HostOutputResult* out) {
    if (out->folder_fd >= 0) host->close(out->folder_fd);
    out->folder_fd = -1;
    out->created = false;
}

void host_discard_output(HostOutputResult* out) {
    if (out->fd >= 0) host->close(out->fd);
    out->fd = -1;
    if (out->created && out->folder_fd >= 0) (void)host->unlink(out->folder_fd, out->name, 0);
    host_keep_output(out);
}

namespace {

// Whether entry is a temporary file of host_create_file for name:
// ".NAME.PID.XXXXXXXX.tmp".
bool temp_of(const std::string& entry, const std::string& name) {
    std::string head = "." + name + ".", tail = ".tmp";
    if (entry.size() < head.size() + tail.size() + 10 || entry.compare(0, head.size(), head) != 0 ||
        entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    std::string middle = entry.substr(head.size(), entry.size() - head.size() - tail.size());
    size_t dot = middle.find('.');
    if (dot == std::string::npos || dot == 0 || middle.size() - dot - 1 != 8) return false;
    return middle.find_first_not_of("0123456789") == dot &&
           middle.find_first_not_of("0123456789abcdef", dot + 1) == std::string::npos;
}

// Whether entry is a temporary file of host_create_file for any name.
bool temp_of_any(const std::string& entry) {
    if (entry.size() < 16 || entry[0] != '.' || entry.compare(entry.size() - 4, 4, ".tmp") != 0)
        return false;
    size_t random = entry.rfind('.', entry.size() - 5);
    size_t pid = random == std::string::npos || random == 0 ? random : entry.rfind('.', random - 1);
    return pid != std::string::npos && pid > 1 && temp_of(entry, entry.substr(1, pid - 1));
}

// Takes away the temporary files for name (empty: for any name) that a
// killed run left: this user's ordinary files that no process holds (the
// lock is free).
void remove_leftovers(int folder, const std::string& name) {
    if (name.size() + 32 > NAME_MAX) return;
    DIR* d = host->opendir(folder);
    if (!d) return;
    std::vector<std::string> found;
    while (struct dirent* e = host->readdir(d))
        if (name.empty() ? temp_of_any(e->d_name) : temp_of(e->d_name, name))
            found.push_back(e->d_name);
    host->closedir(d);
    for (const std::string& entry : found) {
        int fd = host->open(folder, entry.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
        if (fd < 0) continue;
        struct stat st;
        if (host->fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            host->lock(fd, F_WRLCK) == 0)
            (void)host->unlink(folder, entry.c_str(), 0);
        host->close(fd);
    }
}

// The temporary files of host_create_file being written, for the end
// (dos_finish, also from a signal handler): a slot is filled before its
// file is made and marked in use; the mark goes before the name is renamed
// or removed.
enum : int { PENDING_FILES = 8 };
struct PendingFile {
    volatile sig_atomic_t in_use;
    int folder;
    char temp[sizeof HostFileResult::temp];
};
PendingFile pending[PENDING_FILES];

PendingFile* pending_slot() {
    for (PendingFile& p : pending)
        if (!p.in_use) return &p;
    return nullptr;
}

void pending_done(const HostFileResult& file) {
    for (PendingFile& p : pending)
        if (p.in_use && p.folder == file.folder_fd && std::strcmp(p.temp, file.temp) == 0) {
            p.in_use = 0;
            std::atomic_signal_fence(std::memory_order_seq_cst);
        }
}

} // namespace

void host_finish_files() {
    for (PendingFile& p : pending)
        if (p.in_use) {
            p.in_use = 0;
            (void)host->unlink(p.folder, p.temp, 0);
        }
}

void host_sweep_folder(int folder) {
    remove_leftovers(folder, "");
}

static HostFileResult create_host_file(int folder, const char* path, bool sweep);

HostFileResult host_create_file(int folder, const char* path) {
    return create_host_file(folder, path, true);
}

HostFileResult host_create_swept_file(int folder, const char* name) {
    return create_host_file(folder, name, false);
}

static HostFileResult create_host_file(int folder, const char* path, bool sweep) {
    HostFileResult r;
    HeldFolder held;
    std::string name = path ? path : "";
    if (folder < 0) {
        if (name.empty() || name.back() == '/') return r.problem = "not an ordinary file", r;
        size_t slash = name.rfind('/');
        std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : name.substr(0, slash);
        if (slash != std::string::npos) name = name.substr(slash + 1);
        HostFolderResult walked = host_open_folder(dir.c_str());
        if (walked.fd < 0) return r.problem = walked.problem, r;
        held.reset(walked.fd);
    } else {
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
            return r.problem = "not a file name", r;
        held.reset(host->dup(folder));
        if (held.fd < 0) return r.problem = host_errno_text(errno), r;
    }
    if (name.size() + 32 > sizeof r.temp) return r.problem = host_errno_text(ENAMETOOLONG), r;
    struct stat st;
    st.st_mode = 0;
    if ((r.problem = host_output_refusal(held.fd, name.c_str(), &st))) return r;
    if (st.st_mode != 0) r.mode = st.st_mode & 07777;
    if (sweep) remove_leftovers(held.fd, name);
    PendingFile* slot = pending_slot();
    if (!slot) return r.problem = host_errno_text(EMFILE), r;
    slot->folder = held.fd;
    // A hidden name of this process's own, made with O_EXCL (nothing planted
    // under it is followed or written), held under a lock while in use.
    for (unsigned attempt = 0; r.fd < 0; attempt++) {
        unsigned random = 0;
        if (host->getrandom(&random, sizeof random) != ssize_t(sizeof random))
            random = unsigned(getpid()) * 2654435761u + attempt;
        std::snprintf(r.temp, sizeof r.temp, ".%s.%ld.%08x.tmp", name.c_str(), long(getpid()),
                      random);
        std::memcpy(slot->temp, r.temp, sizeof slot->temp);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slot->in_use = 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        r.fd =
            host->open(held.fd, r.temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600);
        if (r.fd < 0) {
            int err = errno;
            slot->in_use = 0;
            if (err == EEXIST && attempt < 100) continue;
            r.temp[0] = 0;
            return r.problem = host_errno_text(err), r;
        }
    }
    (void)host->lock(r.fd, F_WRLCK); // only the cleaner of a later run looks at it
    // The descriptor's look: the file the commit must find under the name.
    struct stat made;
    if (host->fstat(r.fd, &made) != 0) {
        r.problem = host_errno_text(errno);
        r.folder_fd = held.release();
        host_discard_file(&r);
        return r;
    }
    r.temp_dev = made.st_dev;
    r.temp_ino = made.st_ino;
    std::snprintf(r.name, sizeof r.name, "%s", name.c_str());
    r.folder_fd = held.release();
    return r;
}

static const char swapped[] = "another file since it was written";

// Null when name in the file's folder is, without following, the
// temporary file made (its descriptor's device and inode); else why not.
static const char* not_made(const HostFileResult& file, const char* name) {
    struct stat st;
    if (host->stat(file.folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? swapped : host_errno_text(errno);
    if (!S_ISREG(st.st_mode) || st.st_dev != file.temp_dev || st.st_ino != file.temp_ino)
        return swapped;
    return nullptr;
}

const char* host_commit_file(HostFileResult* file) {
    const char* problem = nullptr;
    if (host->fchmod(file->fd, file->mode) != 0 || host->fsync(file->fd) != 0)
        problem = host_errno_text(errno);
    int rc = host->close(file->fd);
    file->fd = -1;
    if (!problem && rc != 0) problem = host_errno_text(errno);
    // Only the file written is renamed: a name swapped meanwhile by one who
    // can write the folder is neither renamed nor removed, and the old file
    // stays.  The rename, in the held folder, follows no link; what is put
    // there between the look and the rename could have been renamed onto
    // the target by its maker herself, and the look after it says so.
    if (!problem && (problem = not_made(*file, file->temp)) == swapped) {
        pending_done(*file);
        file->temp[0] = 0;
    }
    if (!problem) {
        if (host->rename(file->folder_fd, file->temp, file->folder_fd, file->name, 0) != 0) {
            problem = host_errno_text(errno);
        } else {
            pending_done(*file);
            file->temp[0] = 0;
            // The rename is done: only another file under the name is a
            // failure, a look the host cannot give is not.
            if (not_made(*file, file->name) == swapped) problem = swapped;
        }
    }
    if (!problem) {
        // The rename is in place; the folder's flush is a hint.
        int dir = host->open(file->folder_fd, ".", O_RDONLY | O_DIRECTORY, 0);
        if (dir >= 0) {
            (void)host->fsync(dir);
            host->close(dir);
        }
    }
    host_discard_file(file);
    return problem;
}

void host_discard_file(HostFileResult* file) {
    if (file->fd >= 0) host->close(file->fd);
    file->fd = -1;
    pending_done(*file);
    if (file->temp[0] && file->folder_fd >= 0) (void)host->unlink(file->folder_fd, file->temp, 0);
    file->temp[0] = 0;
    if (file->folder_fd >= 0) host->close(file->folder_fd);
    file->folder_fd = -1;
}

HostFolderResult host_open_subfolder(int folder, const char* name) {
    HostFolderResult r;
    std::string text = name ? name : "";
    if (text.empty() || text.find('/') != std::string::npos || text == "." || text == "..")
        return r.problem = "not a folder name", r;
    if (host->mkdir(folder, text.c_str(), 0700) != 0 && errno != EEXIST)
        return r.problem = host_errno_text(errno), r;
    HeldFolder held;
    held.reset(host->openpath(folder, text.c_str(), O_NOFOLLOW));
    struct stat st;
    if (held.fd < 0 || host->fstat(held.fd, &st) != 0) return r.problem = host_errno_text(errno), r;
    if (S_ISLNK(st.st_mode)) return r.problem = "it is a symbolic link", r;
    if (!S_ISDIR(st.st_mode)) return r.problem = host_errno_text(ENOTDIR), r;
    if (st.st_uid != geteuid()) return r.problem = "it belongs to another user", r;
    if (!only_user_writes(st, geteuid())) return r.problem = "it can be written by others", r;
    r.fd = held.release();
    return r;
}

const char* host_list_folder(int folder, void (*each)(void*, const char*), void* context) {
    DIR* d = host->opendir(folder);
    if (!d) return host_errno_text(errno);
    std::vector<std::string> names;
    errno = 0;
    while (struct dirent* e = host->readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    int err = errno;
    host->closedir(d);
    if (err) return host_errno_text(err);
    for (const std::string& n : names) each(context, n.c_str());
    return nullptr;
}

long host_read_file(int folder, const char* name, char* buffer, size_t size, HostFileLook* found) {
    int fd = host->open(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    // A link, a name gone meanwhile: no ordinary file.  Anything else failed.
    if (fd < 0) return errno == ELOOP || errno == ENOENT || errno == ENXIO ? -1 : -2;
    long length = -1;
    struct stat st;
    if (host->fstat(fd, &st) != 0) {
        length = -2;
    } else if (S_ISREG(st.st_mode) && st.st_nlink == 1 && size_t(st.st_size) < size) {
        size_t got = 0;
        ssize_t n = 0;
        while (got < size && (n = host->read(fd, buffer + got, size - got)) > 0) got += size_t(n);
        if (n < 0)
            length = -2;
        else if (got < size)
            length = long(got);
        if (found)
            *found = HostFileLook{uint64_t(st.st_dev), uint64_t(st.st_ino), uint32_t(st.st_uid),
                                  uint32_t(st.st_mode)};
    }
    host->close(fd);
    return length;
}

const char* host_remove_file(int folder, const char* name, const HostFileLook& found) {
    int fd = host->open(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) return host_errno_text(errno);
    struct stat st;
    const char* problem = nullptr;
    if (host->fstat(fd, &st) != 0)
        problem = host_errno_text(errno);
    else if (uint64_t(st.st_dev) != found.device || uint64_t(st.st_ino) != found.inode ||
             st.st_nlink != 1)
        problem = "it was replaced meanwhile";
    else if (host->unlink(folder, name, 0) != 0)
        problem = host_errno_text(errno);
    host->close(fd);
    return problem;
}

bool host_write(int fd, const void* data, size_t length) {
    return host->write(fd, data, length) == ssize_t(length);
}

void host_close(int fd) {
    if (fd >= 0) host->close(fd);
}

bool host_working_folder(char* out, size_t size) {
    return host->getcwd(out, size) != nullptr;
}

bool host_real_path(const char* path, char* out) {
    return host->realpath(path, out) != nullptr;
}

// The system log's socket is a datagram socket, or on some systems a
// stream, where each message ends with a NUL.
static int syslog_stream = -1;

int host_syslog_connect() {
    for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
        int fd = host->socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, SYSLOG_SOCKET, sizeof SYSLOG_SOCKET);
        if (host->connect(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) ==
            0) {
            if (type == SOCK_STREAM) syslog_stream = fd;
            return fd;
        }
        int err = errno;
        host->close(fd);
        errno = err;
        if (err != EPROTOTYPE) return -1;
    }
    return -1;
}

// All of data on a stream (no new memory: also called from a signal handler).
static bool send_all(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = host->send(fd, data, length, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

bool host_syslog_send(int fd, const char* message, size_t length) {
    if (fd == syslog_stream) return send_all(fd, message, length) && send_all(fd, "", 1);
    return host->send(fd, message, length, MSG_NOSIGNAL) == ssize_t(length);
}
