// The host calls of the DOS layer, as one table of operations.  Every host
// call of the layer goes through `host`, which points to `host_system`, the
// system calls themselves; the tests' fault twin (testing/fault.h) puts a
// counting, failing copy in its place.
//
// Names are resolved relative to folder handles the layer holds (dirfd),
// never from the host's root; AT_FDCWD only for the drive settings at start
// and the printer files.
//
// To add a host call: one line in ZOL_HOST_CALLS and one entry in
// host_system (posix/host.cpp), and in the Win32 table (win32/host.cpp) of the
// Windows build, whose POSIX shapes win32/posix.h gives.  Entries are
//     X(NAME, name, result type, (parameters), (arguments))
// and failing entries of the twin return -1, or nullptr for a pointer, with
// errno set (see testing/fault.cpp for the few that differ).
#pragma once
#ifdef _WIN32
#include "platform/host/win32/posix.h"
#else
// The names the calls take: their types, flags and requests.
#include <dirent.h>
#include <linux/fs.h>
#include <linux/msdos_fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#endif
#include <ctime>

#define ZOL_HOST_CALLS(X)                                                                         \
    /* openat(2) of a file's contents (or a folder's, to flush or list it), always */             \
    /* O_CLOEXEC; EINTR retried. */                                                               \
    X(OPEN, open, int, (int dirfd, const char* name, int flags, mode_t mode),                     \
      (dirfd, name, flags, mode))                                                                 \
    /* openat(2) with O_PATH | O_CLOEXEC added: a handle on a folder (or an */                    \
    /* entry) that reads nothing. */                                                              \
    X(OPENPATH, openpath, int, (int dirfd, const char* name, int flags), (dirfd, name, flags))    \
    X(READ, read, ssize_t, (int fd, void* buffer, size_t count), (fd, buffer, count))             \
    /* pread(2); EINTR retried. */                                                                \
    X(PREAD, pread, ssize_t, (int fd, void* buffer, size_t count, off_t offset),                  \
      (fd, buffer, count, offset))                                                                \
    X(WRITE, write, ssize_t, (int fd, const void* buffer, size_t count), (fd, buffer, count))     \
    /* pwrite(2); EINTR retried. */                                                               \
    X(PWRITE, pwrite, ssize_t, (int fd, const void* buffer, size_t count, off_t offset),          \
      (fd, buffer, count, offset))                                                                \
    X(SEEK, lseek, off_t, (int fd, off_t offset, int whence), (fd, offset, whence))               \
    X(FTRUNCATE, ftruncate, int, (int fd, off_t length), (fd, length))                            \
    /* fcntl F_SETFL: the file status flags. */                                                   \
    X(SETFL, setfl, int, (int fd, int flags), (fd, flags))                                        \
    /* fcntl F_DUPFD_CLOEXEC. */                                                                  \
    X(DUP, dup, int, (int fd), (fd))                                                              \
    /* A failed close still releases the descriptor. */                                           \
    X(CLOSE, close, int, (int fd), (fd))                                                          \
    X(FSYNC, fsync, int, (int fd), (fd))                                                          \
    /* sync_file_range(2): starts write-back, a hint; durability is fsync's. */                   \
    X(SYNC_FILE_RANGE, sync_file_range, int, (int fd, off_t offset, off_t count, unsigned flags), \
      (fd, offset, count, flags))                                                                 \
    /* renameat2; flags 0 or RENAME_NOREPLACE. */                                                 \
    X(RENAME, rename, int,                                                                        \
      (int from_dir, const char* from, int to_dir, const char* to, unsigned flags),               \
      (from_dir, from, to_dir, to, flags))                                                        \
    /* unlinkat; flags 0 or AT_REMOVEDIR. */                                                      \
    X(UNLINK, unlink, int, (int dirfd, const char* name, int flags), (dirfd, name, flags))        \
    X(MKDIR, mkdir, int, (int dirfd, const char* name, mode_t mode), (dirfd, name, mode))         \
    /* linkat without following. */                                                               \
    X(LINK, link, int, (int from_dir, const char* from, int to_dir, const char* to),              \
      (from_dir, from, to_dir, to))                                                               \
    /* fstatat; flags AT_SYMLINK_NOFOLLOW or 0. */                                                \
    X(STAT, stat, int, (int dirfd, const char* name, struct stat* st, int flags),                 \
      (dirfd, name, st, flags))                                                                   \
    X(READLINK, readlink, ssize_t, (int dirfd, const char* name, char* buffer, size_t size),      \
      (dirfd, name, buffer, size))                                                                \
    X(FSTAT, fstat, int, (int fd, struct stat* st), (fd, st))                                     \
    X(FCHMOD, fchmod, int, (int fd, mode_t mode), (fd, mode))                                     \
    X(FCHOWN, fchown, int, (int fd, uid_t owner, gid_t group), (fd, owner, group))                \
    X(FUTIMENS, futimens, int, (int fd, const struct timespec times[2]), (fd, times))             \
    /* A stream over the folder that dirfd holds (openat "." and fdopendir). */                   \
    X(OPENDIR, opendir, DIR*, (int dirfd), (dirfd))                                               \
    /* A failing readdir returns nullptr with errno set; the end leaves errno alone. */           \
    X(READDIR, readdir, struct dirent*, (DIR * dir), (dir))                                       \
    X(CLOSEDIR, closedir, int, (DIR * dir), (dir))                                                \
    X(GETCWD, getcwd, char*, (char* buffer, size_t size), (buffer, size))                         \
    X(REALPATH, realpath, char*, (const char* path, char* resolved), (path, resolved))            \
    /* The system log's socket: socket(2), connect(2), send(2). */                                \
    X(SOCKET, socket, int, (int domain, int type, int protocol), (domain, type, protocol))        \
    X(CONNECT, connect, int, (int fd, const struct sockaddr* address, socklen_t length),          \
      (fd, address, length))                                                                      \
    X(SEND, send, ssize_t, (int fd, const void* buffer, size_t length, int flags),                \
      (fd, buffer, length, flags))                                                                \
    /* pipe2 with O_CLOEXEC. */                                                                   \
    X(PIPE, pipe, int, (int fds[2]), (fds))                                                       \
    /* posix_spawnp: returns an error number, not -1. */                                          \
    X(SPAWNP, spawnp, int,                                                                        \
      (pid_t * pid, const char* file, const posix_spawn_file_actions_t* actions,                  \
       const posix_spawnattr_t* attrs, char* const argv[], char* const envp[]),                   \
      (pid, file, actions, attrs, argv, envp))                                                    \
    X(WAITPID, waitpid, pid_t, (pid_t pid, int* status, int options), (pid, status, options))     \
    /* fork(2): a worker process of a run side by side (--jobs). */                               \
    X(FORK, fork, pid_t, (), ())                                                                  \
    /* kill(2) of a worker with an end signal. */                                                 \
    X(KILL, kill, int, (pid_t pid, int sig), (pid, sig))                                          \
    /* sched_getaffinity(2) of this process: the cores it may run on, counted. */                 \
    X(CORES, cores, int, (), ())                                                                  \
    /* faccessat with AT_EACCESS: what the host lets this process do, by its */                   \
    /* effective user and groups. */                                                              \
    X(ACCESS, access, int, (int dirfd, const char* name, int mode), (dirfd, name, mode))          \
    /* getrandom without waiting (GRND_NONBLOCK); the bytes given. */                             \
    X(GETRANDOM, getrandom, ssize_t, (void* buffer, size_t count), (buffer, count))               \
    /* kill(pid, 0): whether a process of that pid runs on this host. */                          \
    X(PROCESS_ALIVE, process_alive, int, (pid_t pid), (pid))                                      \
    /* umask: sets mask, gives the old one; never fails. */                                       \
    X(UMASK, umask, mode_t, (mode_t mask), (mask))                                                \
    /* The ids a user works with: the passwd entry's group and the groups of */                   \
    /* the group list (at most *count, which receives their number); -1 with */                   \
    /* ENOENT for a uid without a passwd entry. */                                                \
    X(USER_GROUPS, user_groups, int, (uid_t uid, gid_t * gid, gid_t * groups, int* count),        \
      (uid, gid, groups, count))                                                                  \
    /* The id of the group of that name; -1 with ENOENT where there is none. */                   \
    X(GROUP_ID, group_id, int, (const char* name, gid_t* gid), (name, gid))                       \
    X(GETGROUPS, getgroups, int, (int size, gid_t* groups), (size, groups))                       \
    X(SETGROUPS, setgroups, int, (size_t count, const gid_t* groups), (count, groups))            \
    X(SETRESGID, setresgid, int, (gid_t real, gid_t effective, gid_t saved),                      \
      (real, effective, saved))                                                                   \
    X(SETRESUID, setresuid, int, (uid_t real, uid_t effective, uid_t saved),                      \
      (real, effective, saved))                                                                   \
    /* fcntl F_OFD_SETLK of the whole file (start 0, length 0): type F_RDLCK, */                  \
    /* F_WRLCK or F_UNLCK; never waits. */                                                        \
    X(LOCK, lock, int, (int fd, short type), (fd, type))                                          \
    /* fcntl F_OFD_GETLK of the whole file: the lock of another open file */                      \
    /* description that keeps fd from taking type; *holder its process's id */                    \
    /* (a POSIX lock), -1 (an open file description's lock, holder unknown) */                    \
    /* or 0 (none). */                                                                            \
    X(LOCK_HOLDER, lock_holder, int, (int fd, short type, pid_t* holder), (fd, type, holder))     \
    /* lgetxattr of the entry name in the folder dirfd, not followed (name "." */                 \
    /* for the folder itself; AT_FDCWD: name is a path). */                                       \
    X(GETXATTR, getxattr, ssize_t,                                                                \
      (int dirfd, const char* name, const char* attr, void* value, size_t size),                  \
      (dirfd, name, attr, value, size))                                                           \
    X(FGETXATTR, fgetxattr, ssize_t, (int fd, const char* attr, void* value, size_t size),        \
      (fd, attr, value, size))                                                                    \
    X(FSETXATTR, fsetxattr, int,                                                                  \
      (int fd, const char* attr, const void* value, size_t size, int flags),                      \
      (fd, attr, value, size, flags))                                                             \
    X(FLISTXATTR, flistxattr, ssize_t, (int fd, char* list, size_t size), (fd, list, size))       \
    /* ioctl with a pointer argument (the FAT attribute requests). */                             \
    X(IOCTL, ioctl, int, (int fd, unsigned long request, void* arg), (fd, request, arg))

struct HostOps {
#define ZOL_HOST_FIELD(NAME, name, result, params, args) result(*name) params;
    ZOL_HOST_CALLS(ZOL_HOST_FIELD)
#undef ZOL_HOST_FIELD
};

extern const HostOps host_system;
extern const HostOps* host;
