// All-at-once writes: a temporary file beside the target (beside the file
// that a symbolic link leads to), hidden from searches by its leading
// point, that either replaces the target in one step or vanishes.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include "internal.h"
#include "host.h"

static unsigned temp_serial;

static bool fits(const std::string& path) {
    return path.size() < PATH_MAX;
}

// DOS refuses a read-only target, even to root; the host refuses a target
// it would not let this user write (another user's file), which a rename
// in a writable folder would otherwise replace and take over.
static bool denied(const char* path, const struct stat& st) {
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return true;
    return host->access(path, W_OK) != 0 && errno != ENOENT;
}

static DosError copy_contents(const char* from, int to) {
    int fd = host->open(from, O_RDONLY, 0);
    if (fd < 0) return dos_error_from_errno(errno, DOS_FILE_NOT_FOUND);
    char buffer[16384];
    DosError rc = DOS_OK;
    for (;;) {
        ssize_t n = host->read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 || dos_write_all(to, buffer, size_t(n)) < size_t(n)) {
            rc = DOS_ACCESS_DENIED;
            break;
        }
    }
    host->close(fd);
    return rc;
}

DosError dos_create_temp(const char* target, bool copy_existing, uint16_t* handle) {
    if (dos_on_image(target)) return dos_image_refuse(target, 0, 0, nullptr);
    DosTarget t;
    DosError rc = dos_resolve(target, &t, 0);
    if (rc != DOS_OK) return rc;
    if (t.device != DEVICE_NONE || t.directory_ref) return DOS_ACCESS_DENIED;
    struct stat st {};
    mode_t perms = 0;
    if (t.exists) {
        if (!t.followed) return DOS_FILE_NOT_FOUND;
        st = t.st;
        // A symbolic link is followed as the host follows it: the file it
        // leads to is replaced, beside it, and the link stays.
        struct stat link;
        if (host->lstat(t.host.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char real[PATH_MAX];
            if (!host->realpath(t.host.c_str(), real))
                return dos_error_from_errno(errno, DOS_FILE_NOT_FOUND);
            t.host = real;
            size_t slash = t.host.rfind('/');
            t.dir = slash == 0 ? "/" : t.host.substr(0, slash);
        }
        if (denied(t.host.c_str(), st)) return DOS_ACCESS_DENIED;
        perms = st.st_mode & 07777;
    } else if (!dos_valid_name(t.name)) {
        return DOS_PATH_NOT_FOUND;
    }
    char name[64];
    std::snprintf(name, sizeof name, ".%s.%ld.%u.tmp", t.name.c_str(), long(getpid()),
                  ++temp_serial);
    std::string temp = dos_host_join(t.dir, name);
    if (!fits(temp) || !fits(t.host) || !fits(t.dir)) return DOS_PATH_NOT_FOUND;

    DosHandle* h = dos_handle_alloc(handle);
    if (!h) return DOS_TOO_MANY_FILES;
    std::strcpy(h->temp_path, temp.c_str());
    std::strcpy(h->target_path, t.host.c_str());
    std::strcpy(h->dir_path, t.dir.c_str());
    h->kind = HANDLE_FILE;
    h->mode = DOS_READWRITE;
    // Remembered before it exists, so that dos_finish, also from a signal
    // handler, never misses it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    h->temp = true;
    int fd = host->open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL, t.exists ? 0600 : 0666);
    if (fd < 0) {
        int err = errno;
        h->temp = false;
        dos_handle_free(h);
        return dos_error_from_errno(err, DOS_PATH_NOT_FOUND);
    }
    h->fd = fd;
    h->positioned = true; // from 0, also after a copy of the contents
    if (t.exists) {
        // The replacement keeps the target's owner and permissions.
        host->fchown(fd, st.st_uid, st.st_gid);
        host->fchmod(fd, perms);
    }
    if (copy_existing && t.exists) {
        rc = copy_contents(t.host.c_str(), fd);
        if (rc != DOS_OK) {
            dos_discard_temp(*handle);
            return rc;
        }
    }
    return DOS_OK;
}

static void remove_temp(DosHandle* h) {
    if (h->fd >= 0) host->close(h->fd);
    host->unlink(h->temp_path);
    dos_handle_free(h);
}

DosError dos_commit_temp(uint16_t handle) {
    DosHandle* h = dos_handle(handle);
    if (!h || !h->temp) return DOS_INVALID_HANDLE;
    // The target may have become read-only, a directory or denied to this
    // user meanwhile.
    struct stat st;
    if (host->stat(h->target_path, &st) == 0 && denied(h->target_path, st)) {
        remove_temp(h);
        return DOS_ACCESS_DENIED;
    }
    dos_apply_time(h);
    if (host->fsync(h->fd) != 0) {
        remove_temp(h);
        return DOS_ACCESS_DENIED;
    }
    int fd = h->fd;
    h->fd = -1;
    if (host->close(fd) != 0 || host->rename(h->temp_path, h->target_path, 0) != 0) {
        DosError rc =
            errno == EISDIR ? DOS_ACCESS_DENIED : dos_error_from_errno(errno, DOS_PATH_NOT_FOUND);
        remove_temp(h);
        return rc;
    }
    h->temp = false;
    // The rename is made durable by flushing the folder.  The new contents
    // are in place whatever this gives, so it is not a failure of the write.
    int dir = host->open(h->dir_path, O_RDONLY | O_DIRECTORY, 0);
    if (dir >= 0) {
        host->fsync(dir);
        host->close(dir);
    }
    dos_handle_free(h);
    return DOS_OK;
}

void dos_discard_temp(uint16_t handle) {
    DosHandle* h = dos_handle(handle);
    if (h && h->temp) remove_temp(h);
}

// Runs as the process ends, also from a signal handler: only unlink calls
// on host paths remembered when the files were made.
void dos_finish() {
    DosHandle* table = dos_handle_table();
    for (int i = DOS_FIRST_HANDLE; i < DOS_HANDLE_COUNT; i++)
        if (table[i].kind != HANDLE_FREE && table[i].temp) {
            table[i].temp = false;
            host->unlink(table[i].temp_path);
        }
}

void dos_close_all() {
    DosHandle* table = dos_handle_table();
    for (int i = DOS_FIRST_HANDLE; i < DOS_HANDLE_COUNT; i++) {
        if (table[i].kind == HANDLE_FREE) continue;
        if (table[i].temp)
            dos_discard_temp(uint16_t(i));
        else
            (void)dos_close(uint16_t(i));
    }
}
