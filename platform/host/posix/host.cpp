// The plain table of host operations: the system calls themselves.
#include "platform/host/host.h"
#include <csignal>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Fills one table of function pointers for system calls, which callers reach through host. An
// entry is either the C library's function as it stands or a thin wrapper that fixes flags, adapts
// a signature or joins several calls. The wrappers fail as the calls do, with -1 (null for a
// folder stream) and errno set. Plain opens, reads, writes and waits that a signal interrupts are
// repeated, so callers get no EINTR from them. The one thing remembered between calls is whether
// the kernel lacks getxattrat.
static int sys_open(int dirfd, const char* name, int flags, mode_t mode) {
    int fd;
    do fd = ::openat(dirfd, name, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

static int sys_openpath(int dirfd, const char* name, int flags) {
    return ::openat(dirfd, name, flags | O_PATH | O_CLOEXEC);
}

// Only an interrupted call is repeated; a short count goes back as it is, and 0 is the end of the
// file.
static ssize_t sys_read(int fd, void* buffer, size_t count) {
    ssize_t n;
    do n = ::read(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return n;
}

static ssize_t sys_pread(int fd, void* buffer, size_t count, off_t offset) {
    ssize_t n;
    do n = ::pread(fd, buffer, count, offset);
    while (n < 0 && errno == EINTR);
    return n;
}

static ssize_t sys_write(int fd, const void* buffer, size_t count) {
    ssize_t n;
    do n = ::write(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return n;
}

// The descriptor's own position stays where it was. On Linux a descriptor opened with O_APPEND
// writes at the end whatever the offset.
static ssize_t sys_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    ssize_t n;
    do n = ::pwrite(fd, buffer, count, offset);
    while (n < 0 && errno == EINTR);
    return n;
}

static int sys_setfl(int fd, int flags) {
    return ::fcntl(fd, F_SETFL, flags);
}

// Plain dup would clear close-on-exec on the copy. Both descriptors share one open file
// description, and with it the position, the status flags and the locks of sys_lock.
static int sys_dup(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

static int sys_rename(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    return ::renameat2(from_dir, from, to_dir, to, flags);
}

// With flags 0 a symbolic link is itself linked, not the file it leads to.
static int sys_link(int from_dir, const char* from, int to_dir, const char* to) {
    return ::linkat(from_dir, from, to_dir, to, 0);
}

static DIR* sys_opendir(int dirfd) {
    // Opening "." anew gives the stream a position of its own; a duplicate of dirfd would share
    // it. dirfd stays the caller's, while closedir closes the new descriptor.
    int fd = sys_open(dirfd, ".", O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return nullptr;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        // close may change errno, so the reason fdopendir gave is kept across it.
        int err = errno;
        ::close(fd);
        errno = err;
    }
    return d;
}

static int sys_pipe(int fds[2]) {
    return ::pipe2(fds, O_CLOEXEC);
}

// AT_EACCESS checks with the effective ids, those that file opens go by, not the real ones.
static int sys_access(int dirfd, const char* name, int mode) {
    return ::faccessat(dirfd, name, mode, AT_EACCESS);
}

static pid_t sys_waitpid(pid_t pid, int* status, int options) {
    pid_t r;
    do r = ::waitpid(pid, status, options);
    while (r < 0 && errno == EINTR);
    return r;
}

// Counts the processors this process may run on, not those of the machine: bound to 4 of 16, it
// returns 4.
static int sys_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return -1;
    return CPU_COUNT(&set);
}

// Signal 0 delivers nothing and only checks. ESRCH means no such process; EPERM means there is one
// that may not be signalled.
static int sys_process_alive(pid_t pid) {
    return ::kill(pid, 0);
}

// Fails with EAGAIN rather than wait while the kernel's random source is not yet ready.
static ssize_t sys_getrandom(void* buffer, size_t count) {
    return ::getrandom(buffer, count, GRND_NONBLOCK);
}

static int sys_user_groups(uid_t uid, gid_t* gid, gid_t* groups, int* count) {
    struct passwd entry, *found = nullptr;
    // The strings of entry point into this buffer, so it must outlive the use of pw_name below.
    std::vector<char> buffer(16384);
    int err = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (err != 0 || !found) {
        // getpwuid_r returns its error instead of setting errno, and a uid without an entry is 0
        // with found null; that case becomes ENOENT.
        errno = err != 0 ? err : ENOENT;
        return -1;
    }
    *gid = entry.pw_gid;
    // getgrouplist overwrites the count with the number it needs when groups is too small; the
    // copy leaves the caller's count alone on failure.
    int n = *count;
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups, &n) < 0) {
        errno = ENOSPC;
        return -1;
    }
    *count = n;
    return 0;
}

static int sys_group_id(const char* name, gid_t* gid) {
    struct group entry, *found = nullptr;
    std::vector<char> buffer(16384);
    int err = ::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found);
    if (err != 0 || !found) {
        errno = err != 0 ? err : ENOENT;
        return -1;
    }
    *gid = entry.gr_gid;
    return 0;
}

static int sys_setgroups(size_t count, const gid_t* groups) {
    return ::setgroups(count, groups);
}

// Start and length 0 from the empty initializer cover the whole file, however far it grows, and
// l_pid must be 0 for these locks. A conflict fails at once instead of waiting. The lock belongs
// to the open file description, so closing another descriptor of the same file does not drop it.
static int sys_lock(int fd, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock);
}

// Asks whether a lock of this type could be set, without setting it. holder gets 0 when nothing
// conflicts, the process id for a classic record lock, and -1 for an open file description's lock.
static int sys_lock_holder(int fd, short type, pid_t* holder) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return -1;
    *holder = lock.l_type == F_UNLCK ? 0 : lock.l_pid;
    return 0;
}

// getxattrat (Linux 6.13 on): the entry in the folder the handle holds,
// one call, the last part not followed.  Before it, the same through the
// handle's entry in /proc.
struct XattrArgs {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};
enum : long { SYS_GETXATTRAT = 464 };
static bool no_getxattrat;

static ssize_t sys_getxattr(int dirfd, const char* name, const char* attr, void* value,
                            size_t size) {
    if (dirfd == AT_FDCWD) return ::lgetxattr(name, attr, value, size);
#if defined(__x86_64__) || defined(__aarch64__)
    if (!no_getxattrat) {
        XattrArgs args = {uint64_t(reinterpret_cast<uintptr_t>(value)), uint32_t(size), 0};
        long n =
            ::syscall(SYS_GETXATTRAT, dirfd, name, AT_SYMLINK_NOFOLLOW, attr, &args, sizeof args);
        // Any other error, such as ENODATA or ERANGE, is the real answer; only ENOSYS leads on to
        // /proc, and later calls then go there directly.
        if (n >= 0 || errno != ENOSYS) return ssize_t(n);
        no_getxattrat = true;
    }
#endif
    char path[PATH_MAX];
    // snprintf returns the length it needed without the terminator, so a result equal to PATH_MAX
    // is already cut off. Handle 7 and "A.TXT" give "/proc/self/fd/7/A.TXT".
    if (std::snprintf(path, sizeof path, "/proc/self/fd/%d/%s", dirfd, name) >= int(sizeof path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return ::lgetxattr(path, attr, value, size);
}

static int sys_ioctl(int fd, unsigned long request, void* arg) {
    return ::ioctl(fd, request, arg);
}

// A call left out of the table would be a null pointer at its first use;
// g++ makes that an error here.
#pragma GCC diagnostic error "-Wmissing-field-initializers"
constinit const HostOps host_system = {
    .open = sys_open,
    .openpath = sys_openpath,
    .read = sys_read,
    .pread = sys_pread,
    .write = sys_write,
    .pwrite = sys_pwrite,
    .lseek = ::lseek,
    .ftruncate = ::ftruncate,
    .setfl = sys_setfl,
    .dup = sys_dup,
    .close = ::close,
    .fsync = ::fsync,
    .sync_file_range = ::sync_file_range,
    .rename = sys_rename,
    .unlink = ::unlinkat,
    .mkdir = ::mkdirat,
    .link = sys_link,
    .stat = ::fstatat,
    .readlink = ::readlinkat,
    .fstat = ::fstat,
    .fchmod = ::fchmod,
    .fchown = ::fchown,
    .futimens = ::futimens,
    .opendir = sys_opendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .getcwd = ::getcwd,
    .realpath = ::realpath,
    .socket = ::socket,
    .connect = ::connect,
    .send = ::send,
    .pipe = sys_pipe,
    .spawnp = ::posix_spawnp,
    .waitpid = sys_waitpid,
    .fork = ::fork,
    .kill = ::kill,
    .cores = sys_cores,
    .access = sys_access,
    .getrandom = sys_getrandom,
    .process_alive = sys_process_alive,
    .umask = ::umask,
    .user_groups = sys_user_groups,
    .group_id = sys_group_id,
    .getgroups = ::getgroups,
    .setgroups = sys_setgroups,
    .setresgid = ::setresgid,
    .setresuid = ::setresuid,
    .lock = sys_lock,
    .lock_holder = sys_lock_holder,
    .getxattr = sys_getxattr,
    .fgetxattr = ::fgetxattr,
    .fsetxattr = ::fsetxattr,
    .flistxattr = ::flistxattr,
    .ioctl = sys_ioctl,
};

// The table is constant but the pointer is not, so another table can be put in its place.
// constinit has it set before any static constructor runs.
constinit const HostOps* host = &host_system;
