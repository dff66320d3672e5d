// The open guard, and the record of the entry a search returned last.
//
// The guard: a file is opened only when it is the regular file looked at
// (never through a link, never waiting on a FIFO or device), and kept only
// when DOS and the other processes allow what the open is for.
//
// The found record: a program that searches usually deletes, opens or
// renames the name it was just given.  The search has looked at that entry
// (its own lstat, one look) and read its DOS attributes (one more); the
// record keeps both, with the search's folder, so that the operation that
// follows needs neither a second resolution nor a second look.
//
// Its rule, the one place it is kept:
//   - set by each entry a search returns (dos_found_entry): the name part
//     only for a regular file that is no device name; the look and the
//     attributes only for such a file too (what a link leads to is not
//     what its name's extended attributes describe);
//   - the name part is used once, by the next delete, open or rename whose
//     path is, as text, the search's folder and that name; used or not it
//     goes with the next entry, the next search, a change of the folder
//     paths start from (dos_forget_found, which also lets the search's
//     folder go) and dos_init;
//   - the attributes stand for the file while its device, inode and change
//     time are the ones looked at: setting an extended attribute or the
//     mode changes the change time, and so does every write;
//   - what the name leads to at the operation is the truth: a deletion
//     opens the name and compares what it opened with the look before it
//     locks and unlinks; an open or rename looks at the name again.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include "internal.h"
#include "host.h"

static struct {
    bool named; // the name part below may be used, once
    int drive;
    HostFd dir;         // the search's folder, a handle of its own
    std::string folder; // its DOS text as the pattern gave it
    std::string name;   // the DOS name returned
    std::string host;   // its host spelling
    bool looked;        // st and attr hold the search's look at a regular file
    struct stat st;
    uint8_t attr;
} found = {false, 0, HostFd(), {}, {}, {}, false, {}, 0};

void dos_found_folder(int drive, int dir, const std::string& folder) {
    dos_found_reset();
    found.dir.reset(host->dup(dir));
    found.drive = drive;
    found.folder = folder;
}

void dos_found_entry(const std::string& name, const std::string& host_name, const struct stat& st,
                     uint8_t attr) {
    found.named = false;
    found.looked = S_ISREG(st.st_mode);
    if (!found.looked) return;
    found.st = st;
    found.attr = attr;
    if (!found.dir || dos_device_of(name) != DEVICE_NONE) return;
    found.named = true;
    found.name = name;
    found.host = host_name;
}

void dos_forget_found() {
    found.named = false;
    found.dir.reset();
}

void dos_found_reset() {
    found.named = false;
    found.looked = false;
    found.dir.reset();
}

static bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

static bool unchanged(const struct stat& a, const struct stat& b) {
    return same_file(a, b) && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool dos_found_attributes(const struct stat& st, uint8_t* attr) {
    if (!found.looked || !unchanged(found.st, st)) return false;
    *attr = found.attr;
    return true;
}

// True once when path is the found folder's text and name.
static bool take_name(const char* path) {
    if (!found.named) return false;
    size_t length = found.folder.size();
    if (std::strncmp(path, found.folder.c_str(), length) != 0 ||
        std::strcmp(path + length, found.name.c_str()) != 0)
        return false;
    found.named = false;
    return true;
}

bool dos_resolve_found(const char* path, DosTarget* t) {
    if (!take_name(path)) return false;
    struct stat st;
    // Gone or a link: the whole resolution decides.
    if (host->stat(found.dir.get(), found.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISLNK(st.st_mode))
        return false;
    *t = DosTarget{};
    t->drive = found.drive;
    t->chain = DosChain::view_root(found.dir.get());
    t->name = found.name;
    t->host = found.host;
    t->exists = true;
    t->st = st;
    t->directory_ref = false;
    t->device = DEVICE_NONE;
    t->link = LINK_NONE;
    return true;
}

DosError dos_foreign_write(const DosTarget& t) {
    if (dos_as_root() && t.foreign) return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_FOREIGN_LINK);
    return DOS_OK;
}

bool dos_planted_link(const DosTarget& t, int dir) {
    if (!dos_as_root()) return false;
    if (t.foreign || (S_ISLNK(t.st.st_mode) && t.link_foreign)) return true;
    // Whatever fs.protected_hardlinks says: in a folder of another user
    // (or one others can write) a second name may be a link to any file.
    struct stat folder;
    for (int fd : {dir, dos_dir_fd(t)})
        if (host->fstat(fd, &folder) != 0 || folder.st_uid != 0 || dos_others_write(folder))
            return true;
    return false;
}

static bool read_only(const struct stat& st) {
    return !(st.st_mode & S_IWUSR);
}

// What the open of a name that should be a regular file met instead: a
// link (ELOOP), a folder (EISDIR) or a FIFO without a reader (ENXIO) is
// refused as any other such entry is.
static DosError refusal(int err) {
    if (err == ELOOP) return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_LINK);
    if (err == EISDIR || err == ENXIO) return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_NOT_REGULAR);
    if (err == EACCES && read_only(found.st))
        return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_READ_ONLY_MODE);
    return dos_error_from_errno(err, DOS_FILE_NOT_FOUND);
}

// dos_lock's result, a lock of another process noted as the reason.
static DosError locked(DosError rc) {
    return rc == DOS_SHARING_VIOLATION ? dos_refuse(DOS_SHARING_VIOLATION, DOS_REASON_LOCKED)
                                       : rc;
}

bool dos_delete_found(const char* path, DosError* rc) {
    if (!take_name(path)) return false;
    int fd =
        host->open(found.dir.get(), found.host.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) {
        // Gone: another spelling of the name may be there now.
        if (errno == ENOENT) return false;
        *rc = refusal(errno);
        return true;
    }
    // The last look, from the descriptor: the file the search found, or
    // nothing is touched.
    struct stat st;
    if (host->fstat(fd, &st) != 0) {
        *rc = dos_error_from_errno(errno, DOS_FILE_NOT_FOUND);
    } else if (!S_ISREG(st.st_mode)) {
        *rc = dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_NOT_REGULAR);
    } else if (!same_file(st, found.st)) {
        *rc = dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_CHANGED);
    } else if (read_only(st)) {
        *rc = dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_READ_ONLY_MODE);
    } else {
        // The attributes the search read, unless the file changed since.
        uint8_t attr = dos_attributes_fd(fd, found.host.c_str(), st);
        *rc = (attr & DOS_ATTR_READONLY) ? dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_READ_ONLY_ATTR)
                                         : locked(dos_lock(fd, true, st));
        if (*rc == DOS_OK && host->unlink(found.dir.get(), found.host.c_str(), 0) != 0)
            *rc = dos_error_from_errno(errno, DOS_FILE_NOT_FOUND);
    }
    host->close(fd);
    return true;
}

int dos_open_regular(int dir, const std::string& name, const struct stat& entry, int flags) {
    if (!S_ISREG(entry.st_mode)) {
        errno = EACCES;
        return -1;
    }
    int fd = host->open(dir, name.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0);
    if (fd < 0) return -1;
    struct stat st;
    if (host->fstat(fd, &st) != 0 || !same_file(st, entry) || !S_ISREG(st.st_mode) ||
        (!(flags & O_NONBLOCK) && host->setfl(fd, 0) != 0)) {
        host->close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// What DOS and the other processes allow of an open file: no writing to a
// file read-only by its DOS attributes, none to one another process holds
// locked, no reading of one it locks for writing.  The lock taken stays
// with fd.  0, 5 or 32.
static DosError allowed(int fd, const std::string& name, const struct stat& st, bool write) {
    if (write && (dos_attributes_fd(fd, name.c_str(), st) & DOS_ATTR_READONLY))
        return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_READ_ONLY_ATTR);
    return locked(dos_lock(fd, write, st));
}

int dos_open_guarded(int dir, const std::string& name, const struct stat& st, int flags, bool write,
                     DosError* rc) {
    int fd = dos_open_regular(dir, name, st, flags);
    if (fd < 0) {
        *rc = dos_error_from_errno(errno, DOS_FILE_NOT_FOUND);
        return -1;
    }
    *rc = allowed(fd, name, st, write);
    if (*rc == DOS_OK) return fd;
    host->close(fd);
    return -1;
}
