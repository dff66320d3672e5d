// The open guard, and the record of the entry a search returned last.
//
// The guard: a file is opened only when it is the regular file looked at
// (never through a link, never waiting on a FIFO or device), and kept only
// when DOS and the other processes allow what the open is for.
//
// The found record: a program that searches usually deletes, opens or
// renames the entry it was just given.  The search has looked at that
// entry (its own lstat, one look) and read its DOS attributes (one more);
// each search keeps both in the record of the entry it returned last
// (DosFound, in the search that the FindBlock names, as DOS's own block
// carries its search), with the search's folder, so that the operation
// that follows needs neither a second resolution nor a second look.
//
// Its rule, the one place it is kept:
//   - set by each entry a search returns (dos_found_entry): the name part
//     only for a regular file that is no device name; the look and the
//     attributes only for such a file too (what a link leads to is not
//     what its name's extended attributes describe);
//   - a deletion of the entry takes the record from the block
//     (dos_delete_entry); an open or rename takes the record of the entry
//     that any search returned last, once, when its path is, as text, the
//     search's folder and that name;
//   - it goes with the search's next entry, its end (the find next after
//     its last entry; a search that is over keeps only this record and
//     its folder, until the next search begins), a change of the folder
//     paths start from (dos_forget_found) and dos_init; an open or rename
//     matches by text only the record of the latest search;
//   - device and inode decide that the file is the one looked at; its
//     attributes are reused while its change time is also unchanged
//     (setting an extended attribute or the mode changes the change time,
//     and so does every write), else they are read again;
//   - what the name leads to at the operation is the truth: a deletion
//     opens the name and compares what it opened with the look before it
//     locks and unlinks; an open or rename looks at the name again.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include "internal.h"
#include "platform/host/host.h"

void dos_found_entry(DosFound* f, const std::string& name, const std::string& host_name,
                     const struct stat& st, uint8_t attr) {
    f->valid = true;
    f->name = name;
    f->named = false;
    f->looked = S_ISREG(st.st_mode);
    if (!f->looked) return;
    f->st = st;
    f->attr = attr;
    if (!f->dir || dos_device_of(name) != DEVICE_NONE) return;
    f->named = true;
    f->host = host_name;
}

static bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

static bool unchanged(const struct stat& a, const struct stat& b) {
    return same_file(a, b) && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The record's attributes for the file st, or those read from fd.
static uint8_t attributes(const DosFound& f, int fd, const struct stat& st) {
    if (f.looked && unchanged(f.st, st)) return f.attr;
    return dos_attributes_fd(fd, f.host.c_str(), st);
}

bool dos_found_attributes(const struct stat& st, uint8_t* attr) {
    const DosFound* f = dos_found_last();
    if (!f || !f->looked || !unchanged(f->st, st)) return false;
    *attr = f->attr;
    return true;
}

// The record of the entry found last, once, when path is its folder's text
// and name.
static DosFound* take_name(const char* path) {
    DosFound* f = dos_found_last();
    if (!f || !f->named) return nullptr;
    size_t length = f->folder.size();
    if (std::strncmp(path, f->folder.c_str(), length) != 0 ||
        std::strcmp(path + length, f->name.c_str()) != 0)
        return nullptr;
    f->named = false;
    return f;
}

bool dos_resolve_found(const char* path, DosTarget* t) {
    DosFound* f = take_name(path);
    if (!f) return false;
    struct stat st;
    // Gone or a link: the whole resolution decides.
    if (host->stat(f->dir.get(), f->host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISLNK(st.st_mode))
        return false;
    *t = DosTarget{};
    t->drive = f->drive;
    t->chain = DosChain::view_root(f->dir.get());
    t->name = f->name;
    t->host = f->host;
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

DosError dos_entry_read_only(const FindBlock* block) {
    const DosFound* f = dos_found_of(block);
    if (!f || !f->looked) return DOS_OK;
    if (read_only(f->st)) return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_READ_ONLY_MODE);
    if (f->attr & DOS_ATTR_READONLY)
        return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_READ_ONLY_ATTR);
    return DOS_OK;
}

// What the open of a name that should be a regular file met instead: a
// link (ELOOP), a folder (EISDIR) or a FIFO without a reader (ENXIO) is
// refused as any other such entry is.
static DosError refusal(int err, const DosFound& f) {
    if (err == ELOOP) return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_LINK);
    if (err == EISDIR || err == ENXIO) return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_NOT_REGULAR);
    if (err == EACCES && read_only(f.st))
        return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_READ_ONLY_MODE);
    return dos_error_from_errno(err, DOS_FILE_NOT_FOUND);
}

// dos_lock's result, a lock of another process noted as the reason.
static DosError locked(DosError rc) {
    return rc == DOS_SHARING_VIOLATION ? dos_refuse(DOS_SHARING_VIOLATION, DOS_REASON_LOCKED) : rc;
}

bool dos_delete_found(DosFound* f, DosError* rc) {
    if (!f->named) return false;
    f->named = false;
    int fd =
        host->open(f->dir.get(), f->host.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) {
        // Gone: another spelling of the name may be there now.
        if (errno == ENOENT) return false;
        *rc = refusal(errno, *f);
        return true;
    }
    // The last look, from the descriptor: the file the search found, or
    // nothing is touched.
    struct stat st;
    if (host->fstat(fd, &st) != 0) {
        *rc = dos_error_from_errno(errno, DOS_FILE_NOT_FOUND);
    } else if (!S_ISREG(st.st_mode)) {
        *rc = dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_NOT_REGULAR);
    } else if (!same_file(st, f->st)) {
        *rc = dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_CHANGED);
    } else if (read_only(st)) {
        *rc = dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_READ_ONLY_MODE);
    } else {
        // The attributes the search read, unless the file changed since.
        *rc = (attributes(*f, fd, st) & DOS_ATTR_READONLY)
                  ? dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_READ_ONLY_ATTR)
                  : locked(dos_lock(fd, true, st));
        if (*rc == DOS_OK && host->unlink(f->dir.get(), f->host.c_str(), 0) != 0)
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
