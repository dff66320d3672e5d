// The plain table of host operations: the system calls themselves.
#include "host.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// Fills the default table of host operations, and points `host` at it. Calls that need no
// adjustment enter the table directly; the wrappers here repeat a call that a signal interrupted,
// or fix flags and the directory argument. Other failures pass through with errno as the system
// set it.
static int sys_open(const char* path, int flags, mode_t mode) {
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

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
    // Only an interruption before any byte moved is repeated; a short count goes back to the
    // caller, who must write the rest.
    do n = ::write(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return n;
}

static ssize_t sys_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    ssize_t n;
    do n = ::pwrite(fd, buffer, count, offset);
    while (n < 0 && errno == EINTR);
    return n;
}

static int sys_rename(const char* from, const char* to, unsigned flags) {
    // With RENAME_NOREPLACE an existing target fails with EEXIST; with flags 0 it is replaced.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

static int sys_pipe(int fds[2]) {
    // Setting the flag in the call itself leaves no moment in which a spawned child could inherit
    // the ends.
    return ::pipe2(fds, O_CLOEXEC);
}

static int sys_access(const char* path, int mode) {
    // Plain access(2) would judge by the real ids, which differ once the effective ones are
    // switched.
    return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS);
}

static pid_t sys_waitpid(pid_t pid, int* status, int options) {
    pid_t r;
    do r = ::waitpid(pid, status, options);
    while (r < 0 && errno == EINTR);
    return r;
}

// The entries must stay in the order of ZOL_HOST_CALLS, as designated initializers require; one
// left out would be a null pointer.
constinit const HostOps host_system = {
    .open = sys_open,
    .read = sys_read,
    .pread = sys_pread,
    .write = sys_write,
    .pwrite = sys_pwrite,
    .lseek = ::lseek,
    .close = ::close,
    .fsync = ::fsync,
    .rename = sys_rename,
    .unlink = ::unlink,
    .mkdir = ::mkdir,
    .link = ::link,
    .stat = ::stat,
    .lstat = ::lstat,
    .fstat = ::fstat,
    .fchmod = ::fchmod,
    .fchown = ::fchown,
    .futimens = ::futimens,
    .opendir = ::opendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .getcwd = ::getcwd,
    .realpath = ::realpath,
    .pipe = sys_pipe,
    .spawnp = ::posix_spawnp,
    .waitpid = sys_waitpid,
    .access = sys_access,
};

// The pointer itself is not const, so another table can be put in place at run time. Constant
// initialization makes it usable from constructors of static objects in other files.
constinit const HostOps* host = &host_system;
