// The POSIX shapes the DOS layer is written in, for the Win32 host table
// (host.cpp beside this file): the types, flags and records of the host
// calls, as the table's Win32 side gives them meaning.  What has no
// Windows meaning (owners, spawning, extended attributes) is declared so
// that the layer compiles; the table refuses those calls.
#pragma once
#ifndef _WIN32
#error "the Win32 host shapes are for the Windows build only"
#endif
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

// 64-bit identities and sizes, whatever the C library's own are.
#define ino_t zol_ino_t
#define dev_t zol_dev_t
#define off_t zol_off_t
typedef uint64_t zol_ino_t;
typedef uint64_t zol_dev_t;
typedef int64_t zol_off_t;
typedef unsigned uid_t;
typedef unsigned gid_t;

#ifndef NAME_MAX
#define NAME_MAX 255
#endif
#ifndef PATH_MAX
#define PATH_MAX 4096
#endif
#ifndef LINE_MAX
#define LINE_MAX 2048
#endif

// Flags of host->open and host->openpath beyond the C library's.
#define O_NONBLOCK 0x010000
#define O_NOFOLLOW 0x020000
#define O_DIRECTORY 0x040000
#define O_CLOEXEC 0x080000
#define O_NOCTTY 0x100000
#define O_PATH 0x200000

#define AT_FDCWD (-100)
#define AT_SYMLINK_NOFOLLOW 0x100
#define AT_REMOVEDIR 0x200
#define AT_EACCESS 0x200
#define RENAME_NOREPLACE 1u

#define F_GETFL 3
#define F_SETFL 4
#define F_RDLCK 0
#define F_WRLCK 1
#define F_UNLCK 2

// Reparse points (links, junctions) show as links.
#ifndef S_IFLNK
#define S_IFLNK 0120000
#endif
#ifndef S_IFSOCK
#define S_IFSOCK 0140000
#endif
#ifndef S_IFIFO
#define S_IFIFO 0010000
#endif
#ifndef S_IFBLK
#define S_IFBLK 0060000
#endif
#undef S_ISLNK
#undef S_ISSOCK
#undef S_ISBLK
#define S_ISLNK(m) (((m)&S_IFMT) == S_IFLNK)
#define S_ISSOCK(m) (((m)&S_IFMT) == S_IFSOCK)
#define S_ISBLK(m) (((m)&S_IFMT) == S_IFBLK)
#ifndef S_IRWXG
#define S_IRWXG 0070
#define S_IRGRP 0040
#define S_IWGRP 0020
#define S_IXGRP 0010
#define S_IRWXO 0007
#define S_IROTH 0004
#define S_IWOTH 0002
#define S_IXOTH 0001
#endif
#ifndef S_ISUID
#define S_ISUID 04000
#define S_ISGID 02000
#define S_ISVTX 01000
#endif

// The record of host->stat and host->fstat: the volume's serial number and
// the file's index as device and inode.
#undef stat
#undef fstat
#define stat zol_stat
struct zol_stat {
    zol_dev_t st_dev;
    zol_ino_t st_ino;
    mode_t st_mode;
    unsigned st_nlink;
    uid_t st_uid;
    gid_t st_gid;
    zol_off_t st_size;
    struct timespec st_atim;
    struct timespec st_mtim;
    struct timespec st_ctim;
};

// A folder listing (host->opendir): one entry at a time, names in UTF-8.
struct dirent {
    zol_ino_t d_ino;
    char d_name[NAME_MAX * 3 + 1];
};
typedef struct zol_dir DIR;

// The FAT attribute requests of host->ioctl: the file's native attributes.
#define FAT_IOCTL_GET_ATTRIBUTES 0x80047210ul
#define FAT_IOCTL_SET_ATTRIBUTES 0x40047211ul
#define ATTR_RO 1
#define ATTR_HIDDEN 2
#define ATTR_SYS 4
#define ATTR_DIR 16
#define ATTR_ARCH 32

// Spawning (a printer's spooler): refused by host->spawnp.
typedef struct {
    int unused;
} posix_spawn_file_actions_t;
typedef struct {
    int unused;
} posix_spawnattr_t;
inline int posix_spawn_file_actions_init(posix_spawn_file_actions_t*) {
    return 0;
}
inline int posix_spawn_file_actions_destroy(posix_spawn_file_actions_t*) {
    return 0;
}
inline int posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t*, int, int) {
    return 0;
}
inline int posix_spawn_file_actions_addopen(posix_spawn_file_actions_t*, int, const char*, int,
                                            mode_t) {
    return 0;
}
#define WIFEXITED(status) (((status)&0x7f) == 0)
#define WEXITSTATUS(status) (((status) >> 8) & 0xff)

// No user is root here: the folder owner's rights never come into play.
inline uid_t geteuid() {
    return 1;
}
inline gid_t getegid() {
    return 1;
}

#define XATTR_CREATE 1
#define XATTR_REPLACE 2
#ifndef UTIME_NOW
#define UTIME_NOW ((1l << 30) - 1l)
#define UTIME_OMIT ((1l << 30) - 2l)
#endif
#ifndef _POSIX_THREAD_SAFE_FUNCTIONS
inline struct tm* localtime_r(const time_t* t, struct tm* out) {
    return localtime_s(out, t) == 0 ? out : nullptr;
}
#endif
#define WNOHANG 1
#define ENOMEDIUM 123
#define SYNC_FILE_RANGE_WRITE 2

// The system log's socket: none on Windows (host->socket refuses).
typedef int socklen_t;
struct sockaddr {
    unsigned short sa_family;
    char sa_data[14];
};
struct sockaddr_un {
    unsigned short sun_family;
    char sun_path[108];
};
#define AF_UNIX 1
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOCK_CLOEXEC 0x80000
#define MSG_NOSIGNAL 0x4000
