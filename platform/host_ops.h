// The host calls of the DOS layer, as one table of operations.  Every host
// call of the layer goes through `host`, so that tests can make chosen calls
// fail (fault.h): `host_system` is the plain table, and `host` points to its
// fault-injecting variant, which counts calls and fails them on request.
#pragma once
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <ctime>

struct HostOps {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t count);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*close)(int fd);
    int (*fsync)(int fd);
    // renameat2 on AT_FDCWD; flags 0 or RENAME_NOREPLACE.
    int (*rename)(const char* from, const char* to, unsigned flags);
    int (*unlink)(const char* path);
    int (*mkdir)(const char* path, mode_t mode);
    int (*link)(const char* from, const char* to);
    int (*stat)(const char* path, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    int (*fstat)(int fd, struct stat* st);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*futimens)(int fd, const struct timespec times[2]);
    DIR* (*opendir)(const char* path);
    struct dirent* (*readdir)(DIR* dir);
    int (*closedir)(DIR* dir);
    char* (*getcwd)(char* buffer, size_t size);
    char* (*realpath)(const char* path, char* resolved);
    int (*pipe)(int fds[2]);
    int (*spawnp)(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                  const posix_spawnattr_t* attrs, char* const argv[], char* const envp[]);
    pid_t (*waitpid)(pid_t pid, int* status, int options);
    // faccessat on AT_FDCWD with AT_EACCESS: what the host lets this
    // process do, by its effective user and groups.
    int (*access)(const char* path, int mode);
};

extern const HostOps host_system;
extern const HostOps* host;
