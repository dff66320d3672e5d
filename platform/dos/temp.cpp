// All-at-once writes: a temporary file beside the target, hidden from
// searches by its leading point, that either replaces the target in one
// step or vanishes.  The target must be a regular file (never a link);
// the temporary file is made new, never through a link, readable by its
// owner alone until the commit gives it its permissions.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>
#include "internal.h"
#include "platform/host/host.h"

static unsigned temp_serial;

// Write-back of a temporary file's data starts in steps of this many bytes
// as they are written, so that the flush at the commit finds little left
// to write and the disk works while the copy goes on.
enum : size_t { WRITE_BACK_STEP = 1 << 20 };

// Folder flushes held back by dos_begin_commits: each folder held open,
// once.
enum : int { HELD_FOLDERS = 4 };
struct HeldFolder {
    int dir;
    dev_t device;
    ino_t inode;
};
static bool holding;
static int held_count;
static HeldFolder held[HELD_FOLDERS];

// DOS refuses a read-only target, even to root; the host refuses a target
// it would not let this user write (another user's file), which a rename
// in a writable folder would otherwise replace and take over.  A link, a
// folder or a special file is never replaced.
// Notes the reason of a refusal (dos_last_failure).
static bool denied(int dir, const char* name, const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_LINK) != DOS_OK;
    if (!S_ISREG(st.st_mode))
        return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_NOT_REGULAR) != DOS_OK;
    if (!(st.st_mode & S_IWUSR))
        return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_READ_ONLY_MODE) != DOS_OK;
    if (host->access(dir, name, W_OK) == 0 || errno == ENOENT) return false;
    dos_note_host_failure(DOS_ACCESS_DENIED, errno);
    return true;
}

static DosError copy_contents(int dir, const std::string& name, const struct stat& st, int to) {
    int fd = dos_open_regular(dir, name, st, O_RDONLY);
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

// --- leftovers ---------------------------------------------------------
//
// A temporary file is held under an open file description's lock while it
// is in use.  One that a run killed or a machine that went down left
// behind is removed the first time a run works in its folder: a file of
// this layer's form (".NAME.PID.XXXXXXXX.tmp") that the cleaner can lock,
// so that no process, on this host or another sharing the folder, still
// writes it; and one of the older form (".NAME.PID.SERIAL.tmp", never
// locked) when no process of that pid runs on this host.

enum TempForm { TEMP_NONE, TEMP_LOCKED, TEMP_OLD };

static bool all_of(const std::string& s, const char* set) {
    return !s.empty() && s.find_first_not_of(set) == std::string::npos;
}

static TempForm temp_form(const std::string& entry, pid_t* pid) {
    const std::string tail = ".tmp";
    if (entry.size() < 2 + tail.size() || entry[0] != '.' ||
        entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0)
        return TEMP_NONE;
    std::string body = entry.substr(1, entry.size() - 1 - tail.size());
    size_t last = body.rfind('.');
    if (last == std::string::npos || last == 0) return TEMP_NONE;
    size_t middle = body.rfind('.', last - 1);
    if (middle == std::string::npos || middle == 0) return TEMP_NONE;
    std::string name = body.substr(0, middle);
    std::string pid_text = body.substr(middle + 1, last - middle - 1);
    std::string serial = body.substr(last + 1);
    if (!dos_valid_name(name) || !all_of(pid_text, "0123456789") || pid_text.size() > 10)
        return TEMP_NONE;
    long long value = std::stoll(pid_text);
    if (value <= 0 || value > INT_MAX) return TEMP_NONE;
    *pid = pid_t(value);
    if (serial.size() == 8 && all_of(serial, "0123456789abcdef")) return TEMP_LOCKED;
    if (serial.size() < 8 && all_of(serial, "0123456789")) return TEMP_OLD;
    return TEMP_NONE;
}

// Removes the entry if it is a regular file that no one holds.
static void remove_leftover(int dir, const std::string& entry, TempForm form, pid_t pid) {
    if (form == TEMP_OLD && (host->process_alive(pid) == 0 || errno != ESRCH)) return;
    int fd = host->open(dir, entry.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) return;
    struct stat st;
    if (host->fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && host->lock(fd, F_WRLCK) == 0)
        host->unlink(dir, entry.c_str(), 0);
    host->close(fd);
}

// Folders cleaned in this run, by device and inode.
enum : int { TIDIED_FOLDERS = 64 };
static struct {
    dev_t device;
    ino_t inode;
} tidied[TIDIED_FOLDERS];
static int tidied_count;

bool dos_tidy_folder(int dir) {
    struct stat st;
    if (host->fstat(dir, &st) != 0) return false;
    for (int i = 0; i < tidied_count; i++)
        if (tidied[i].device == st.st_dev && tidied[i].inode == st.st_ino) return true;
    DIR* d = host->opendir(dir); // a listing of its own, dir stays as it is
    if (!d) return false;
    std::vector<std::pair<std::string, std::pair<TempForm, pid_t>>> found;
    for (;;) {
        errno = 0;
        struct dirent* e = host->readdir(d);
        if (!e) break;
        pid_t pid = 0;
        TempForm form = temp_form(e->d_name, &pid);
        if (form != TEMP_NONE) found.push_back({e->d_name, {form, pid}});
    }
    // A failed read is no end of the listing: what was found goes, and the
    // folder is tidied again the next time.
    bool whole = errno == 0;
    host->closedir(d);
    for (const auto& [entry, what] : found) remove_leftover(dir, entry, what.first, what.second);
    if (whole && tidied_count < TIDIED_FOLDERS) tidied[tidied_count++] = {st.st_dev, st.st_ino};
    return whole;
}

void dos_tidy_reset() {
    tidied_count = 0;
}

// The unpredictable part of a temporary file's name.
static unsigned random_part() {
    unsigned value;
    if (host->getrandom(&value, sizeof value) == ssize_t(sizeof value)) return value;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return unsigned(now.tv_nsec) ^ (++temp_serial << 20);
}

static void remove_temp(DosHandle* h);

static DosError create_temp(const DosTarget& t, bool copy_existing, uint16_t* handle) {
    if (t.device != DEVICE_NONE || t.directory_ref) return DOS_ACCESS_DENIED;
    if (DosError rc = dos_foreign_write(t)) return rc;
    int dir = dos_dir_fd(t);
    if (t.exists) {
        if (denied(dir, t.host.c_str(), t.st)) return DOS_ACCESS_DENIED;
        if (S_ISREG(t.st.st_mode) && t.st.st_nlink > 1 && dos_planted_link(t, dir))
            return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_HARD_LINKS);
    } else if (!dos_valid_name(t.name)) {
        return DOS_PATH_NOT_FOUND;
    }
    char name[64];
    std::snprintf(name, sizeof name, ".%s.%ld.%08x.tmp", t.name.c_str(), long(getpid()),
                  random_part());
    if (t.host.size() > NAME_MAX) return DOS_PATH_NOT_FOUND;
    // Leftovers are a folder's housekeeping: a folder that cannot be
    // listed now still takes this write, and is tidied another time.
    (void)dos_tidy_folder(dir);

    DosHandle* h = dos_handle_alloc(handle);
    if (!h) return DOS_TOO_MANY_FILES;
    // The target is held open and locked until it is replaced: its DOS
    // attributes and other processes' locks are obeyed, and its metadata
    // is copied from it.
    if (t.exists) {
        DosError rc;
        h->target_fd = dos_open_guarded(dir, t.host, t.st, O_WRONLY, true, &rc);
        if (h->target_fd < 0) {
            dos_handle_free(h);
            return rc;
        }
        dos_handle_locked(h, t.st);
    }
    h->dir = host->dup(dir);
    if (h->dir < 0) {
        int err = errno;
        if (h->target_fd >= 0) host->close(h->target_fd);
        dos_handle_free(h);
        return dos_error_from_errno(err, DOS_PATH_NOT_FOUND);
    }
    std::strcpy(h->temp_name, name);
    std::strcpy(h->target_name, t.host.c_str());
    h->target_new = !t.exists;
    h->kind = HANDLE_FILE;
    h->mode = DOS_READWRITE;
    // Remembered before it exists, so that dos_finish, also from a signal
    // handler, never misses it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    h->temp = true;
    int fd = host->open(h->dir, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        int err = errno;
        h->temp = false;
        host->close(h->dir);
        if (h->target_fd >= 0) host->close(h->target_fd);
        dos_handle_free(h);
        return dos_error_from_errno(err, DOS_PATH_NOT_FOUND);
    }
    h->fd = fd;
    // Held while in use.  A cleaner that took the file between its making
    // and the lock has unlinked it: then this write cannot be.  The
    // descriptor's look is what the commit finds under the name again.
    struct stat made;
    bool held = host->lock(fd, F_WRLCK) == 0;
    if (host->fstat(fd, &made) != 0) {
        int err = errno;
        remove_temp(h);
        return dos_error_from_errno(err, DOS_PATH_NOT_FOUND);
    }
    if (held && made.st_nlink == 0) {
        h->temp = false;
        host->close(fd);
        host->close(h->dir);
        if (h->target_fd >= 0) host->close(h->target_fd);
        dos_handle_free(h);
        return DOS_ACCESS_DENIED;
    }
    h->temp_dev = made.st_dev;
    h->temp_ino = made.st_ino;
    h->positioned = true; // from 0, also after a copy of the contents
    // The replacement keeps the target's owner.
    if (t.exists) host->fchown(fd, t.st.st_uid, t.st.st_gid);
    if (copy_existing && t.exists) {
        DosError rc = copy_contents(dir, t.host, t.st, fd);
        if (rc != DOS_OK) {
            dos_discard_temp(*handle);
            return rc;
        }
    }
    return DOS_OK;
}

DosError dos_create_temp(const char* target, bool copy_existing, uint16_t* handle) {
    if (dos_on_image(target)) return dos_image_refuse(target, 0, 0, nullptr);
    DosTarget t;
    DosError rc = dos_resolve(target, &t, 0);
    if (rc == DOS_OK) rc = create_temp(t, copy_existing, handle);
    return rc;
}

void dos_temp_written(DosHandle* h, size_t count) {
    h->unstarted += count;
    if (h->unstarted < WRITE_BACK_STEP) return;
    h->unstarted = 0;
    host->sync_file_range(h->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Flushes the folder that dir holds and closes dir: the renames in it
// become durable.  The new contents are in place whatever this gives, so
// it is not a failure of the write.
static void flush_folder(int dir) {
    int folder = host->open(dir, ".", O_RDONLY | O_DIRECTORY, 0);
    if (folder >= 0) {
        host->fsync(folder);
        host->close(folder);
    }
    host->close(dir);
}

// True when dir's flush is held back for dos_end_commits (and dir is then
// kept or closed here).
static bool hold_folder(int dir) {
    struct stat st;
    if (!holding || host->fstat(dir, &st) != 0) return false;
    for (int i = 0; i < held_count; i++)
        if (held[i].device == st.st_dev && held[i].inode == st.st_ino) {
            host->close(dir);
            return true;
        }
    if (held_count == HELD_FOLDERS) return false;
    held[held_count++] = HeldFolder{dir, st.st_dev, st.st_ino};
    return true;
}

void dos_begin_commits() {
    holding = true;
    dos_begin_listings();
}

void dos_end_commits() {
    for (int i = 0; i < held_count; i++) flush_folder(held[i].dir);
    held_count = 0;
    holding = false;
    dos_end_listings();
}

// Lets the temporary file go; its name is removed only while it holds the
// file this run made.
static void drop_temp(DosHandle* h, bool unlink_name) {
    if (!unlink_name) h->temp = false; // nor by dos_finish
    if (h->fd >= 0) host->close(h->fd);
    if (unlink_name) host->unlink(h->dir, h->temp_name, 0);
    host->close(h->dir);
    if (h->target_fd >= 0) host->close(h->target_fd);
    dos_handle_free(h);
}

static void remove_temp(DosHandle* h) {
    drop_temp(h, true);
}

// Whether name in the handle's folder is, as the host shows it without
// following, the temporary file this run made and wrote (its descriptor's
// device and inode).
enum Made { MADE, MADE_SWAPPED, MADE_UNKNOWN };
static Made still_made(const DosHandle* h, const char* name) {
    struct stat st;
    bool there = host->stat(h->dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there && errno != ENOENT) {
        dos_note_host_failure(DOS_ACCESS_DENIED, errno);
        return MADE_UNKNOWN;
    }
    if (there && S_ISREG(st.st_mode) && st.st_dev == h->temp_dev && st.st_ino == h->temp_ino)
        return MADE;
    // Someone who can write the folder put another file there (or took the
    // file away): it is never renamed, removed or written.
    (void)dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_SWAPPED);
    return MADE_SWAPPED;
}

// The same file as the one held open and locked since the start.
static bool same_file(int fd, const struct stat& st) {
    struct stat held;
    return host->fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino;
}

DosError dos_commit_temp(uint16_t handle) {
    DosHandle* h = dos_handle(handle);
    if (!h || !h->temp) return DOS_INVALID_HANDLE;
    // The target may have become read-only, a link, a folder or denied to
    // this user meanwhile.  A replaced file keeps its permissions (without
    // set-id and sticky bits); a new one gets those of a new file.
    struct stat st;
    mode_t perms = (0666 | h->exec_bits) & ~dos_umask() & h->source_mode;
    if (h->access_given) perms = h->access_bits & h->source_mode;
    if (host->stat(h->dir, h->target_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (denied(h->dir, h->target_name, st)) {
            remove_temp(h);
            return DOS_ACCESS_DENIED;
        }
        // A file another writer made meanwhile where there was none is
        // theirs: it is not replaced.
        if (h->target_fd < 0) {
            remove_temp(h);
            return DOS_ACCESS_DENIED;
        }
        perms = st.st_mode & 0777 & h->source_mode;
        // Its owner, permissions, extended attributes and DOS attributes
        // go to the new file first; a target that is no longer the file
        // locked (replaced by another meanwhile) is left to its writer.
        if (h->target_fd >= 0 && (!same_file(h->target_fd, st) ||
                                  dos_copy_metadata(h->target_fd, h->fd, st, perms) != DOS_OK)) {
            remove_temp(h);
            return DOS_ACCESS_DENIED;
        }
    } else if (errno != ENOENT) {
        // A target the host cannot tell about is no new one: its checks
        // and permissions would be passed over.
        int err = errno;
        remove_temp(h);
        return dos_error_from_errno(err, DOS_PATH_NOT_FOUND);
    } else {
        dos_mark_archive(h->fd, true, h->dir, ".");
    }
    // Left at the temporary file's 0600, a new file would be its owner's
    // alone: no commit then.
    if (h->target_fd < 0 && host->fchmod(h->fd, perms) != 0) {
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
    if (host->close(fd) != 0) {
        DosError rc = dos_error_from_errno(errno, DOS_PATH_NOT_FOUND);
        remove_temp(h);
        return rc;
    }
    // Only the file this run wrote is renamed: a name swapped meanwhile (by
    // one who can write the folder) stays where it is, and so does the
    // target.  The rename, in the held folder, never follows a link at
    // either end; what is swapped in between this look and the rename is
    // an entry its maker could have renamed onto the target herself, and
    // the look after the rename finds it and says so.
    if (Made made = still_made(h, h->temp_name); made != MADE) {
        drop_temp(h, made == MADE_UNKNOWN);
        return DOS_ACCESS_DENIED;
    }
    // A new file never replaces one that another writer made meanwhile.
    int moved = h->target_fd < 0
                    ? dos_rename_noreplace(h->dir, h->temp_name, h->dir, h->target_name)
                    : host->rename(h->dir, h->temp_name, h->dir, h->target_name, 0);
    if (moved != 0) {
        DosError rc = errno == EISDIR || errno == EEXIST
                          ? DOS_ACCESS_DENIED
                          : dos_error_from_errno(errno, DOS_PATH_NOT_FOUND);
        remove_temp(h);
        return rc;
    }
    h->temp = false;
    // Done: only another file under the name is a failure, a look the host
    // cannot give is not.
    if (still_made(h, h->target_name) == MADE_SWAPPED) {
        drop_temp(h, false);
        return DOS_ACCESS_DENIED;
    }
    if (!hold_folder(h->dir)) flush_folder(h->dir);
    h->dir = -1;
    if (h->target_fd >= 0) host->close(h->target_fd);
    dos_handle_free(h);
    return DOS_OK;
}

void dos_discard_temp(uint16_t handle) {
    DosHandle* h = dos_handle(handle);
    if (h && h->temp) remove_temp(h);
}

// Runs as the process ends, also from a signal handler: only unlinkat
// calls on folders and names remembered when the files were made.
void dos_finish() {
    host_finish_files();
    DosHandle* table = dos_handle_table();
    for (int i = DOS_FIRST_HANDLE; i < DOS_HANDLE_COUNT; i++)
        if (table[i].kind != HANDLE_FREE && table[i].temp) {
            table[i].temp = false;
            host->unlink(table[i].dir, table[i].temp_name, 0);
        }
}

void dos_close_all() {
    dos_end_folder();
    DosHandle* table = dos_handle_table();
    for (int i = DOS_FIRST_HANDLE; i < DOS_HANDLE_COUNT; i++) {
        if (table[i].kind == HANDLE_FREE) continue;
        if (table[i].temp)
            dos_discard_temp(uint16_t(i));
        else
            (void)dos_close(uint16_t(i));
    }
}
