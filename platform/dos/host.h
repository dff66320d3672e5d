// The host calls of the DOS layer, as one table of operations.  Every host
// call of the layer goes through `host`, which points to `host_system`, the
// system calls themselves; the tests' fault twin (testing/fault.h) puts a
// counting, failing copy in its place.
//
// To add a host call: one line in ZOL_HOST_CALLS and one entry in
// host_system (host.cpp).  Entries are
//     X(NAME, name, result type, (parameters), (arguments))
// and failing entries of the twin return -1, or nullptr for a pointer, with
// errno set (see testing/fault.cpp for the few that differ).
#pragma once
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <ctime>

#define ZOL_HOST_CALLS(X)                                                                         \
    /* open(2), always O_CLOEXEC; EINTR retried. */                                               \
    X(OPEN, open, int, (const char* path, int flags, mode_t mode), (path, flags, mode))           \
    X(READ, read, ssize_t, (int fd, void* buffer, size_t count), (fd, buffer, count))             \
    /* pread(2); EINTR retried. */                                                                \
    X(PREAD, pread, ssize_t, (int fd, void* buffer, size_t count, off_t offset),                  \
      (fd, buffer, count, offset))                                                                \
    X(WRITE, write, ssize_t, (int fd, const void* buffer, size_t count), (fd, buffer, count))     \
    /* pwrite(2); EINTR retried. */                                                               \
    X(PWRITE, pwrite, ssize_t, (int fd, const void* buffer, size_t count, off_t offset),          \
      (fd, buffer, count, offset))                                                                \
    X(SEEK, lseek, off_t, (int fd, off_t offset, int whence), (fd, offset, whence))               \
    /* A failed close still releases the descriptor. */                                           \
    X(CLOSE, close, int, (int fd), (fd))                                                          \
    X(FSYNC, fsync, int, (int fd), (fd))                                                          \
    /* renameat2 on AT_FDCWD; flags 0 or RENAME_NOREPLACE. */                                     \
    X(RENAME, rename, int, (const char* from, const char* to, unsigned flags), (from, to, flags)) \
    X(UNLINK, unlink, int, (const char* path), (path))                                            \
    X(MKDIR, mkdir, int, (const char* path, mode_t mode), (path, mode))                           \
    X(LINK, link, int, (const char* from, const char* to), (from, to))                            \
    X(STAT, stat, int, (const char* path, struct stat* st), (path, st))                           \
    X(LSTAT, lstat, int, (const char* path, struct stat* st), (path, st))                         \
    X(FSTAT, fstat, int, (int fd, struct stat* st), (fd, st))                                     \
    X(FCHMOD, fchmod, int, (int fd, mode_t mode), (fd, mode))                                     \
    X(FCHOWN, fchown, int, (int fd, uid_t owner, gid_t group), (fd, owner, group))                \
    X(FUTIMENS, futimens, int, (int fd, const struct timespec times[2]), (fd, times))             \
    X(OPENDIR, opendir, DIR*, (const char* path), (path))                                         \
    /* A failing readdir returns nullptr with errno set; the end leaves errno alone. */           \
    X(READDIR, readdir, struct dirent*, (DIR * dir), (dir))                                       \
    X(CLOSEDIR, closedir, int, (DIR * dir), (dir))                                                \
    X(GETCWD, getcwd, char*, (char* buffer, size_t size), (buffer, size))                         \
    X(REALPATH, realpath, char*, (const char* path, char* resolved), (path, resolved))            \
    /* pipe2 with O_CLOEXEC. */                                                                   \
    X(PIPE, pipe, int, (int fds[2]), (fds))                                                       \
    /* posix_spawnp: returns an error number, not -1. */                                          \
    X(SPAWNP, spawnp, int,                                                                        \
      (pid_t * pid, const char* file, const posix_spawn_file_actions_t* actions,                  \
       const posix_spawnattr_t* attrs, char* const argv[], char* const envp[]),                   \
      (pid, file, actions, attrs, argv, envp))                                                    \
    X(WAITPID, waitpid, pid_t, (pid_t pid, int* status, int options), (pid, status, options))     \
    /* faccessat on AT_FDCWD with AT_EACCESS: what the host lets this process do, */              \
    /* by its effective user and groups. */                                                       \
    X(ACCESS, access, int, (const char* path, int mode), (path, mode))

struct HostOps {
#define ZOL_HOST_FIELD(NAME, name, result, params, args) result(*name) params;
    ZOL_HOST_CALLS(ZOL_HOST_FIELD)
#undef ZOL_HOST_FIELD
};

extern const HostOps host_system;
extern const HostOps* host;
