// The DOS attributes of host files, from where the host keeps them: the
// record a Samba server keeps in user.DOSATTRIB, the attributes of a FAT
// volume (its ioctl requests), or else the mode bits and a leading point.
// And what a write changes of them: the archive bit, and everything a
// replaced file carried.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <time.h>
#include "attributes.h"
#include "internal.h"
#include "platform/host/host.h"

static const uint8_t STORED =
    DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE;

static bool unsupported(int err) {
    return err == ENOTSUP || err == EOPNOTSUPP || err == ENOTTY || err == ENOSYS;
}

static const char* base_name(const char* entry) {
    const char* slash = std::strrchr(entry, '/');
    return slash ? slash + 1 : entry;
}

// The bits kept (or, mode: worked out) combined with what the entry is;
// read-only also without the owner's write bit, as today, even for root.
static uint8_t combine(uint8_t bits, const struct stat& st) {
    uint8_t attr = bits & STORED;
    if (S_ISDIR(st.st_mode)) attr |= DOS_ATTR_DIRECTORY;
    if (!(st.st_mode & S_IWUSR)) attr |= DOS_ATTR_READONLY;
    return attr;
}

static uint8_t from_mode(const char* name, const struct stat& st) {
    uint8_t bits = S_ISDIR(st.st_mode) ? 0 : DOS_ATTR_ARCHIVE;
    if (name[0] == '.') bits |= DOS_ATTR_HIDDEN;
    return combine(bits, st);
}

// The FAT attributes of an open file; false where the file system has none.
static bool fat_attributes(int fd, uint32_t* attr) {
    return host->ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, attr) == 0;
}

static bool record_of(ssize_t n, const uint8_t* value, uint32_t* word) {
    return n > 0 && dosattrib_decode(value, size_t(n), word);
}

uint8_t dos_attributes_fd(int fd, const char* name, const struct stat& st) {
    uint8_t attr;
    if (dos_found_attributes(st, &attr)) return attr;
    uint8_t value[DOSATTRIB_MAX];
    ssize_t n = host->fgetxattr(fd, DOSATTRIB_NAME, value, sizeof value);
    uint32_t word;
    if (record_of(n, value, &word)) return combine(uint8_t(word), st);
    if (n < 0 && unsupported(errno) && fat_attributes(fd, &word)) return combine(uint8_t(word), st);
    return from_mode(base_name(name), st);
}

// An entry opened to ask it, never following a final link or waiting.
static int open_entry(int dirfd, const char* entry, int flags) {
    return host->open(dirfd, entry, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
}

static uint8_t look_up_at(int dirfd, const char* entry, const struct stat& st,
                          DosAttrProbe* probe) {
    uint8_t value[DOSATTRIB_MAX];
    uint32_t word;
    if (!probe->no_xattr) {
        ssize_t n = host->getxattr(dirfd, entry, DOSATTRIB_NAME, value, sizeof value);
        if (record_of(n, value, &word)) return combine(uint8_t(word), st);
        if (n >= 0 || !unsupported(errno)) return from_mode(base_name(entry), st);
        probe->no_xattr = true;
    }
    // No extended attributes here: a FAT volume answers on an open file.
    if (!probe->no_fat && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        int fd = open_entry(dirfd, entry, O_RDONLY);
        if (fd >= 0) {
            bool fat = fat_attributes(fd, &word);
            int err = errno;
            host->close(fd);
            if (fat) return combine(uint8_t(word), st);
            if (unsupported(err)) probe->no_fat = true;
        }
    }
    return from_mode(base_name(entry), st);
}

uint8_t dos_attributes_at(int dirfd, const char* entry, const struct stat& st,
                          DosAttrProbe* probe) {
    return look_up_at(dirfd, entry, st, probe);
}

static void now(struct timespec* t) {
    clock_gettime(CLOCK_REALTIME, t);
}

void dos_mark_archive(int fd, bool created, int dirfd, const char* folder) {
    uint8_t value[DOSATTRIB_MAX], out[DOSATTRIB_MAX];
    ssize_t n = host->fgetxattr(fd, DOSATTRIB_NAME, value, sizeof value);
    uint32_t word;
    if (record_of(n, value, &word)) {
        if (word & DOS_ATTR_ARCHIVE) return;
        size_t length = dosattrib_add(value, size_t(n), DOS_ATTR_ARCHIVE, out, sizeof out);
        if (length > 0) (void)host->fsetxattr(fd, DOSATTRIB_NAME, out, length, XATTR_REPLACE);
        return;
    }
    if (n < 0 && unsupported(errno)) {
        // FAT sets it on every write itself; asked all the same.
        if (fat_attributes(fd, &word) && !(word & DOS_ATTR_ARCHIVE)) {
            word |= DOS_ATTR_ARCHIVE;
            (void)host->ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &word);
        }
        return;
    }
    // A new file gets a record where its folder carries one.
    if (!created || n >= 0 || errno != ENODATA) return;
    if (host->getxattr(dirfd, folder, DOSATTRIB_NAME, value, sizeof value) <= 0) return;
    struct timespec t;
    now(&t);
    size_t length = dosattrib_new(DOS_ATTR_ARCHIVE, t, out, sizeof out);
    (void)host->fsetxattr(fd, DOSATTRIB_NAME, out, length, XATTR_CREATE);
}

// One extended attribute of from onto to; the DOS record with its archive
// bit set.  0 or the errno.  A file's capabilities are not the new
// contents': they go, as the host drops them when a file is written.
static int copy_xattr(int from, int to, const char* attr) {
    if (std::strcmp(attr, "security.capability") == 0) return 0;
    uint8_t value[65536];
    ssize_t n = host->fgetxattr(from, attr, value, sizeof value);
    if (n < 0) return errno == ENODATA ? 0 : errno;
    size_t length = size_t(n);
    uint8_t out[DOSATTRIB_MAX];
    if (std::strcmp(attr, DOSATTRIB_NAME) == 0) {
        size_t marked = dosattrib_add(value, length, DOS_ATTR_ARCHIVE, out, sizeof out);
        if (marked > 0) {
            std::memcpy(value, out, marked);
            length = marked;
        }
    }
    if (host->fsetxattr(to, attr, value, length, 0) == 0) return 0;
    // security.* (Samba's Windows ACL) is root's to set: with a folder
    // owner's ids, root's rights come back for this call on the handle.
    if (errno != EPERM || std::strncmp(attr, "security.", 9) != 0 || !dos_root_regain())
        return errno;
    int rc = host->fsetxattr(to, attr, value, length, 0) == 0 ? 0 : errno;
    dos_root_drop();
    return rc;
}

// The owner of the replaced file; with a folder owner's ids root's rights
// come back for this one call on the handle.
static bool give_owner(int to, const struct stat& st) {
    if (host->fchown(to, st.st_uid, st.st_gid) == 0 || unsupported(errno)) return true;
    if (errno != EPERM || !dos_root_regain()) return false;
    bool done = host->fchown(to, st.st_uid, st.st_gid) == 0;
    dos_root_drop();
    return done;
}

DosError dos_copy_metadata(int from, int to, const struct stat& st, mode_t perms) {
    uint32_t fat;
    if (fat_attributes(from, &fat)) {
        // FAT: no owners, no extended attributes; its own attributes kept.
        uint32_t attr = (fat & STORED) | DOS_ATTR_ARCHIVE;
        return host->ioctl(to, FAT_IOCTL_SET_ATTRIBUTES, &attr) == 0 || unsupported(errno)
                   ? DOS_OK
                   : DOS_ACCESS_DENIED;
    }
    // The owner last: the new file's permissions and ACLs are its owner's
    // to set, and that may not be this process once it has changed.
    if (host->fchmod(to, perms) != 0 && !unsupported(errno)) return DOS_ACCESS_DENIED;
    char names[65536];
    ssize_t n = host->flistxattr(from, names, sizeof names);
    if (n < 0 && !unsupported(errno)) return DOS_ACCESS_DENIED;
    for (ssize_t i = 0; i < n; i += ssize_t(std::strlen(names + i)) + 1) {
        int err = copy_xattr(from, to, names + i);
        if (err != 0 && !unsupported(err)) return DOS_ACCESS_DENIED;
    }
    struct stat now_st;
    if (host->fstat(to, &now_st) != 0) return DOS_ACCESS_DENIED;
    if ((now_st.st_uid != st.st_uid || now_st.st_gid != st.st_gid) && !give_owner(to, st))
        return DOS_ACCESS_DENIED;
    return DOS_OK;
}
