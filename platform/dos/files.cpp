// Handles and the file operations: open, create, read, write (binary and
// text), seek, close, delete, rename, make directory.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include "internal.h"
#include "platform/host/host.h"

// Carries out the file operations on a fixed table of handles that callers address by 16-bit
// number. A path on an image is handed to the image code; other paths are resolved into a
// DosTarget, which a static helper checks before a slot is taken and the host is asked for a
// descriptor. Reads, writes, seeks and closes look the number up again and branch on the kind and
// mode stored in the slot. Binary files keep their offset in the slot, while text files use the
// host's own offset, which may run ahead of what the caller has consumed. The table is shared
// without any locking, and errno must survive from a failed host call until it is translated.
static DosHandle handles[DOS_HANDLE_COUNT];

DosHandle* dos_handle_table() {
    return handles;
}

// Turns a caller's number into a slot, with null for a number below DOS_FIRST_HANDLE, past the
// table or on a free slot. The operations here answer null with DOS_INVALID_HANDLE, so the pointer
// they go on with has a kind other than HANDLE_FREE.
DosHandle* dos_handle(uint16_t handle) {
    if (handle < DOS_FIRST_HANDLE || handle >= DOS_HANDLE_COUNT) return nullptr;
    DosHandle* h = &handles[handle];
    return h->kind == HANDLE_FREE ? nullptr : h;
}

// Returns the lowest free slot with its fields reset, but leaves kind at HANDLE_FREE. The slot is
// claimed only when the caller sets kind, so a failed open has nothing to release, while two calls
// without setting kind in between return the same slot. The number in *handle is written even if
// the open fails afterwards.
DosHandle* dos_handle_alloc(uint16_t* handle) {
    for (int i = DOS_FIRST_HANDLE; i < DOS_HANDLE_COUNT; i++)
        if (handles[i].kind == HANDLE_FREE) {
            DosHandle* h = &handles[i];
            h->fd = -1;
            h->mode = 0;
            h->positioned = false;
            h->position = 0;
            h->child = 0;
            h->time_pending = false;
            h->ahead = 0;
            h->has_peek = false;
            h->text_eof = false;
            h->temp = false;
            h->unstarted = 0;
            h->dir = -1;
            h->temp_name[0] = h->target_name[0] = 0;
            h->target_new = false;
            h->exec_bits = 0;
            h->source_mode = 07777;
            h->temp_dev = 0;
            h->temp_ino = 0;
            h->access_given = false;
            h->access_bits = 0;
            h->target_fd = -1;
            h->locked = false;
            h->archive_pending = false;
            *handle = uint16_t(i);
            return h;
        }
    return nullptr;
}

// Notes which file the handle's lock is on, by device and inode. The callers here pass the stat
// taken before the open; that is valid because dos_open_guarded rejects a descriptor whose device
// or inode differs from it.
void dos_handle_locked(DosHandle* h, const struct stat& st) {
    h->locked = true;
    h->lock_dev = st.st_dev;
    h->lock_ino = st.st_ino;
}

// Releases the slot only and closes nothing, so descriptors have to be closed first, as dos_close
// does. Fields not cleared here keep old values until dos_handle_alloc resets them.
void dos_handle_free(DosHandle* h) {
    h->locked = false;
    h->temp = false;
    h->dir = -1;
    h->kind = HANDLE_FREE;
    h->fd = -1;
}

int dos_open_flags(unsigned mode) {
    switch (mode & DOS_ACCESS_MASK) {
        case DOS_WRITE: return O_WRONLY;
        case DOS_READWRITE: return O_RDWR;
        default: return O_RDONLY;
    }
}

// True for write and for read-write, so a read-write mode satisfies both this and reading().
static bool writing(unsigned mode) {
    return (mode & DOS_ACCESS_MASK) != DOS_READ;
}
static bool reading(unsigned mode) {
    return (mode & DOS_ACCESS_MASK) != DOS_WRITE;
}
// Looks only at the owner's write bit: mode 0464 counts as read-only, mode 0600 does not, whoever
// is asking.
static bool read_only(const struct stat& st) {
    return !(st.st_mode & S_IWUSR);
}

// Puts an open descriptor into a free handle (one was taken for it).
static DosError take(DosHandle* h, int fd, unsigned mode, DosError not_found) {
    // errno must still be the one of the failed open, so callers make no host call between that
    // failure and this line, or restore errno first. The slot is left free in this case.
    if (fd < 0) return dos_error_from_errno(errno, not_found);
    h->kind = HANDLE_FILE;
    h->fd = fd;
    h->mode = mode;
    // Only regular files are opened here, never for appending: pread and
    // pwrite work at the handle's own position (text mode reads ahead).
    h->positioned = !(mode & DOS_TEXT);
    return DOS_OK;
}

// Makes a file that must not exist yet. O_EXCL lets the open fail if the name has appeared since
// the path was resolved, so an existing file is never taken over here.
static DosError create_new(const DosTarget& t, int flags, mode_t perms, unsigned mode,
                           uint16_t* handle) {
    if (!dos_valid_name(t.name)) return DOS_PATH_NOT_FOUND;
    // The slot is found before the host is touched, so a full table does not leave an empty new
    // file behind.
    DosHandle* h = dos_handle_alloc(handle);
    if (!h) return DOS_TOO_MANY_FILES;
    int fd = host->open(dos_dir_fd(t), t.host.c_str(),
                        flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, perms);
    if (fd >= 0) dos_mark_archive(fd, true, dos_dir_fd(t), ".");
    return take(h, fd, mode, DOS_PATH_NOT_FOUND);
}

static DosError open_target(DosTarget* t, unsigned mode, uint16_t* handle) {
    if (t->device != DEVICE_NONE) return dos_device_open(t->device, mode, handle);
    if (t->directory_ref) return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_NOT_REGULAR);
    int flags = dos_open_flags(mode);
    if (!t->exists) {
        if (!(mode & DOS_OPEN_CREATE)) return DOS_FILE_NOT_FOUND;
        // Only a creation has reached this point, so the check applies whatever access the mode
        // asks for.
        if (DosError rc = dos_foreign_write(*t)) return rc;
        return create_new(*t, flags, 0666, mode, handle);
    }
    int dir = dos_dir_fd(*t);
    const std::string* name = &t->host;
    const struct stat* st = &t->st;
    if (S_ISLNK(st->st_mode)) {
        // Read through a link that stays inside the drive; never written.
        if (writing(mode)) return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_LINK);
        if (t->link == LINK_NOWHERE) return DOS_FILE_NOT_FOUND;
        if (t->link == LINK_DENIED) return DOS_ACCESS_DENIED;
        if (t->link != LINK_INSIDE) return dos_refuse(DOS_PATH_NOT_FOUND, DOS_REASON_OUTSIDE);
        // From here dir, name and st all describe the file at the link's end, so the type and hard
        // link checks below judge that file and not the link. The three must change together,
        // since the guarded open compares what it opens with st.
        dir = t->link_chain.top();
        name = &t->link_host;
        st = &t->link_st;
    }
    if (!S_ISREG(st->st_mode)) return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_NOT_REGULAR);
    if (writing(mode) && read_only(*st))
        return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_READ_ONLY_MODE);
    if (writing(mode))
        if (DosError rc = dos_foreign_write(*t)) return rc;
    // A link count of 1 means no second name exists, which spares the folder checks for ordinary
    // files.
    if (st->st_nlink > 1 && dos_planted_link(*t, dir))
        return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_HARD_LINKS);
    DosHandle* h = dos_handle_alloc(handle);
    if (!h) return DOS_TOO_MANY_FILES;
    DosError rc;
    // The checks above used an earlier look at the name. This call opens it and refuses a
    // descriptor that is not the same device and inode, so their results hold for fd too.
    int fd = dos_open_guarded(dir, *name, *st, flags, writing(mode), &rc);
    if (fd < 0) return rc;
    rc = take(h, fd, mode, DOS_FILE_NOT_FOUND);
    // The archive mark waits for the first dos_write with a nonzero count; a file opened for
    // writing but never written is not marked through this flag. rc is DOS_OK here because fd is
    // valid.
    h->archive_pending = writing(mode);
    dos_handle_locked(h, *st);
    return rc;
}

DosError dos_open(const char* path, unsigned mode, uint16_t* handle) {
    if ((mode & DOS_ACCESS_MASK) == DOS_ACCESS_MASK) return DOS_ACCESS_DENIED;
    if (dos_on_image(path)) return dos_image_open(path, mode, handle);
    DosTarget t;
    // The first call succeeds only when path is, as text, the entry the latest search returned
    // last, and it uses that record up. Opening the same path again without a new search goes
    // through dos_resolve.
    DosError rc = dos_resolve_found(path, &t) ? DOS_OK : dos_resolve(path, &t, 0);
    if (rc == DOS_OK) rc = open_target(&t, mode, handle);
    return rc;
}

// Refused for a link, a folder, anything but a regular file and a
// read-only file.
static DosError create_target(const DosTarget& t, uint8_t attr, unsigned mode, uint16_t* handle) {
    if (t.device != DEVICE_NONE) return dos_device_open(t.device, mode, handle);
    if (t.directory_ref) return DOS_ACCESS_DENIED;
    int flags = dos_open_flags(mode);
    // Placed before the test for existence, so it covers both making a new file and emptying an
    // old one.
    if (DosError rc = dos_foreign_write(t)) return rc;
    if (!t.exists)
        return create_new(t, flags, (attr & DOS_ATTR_READONLY) ? 0444 : 0666, mode, handle);
    const struct stat& st = t.st;
    if (S_ISLNK(st.st_mode)) return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_LINK);
    if (!S_ISREG(st.st_mode)) return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_NOT_REGULAR);
    if (read_only(st)) return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_READ_ONLY_MODE);
    if (st.st_nlink > 1 && dos_planted_link(t, dos_dir_fd(t)))
        return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_HARD_LINKS);
    // Taken before the file is opened and truncated: with a full table the old contents stay as
    // they are.
    DosHandle* h = dos_handle_alloc(handle);
    if (!h) return DOS_TOO_MANY_FILES;
    DosError rc;
    int fd = dos_open_guarded(dos_dir_fd(t), t.host, st, flags, true, &rc);
    if (fd < 0) return rc;
    // Truncated only once it is known to be the file looked at, and locked.
    if (host->ftruncate(fd, 0) != 0) {
        // close may overwrite errno, so the truncation error is kept across it. Setting fd to -1
        // then makes take() translate that error and leave the slot free.
        int err = errno;
        host->close(fd);
        errno = err;
        fd = -1;
    }
    if (fd >= 0) dos_mark_archive(fd, false, -1, nullptr);
    rc = take(h, fd, mode, DOS_FILE_NOT_FOUND);
    if (rc == DOS_OK) dos_handle_locked(h, st);
    // The mask removes every write bit and keeps the read and execute bits: 0644 becomes 0444 and
    // 0755 becomes 0555. The handle keeps its write access, because the host checks permissions
    // when a file is opened.
    if (rc == DOS_OK && (attr & DOS_ATTR_READONLY)) host->fchmod(fd, st.st_mode & 0555);
    return rc;
}

// Opens the file of t (open_target, or create_target) with the
// ids of its folder's owner, as dos_open_source and dos_create_output do.
static DosError open_as_owner(DosTarget* t, bool create, unsigned mode, uint16_t* handle) {
    bool taken = false;
    // A device has no folder whose owner could be taken, so it is opened with the current ids.
    if (t->device == DEVICE_NONE) {
        // The folder the file is in: for a link, that of the link's end.
        int dir =
            S_ISLNK(t->st.st_mode) && t->link == LINK_INSIDE ? t->link_chain.top() : dos_dir_fd(*t);
        struct stat folder;
        if (host->fstat(dir, &folder) != 0) return dos_error_from_errno(errno, DOS_PATH_NOT_FOUND);
        if (DosError rc = dos_owner_take(folder, &taken)) return rc;
    }
    DosError rc = create ? create_target(*t, 0, mode, handle) : open_target(t, mode, handle);
    // Runs whether the open succeeded or failed. No return may be added between dos_owner_take and
    // this line, or the process would go on with the folder owner's ids.
    if (taken) dos_owner_give_back();
    return rc;
}

DosError dos_open_source(const char* path, uint16_t* handle) {
    if (dos_on_image(path)) return dos_image_open(path, DOS_READ, handle);
    DosTarget t;
    DosError rc = dos_resolve(path, &t, 0);
    return rc != DOS_OK ? rc : open_as_owner(&t, false, DOS_READ, handle);
}

DosError dos_create_output(const char* path, unsigned mode, uint16_t* handle) {
    // Any access other than read-write becomes write-only, while the remaining mode bits, such as
    // DOS_TEXT, are kept.
    if ((mode & DOS_ACCESS_MASK) != DOS_READWRITE) mode = (mode & ~DOS_ACCESS_MASK) | DOS_WRITE;
    if (dos_on_image(path)) return dos_image_refuse(path, 0, mode, handle);
    DosTarget t;
    DosError rc = dos_resolve(path, &t, 0);
    return rc != DOS_OK ? rc : open_as_owner(&t, true, mode, handle);
}

DosError dos_create(const char* path, uint8_t attr, unsigned mode, uint16_t* handle) {
    // A plain DOS_READ therefore ends up write-only, and dos_read refuses the handle that results.
    if ((mode & DOS_ACCESS_MASK) != DOS_READWRITE) mode = (mode & ~DOS_ACCESS_MASK) | DOS_WRITE;
    if (dos_on_image(path)) return dos_image_refuse(path, 0, mode, handle);
    DosTarget t;
    DosError rc = dos_resolve(path, &t, 0);
    if (rc == DOS_OK) rc = create_target(t, attr, mode, handle);
    return rc;
}

// Repeats short writes until everything is out, and returns how many bytes the host took. With
// count 10, a write of 4 followed by a failure returns 4. A result of zero also stops the loop,
// which would otherwise spin without progress.
size_t dos_write_all(int fd, const void* buffer, size_t count) {
    const char* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = host->write(fd, p + done, count - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

static size_t write_all_at(int fd, const void* buffer, size_t count, off_t offset) {
    const char* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        // The offset moves on with done, so after a short write the next piece lands directly
        // behind the last. pwrite leaves the descriptor's own offset alone, so the caller has to
        // advance the handle's position.
        ssize_t n = host->pwrite(fd, p + done, count - done, offset + off_t(done));
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

// Gives back to the host the bytes a text read took ahead, before a write
// or a seek.
static int drop_ahead(DosHandle* h) {
    // Zero means the host offset already equals the caller's position, so no host call is needed.
    // Otherwise, with ahead at 5, the host is moved back 5 bytes and the write goes where the
    // caller believes it is.
    if (h->ahead == 0) return 0;
    off_t back = -off_t(h->ahead);
    h->ahead = 0;
    h->has_peek = false;
    h->text_eof = false;
    return host->lseek(h->fd, back, SEEK_CUR) < 0 ? -1 : 0;
}

// Text read: CR LF becomes LF, a Ctrl-Z ends the file.  The output is never
// longer than the bytes taken from the host, so they are read straight
// into the caller's buffer and translated in place.
static DosError read_text(DosHandle* h, unsigned char* out, unsigned count, unsigned* done) {
    unsigned produced = 0;
    while (produced < count && !h->text_eof) {
        unsigned char* raw = out + produced;
        unsigned want = count - produced, got = 0;
        if (h->has_peek) {
            // The byte kept back last time goes in front of the new data and through the same
            // loop, because it may itself be a CR or a Ctrl-Z.
            raw[got++] = h->peek;
            h->has_peek = false;
            h->ahead = 0;
        }
        if (got < want) {
            ssize_t n = host->read(h->fd, raw + got, want - got);
            if (n < 0) {
                // An error is reported only if this call has nothing to deliver. Otherwise the
                // bytes already gathered are returned as a success.
                if (produced == 0 && got == 0) return DOS_ACCESS_DENIED;
                if (got == 0) break;
            } else {
                got += unsigned(n);
            }
        }
        if (got == 0) break;
        // Fewer bytes than asked for means the end of the file or an error, so the call ends after
        // translating them. A full read may still leave room, since each CR LF shrinks to one
        // byte, and then the outer loop reads again.
        bool short_read = got < want;
        unsigned i = 0;
        for (; i < got; i++) {
            unsigned char c = raw[i];
            if (c == 0x1A) {
                h->text_eof = true;
                // Counts the Ctrl-Z itself as unread. For the bytes a, CR, LF, b, Ctrl-Z read with
                // a count of 4, the first pass yields 3 bytes and the second meets the Ctrl-Z at
                // index 0 of 1, so ahead is 1 and the caller's position is 4, right on the Ctrl-Z.
                h->ahead = got - i;
                break;
            }
            if (c == '\r') {
                unsigned char next;
                bool have_next = false;
                if (i + 1 < got) {
                    next = raw[i + 1];
                    have_next = true;
                } else if (host->read(h->fd, &next, 1) == 1) {
                    have_next = true;
                    if (next != '\n') {
                        // The CR was the last byte in the buffer and the one behind it is no LF.
                        // That byte cannot be stored now without risking an overrun, so it waits
                        // in peek and counts as one byte ahead of the caller.
                        h->has_peek = true;
                        h->peek = next;
                        h->ahead = 1;
                    }
                }
                if (have_next && next == '\n') {
                    out[produced++] = '\n';
                    // Skips the LF only when it lies in the buffer. One fetched by the extra read
                    // was never stored, so there is nothing to skip.
                    if (i + 1 < got) i++;
                    continue;
                }
            }
            // A CR that is not followed by LF, or that is the file's last byte, passes through
            // unchanged.
            out[produced++] = c;
        }
        if (short_read) break;
    }
    *done = produced;
    return DOS_OK;
}

DosError dos_read(uint16_t handle, void* buffer, unsigned count, unsigned* done) {
    *done = 0;
    DosHandle* h = dos_handle(handle);
    if (!h) return DOS_INVALID_HANDLE;
    if (!reading(h->mode)) return DOS_ACCESS_DENIED;
    if (h->kind == HANDLE_IMAGE) return dos_image_read(h, buffer, count, done);
    // A handle that is neither image nor file gives success with zero bytes, which a caller sees
    // as the end of the file.
    if (h->kind != HANDLE_FILE || count == 0) return DOS_OK;
    if (h->mode & DOS_TEXT) return read_text(h, static_cast<unsigned char*>(buffer), count, done);
    unsigned char* p = static_cast<unsigned char*>(buffer);
    unsigned total = 0;
    while (total < count) {
        ssize_t n = h->positioned
                        ? host->pread(h->fd, p + total, count - total, h->position + off_t(total))
                        : host->read(h->fd, p + total, count - total);
        // A failure after some bytes were read returns those with DOS_OK.
        if (n < 0) {
            if (total == 0) return DOS_ACCESS_DENIED;
            break;
        }
        if (n == 0) break;
        total += unsigned(n);
    }
    if (h->positioned) h->position += off_t(total);
    *done = total;
    return DOS_OK;
}

// Text write: LF goes out as CR LF.  done counts the caller's bytes whose
// whole translation reached the host.
static unsigned write_text(int fd, const unsigned char* in, unsigned count) {
    unsigned char out[8192];
    unsigned consumed = 0;
    while (consumed < count) {
        size_t length = 0;
        unsigned taken = 0;
        // Stops while two bytes are still free, because a newline needs both. At length 8191 the
        // test gives 8193 and the piece is sent with one byte unused.
        while (consumed + taken < count && length + 2 <= sizeof out) {
            unsigned char c = in[consumed + taken++];
            if (c == '\n') out[length++] = '\r';
            out[length++] = c;
        }
        size_t written = dos_write_all(fd, out, length);
        if (written < length) {
            // Converts host bytes back into caller bytes after a short write. For a, LF, b the
            // output is a, CR, LF, b; if 2 bytes were written, a reaches 1 and counts, the newline
            // reaches 3 and does not, so the result adds 1.
            size_t reached = 0;
            for (unsigned i = 0; i < taken; i++) {
                reached += in[consumed + i] == '\n' ? 2 : 1;
                if (reached > written) break;
                consumed++;
            }
            return consumed;
        }
        consumed += taken;
    }
    return consumed;
}

DosError dos_write(uint16_t handle, const void* buffer, unsigned count, unsigned* done) {
    *done = 0;
    DosHandle* h = dos_handle(handle);
    if (!h) return DOS_INVALID_HANDLE;
    if (!writing(h->mode)) return DOS_ACCESS_DENIED;
    if (h->kind == HANDLE_NUL) {
        *done = count;
        return DOS_OK;
    }
    // Returns before the pending time, the archive mark and the read-ahead are touched, so an
    // empty write changes nothing.
    if (count == 0) return DOS_OK;
    if (h->kind == HANDLE_FILE) {
        // If the host cannot step back, nothing is written and the caller gets DOS_OK with a count
        // of 0. Host write failures are reported the same way, by a count below the one asked for.
        if (drop_ahead(h) != 0) return DOS_OK;
        // A write after a set time: the file gets the time of its change.
        h->time_pending = false;
        if (h->archive_pending) {
            h->archive_pending = false;
            dos_mark_archive(h->fd, false, -1, nullptr);
        }
    }
    const unsigned char* p = static_cast<const unsigned char*>(buffer);
    if (h->positioned) {
        *done = unsigned(write_all_at(h->fd, p, count, h->position));
        // Moves by what really reached the host, so after a short write the next one continues
        // right behind the last byte stored.
        h->position += off_t(*done);
        if (h->temp) dos_temp_written(h, *done);
    } else {
        *done = (h->mode & DOS_TEXT) ? write_text(h->fd, p, count)
                                     : unsigned(dos_write_all(h->fd, p, count));
    }
    return DOS_OK;
}

DosError dos_seek(uint16_t handle, int32_t offset, int origin, uint32_t* position) {
    DosHandle* h = dos_handle(handle);
    if (!h) return DOS_INVALID_HANDLE;
    if (origin != DOS_SEEK_SET && origin != DOS_SEEK_CUR && origin != DOS_SEEK_END)
        return DOS_ACCESS_DENIED;
    if (h->kind == HANDLE_IMAGE) return dos_image_seek(h, offset, origin, position);
    // The remaining kinds have no position: each valid seek succeeds and reports 0.
    if (h->kind != HANDLE_FILE) {
        if (position) *position = 0;
        return DOS_OK;
    }
    if (h->positioned) {
        // Only the position moves, checked as lseek would check it.
        off_t base = h->position;
        if (origin == DOS_SEEK_SET) base = 0;
        if (origin == DOS_SEEK_END) {
            struct stat st;
            if (host->fstat(h->fd, &st) != 0) return DOS_ACCESS_DENIED;
            base = st.st_size;
        }
        // A negative result is refused with the position unchanged, while one past the end is
        // allowed. In a file of 100 bytes, -20 from the end gives 80 and -120 is refused.
        if (base + offset < 0) return DOS_ACCESS_DENIED;
        h->position = base + offset;
        if (position) *position = uint32_t(h->position);
        return DOS_OK;
    }
    off_t off = offset;
    // The host offset is ahead bytes beyond the caller's, so a relative seek is corrected by that
    // much. With the host at 5 and ahead at 1, a seek by 0 becomes -1 and reports 4.
    if (origin == DOS_SEEK_CUR) off -= off_t(h->ahead);
    int whence = origin == DOS_SEEK_SET ? SEEK_SET : origin == DOS_SEEK_CUR ? SEEK_CUR : SEEK_END;
    off_t r = host->lseek(h->fd, off, whence);
    if (r < 0) return DOS_ACCESS_DENIED;
    // Cleared only after lseek succeeded, so a refused seek leaves the kept byte and the Ctrl-Z
    // state valid for the next read.
    h->ahead = 0;
    h->has_peek = false;
    h->text_eof = false;
    if (position) *position = uint32_t(r);
    return DOS_OK;
}

DosError dos_close(uint16_t handle) {
    DosHandle* h = dos_handle(handle);
    if (!h) return DOS_INVALID_HANDLE;
    // Such a handle never reaches the time and close steps below.
    if (h->temp) {
        dos_discard_temp(handle);
        return DOS_OK;
    }
    if (h->kind == HANDLE_IMAGE) {
        dos_image_close(h);
        return DOS_OK;
    }
    if (h->kind != HANDLE_FILE) return dos_device_close(h);
    // Has to come before the close, while the handle still holds its open descriptor.
    dos_apply_time(h);
    DosError rc = host->close(h->fd) == 0 ? DOS_OK : DOS_ACCESS_DENIED;
    if (h->dir >= 0) host->close(h->dir);             // a finished all-at-once write's folder
    if (h->target_fd >= 0) host->close(h->target_fd); // ... ended by dos_finish
    // The slot is freed even when the host's close reported an error, so the number is invalid
    // afterwards in either case.
    dos_handle_free(h);
    return rc;
}

// A link itself may go (that touches nothing it leads to), unless it
// leads to a folder or a read-only file of the drive, or nowhere.
static DosError delete_target(const DosTarget& t) {
    if (t.device != DEVICE_NONE || t.directory_ref) return DOS_ACCESS_DENIED;
    if (!t.exists) return DOS_FILE_NOT_FOUND;
    if (DosError rc = dos_foreign_write(t)) return rc;
    const struct stat* st = &t.st;
    if (S_ISLNK(st->st_mode)) {
        if (t.link == LINK_NOWHERE) return DOS_FILE_NOT_FOUND;
        // From here st is what the type and read-only checks judge, while t.st stays the entry
        // itself. A link to elsewhere than inside the drive leaves st on the link, which passes
        // both checks, and only the link is removed.
        if (t.link == LINK_INSIDE) st = &t.link_st;
    }
    if (!S_ISLNK(st->st_mode) && !S_ISREG(st->st_mode))
        return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_NOT_REGULAR);
    if (!S_ISLNK(st->st_mode) && read_only(*st))
        return dos_refuse(DOS_ACCESS_DENIED, DOS_REASON_READ_ONLY_MODE);
    // The file itself is opened for writing and locked for the deletion: a
    // file read-only by its DOS attributes or locked by another process
    // stays.
    int fd = -1;
    if (!S_ISLNK(t.st.st_mode)) {
        DosError rc;
        // dos_open_regular adds O_NONBLOCK in any case and clears it again unless the caller asked
        // for it; asking here saves that step on a descriptor that is never written.
        fd = dos_open_guarded(dos_dir_fd(t), t.host, t.st, O_WRONLY | O_NONBLOCK, true, &rc);
        if (fd < 0) return rc;
    }
    DosError rc = DOS_OK;
    if (host->unlink(dos_dir_fd(t), t.host.c_str(), 0) != 0)
        rc = dos_error_from_errno(errno, DOS_FILE_NOT_FOUND);
    // Closed only after the unlink, so the lock taken by the guarded open is held while the name
    // is removed.
    if (fd >= 0) host->close(fd);
    return rc;
}

DosError dos_delete(const char* path) {
    if (dos_on_image(path)) return dos_image_refuse(path, REFUSE_EXISTING, 0, nullptr);
    DosTarget t;
    DosError rc = dos_resolve(path, &t, 0);
    if (rc == DOS_OK) rc = delete_target(t);
    return rc;
}

DosError dos_delete_entry(const FindBlock* block) {
    if (dos_image_search(block)) return DOS_ACCESS_DENIED; // a disk never written
    DosFound* f = dos_found_of(block);
    if (!f) return DOS_FILE_NOT_FOUND;
    DosError rc;
    // True means the record settled the matter, with success or refusal in rc; false sends the
    // deletion on to the path.
    if (dos_delete_found(f, &rc)) return rc;
    // No regular file of the record's, or its name gone since: the entry's
    // path decides, as any other path.
    std::string path = f->folder + f->name;
    return dos_delete(path.c_str());
}

DosError dos_file_stamp(const char* path, DosFileStamp* stamp) {
    if (dos_on_image(path)) return DOS_ACCESS_DENIED; // no host times there
    DosTarget t;
    DosError rc = dos_resolve_found(path, &t) ? DOS_OK : dos_resolve(path, &t, 0);
    if (rc == DOS_OK && (t.device != DEVICE_NONE || t.directory_ref)) rc = DOS_ACCESS_DENIED;
    if (rc == DOS_OK && !t.exists) rc = DOS_FILE_NOT_FOUND;
    if (rc == DOS_OK) {
        const struct stat& st = t.st;
        // The stamp takes the later of the two times, comparing seconds first and nanoseconds on a
        // tie. A changed modification time that was set back by hand still shows, because setting
        // it moves the change time.
        bool ctime_later =
            st.st_ctim.tv_sec > st.st_mtim.tv_sec ||
            (st.st_ctim.tv_sec == st.st_mtim.tv_sec && st.st_ctim.tv_nsec > st.st_mtim.tv_nsec);
        *stamp = DosFileStamp{uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
                              ctime_later ? st.st_ctim : st.st_mtim};
    }
    return rc;
}

// Renames without ever replacing an existing target: renameat2 with
// RENAME_NOREPLACE, or where the file system lacks it a hard link and an
// unlink.
int dos_rename_noreplace(int from_dir, const char* from, int to_dir, const char* to) {
    if (host->rename(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
    // These three errors say that the call or its flag is not supported here. Any other, such as
    // EEXIST, is the final answer and must not lead to the fallbacks.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
    // link fails when the target name exists, so this way cannot replace a file either. If the old
    // name then cannot be removed, the new one is taken away again, and the first error is kept
    // for the caller.
    if (host->link(from_dir, from, to_dir, to) == 0) {
        if (host->unlink(from_dir, from, 0) == 0) return 0;
        int err = errno;
        host->unlink(to_dir, to, 0);
        errno = err;
        return -1;
    }
    if (errno == EEXIST) return -1;
    // No hard links either (a directory, or such a file system): check,
    // then rename.
    struct stat st;
    // Without following links, so a link that leads nowhere still counts as an existing target.
    if (host->stat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return host->rename(from_dir, from, to_dir, to, 0);
}

// A link is never renamed.
static DosError rename_targets(const DosTarget& a, const char* to) {
    if (a.device != DEVICE_NONE || a.directory_ref) return DOS_ACCESS_DENIED;
    if (!a.exists) return DOS_FILE_NOT_FOUND;
    if (S_ISLNK(a.st.st_mode)) return DOS_ACCESS_DENIED;
    if (DosError rc = dos_foreign_write(a)) return rc;
    DosTarget b;
    DosError rc = dos_resolve(to, &b, 0);
    if (rc == DOS_OK) rc = dos_foreign_write(b);
    if (rc == DOS_OK) {
        // The drive is compared first, so a target on another drive gives DOS_NOT_SAME_DEVICE even
        // if it exists. A target that appears after this look makes dos_rename_noreplace report
        // EEXIST, which becomes the same refusal as b.exists.
        if (b.drive != a.drive)
            rc = DOS_NOT_SAME_DEVICE;
        else if (b.device != DEVICE_NONE || b.directory_ref || b.exists)
            rc = DOS_ACCESS_DENIED;
        else if (!dos_valid_name(b.name))
            rc = DOS_PATH_NOT_FOUND;
        else if (dos_rename_noreplace(dos_dir_fd(a), a.host.c_str(), dos_dir_fd(b),
                                      b.host.c_str()) != 0)
            rc = errno == EEXIST ? DOS_ACCESS_DENIED
                                 : dos_error_from_errno(errno, DOS_FILE_NOT_FOUND);
    }
    return rc;
}

DosError dos_rename(const char* from, const char* to) {
    // With just one name on an image the answer is the one for different drives; with both there,
    // the image code refuses.
    if (dos_on_image(from) || dos_on_image(to))
        return dos_on_image(from) != dos_on_image(to)
                   ? DOS_NOT_SAME_DEVICE
                   : dos_image_refuse(from, REFUSE_EXISTING, 0, nullptr);
    DosListingScope scope; // both names, one listing of a folder
    DosTarget a;
    DosError rc = dos_resolve_found(from, &a) ? DOS_OK : dos_resolve(from, &a, 0);
    if (rc == DOS_OK) rc = rename_targets(a, to);
    return rc;
}

static DosError mkdir_target(const DosTarget& t) {
    if (t.device != DEVICE_NONE || t.directory_ref || t.exists) return DOS_ACCESS_DENIED;
    if (!dos_valid_name(t.name)) return DOS_PATH_NOT_FOUND;
    if (DosError rc = dos_foreign_write(t)) return rc;
    // mkdir itself fails if the name has come into use since the path was resolved. The host's
    // umask reduces the 0777.
    if (host->mkdir(dos_dir_fd(t), t.host.c_str(), 0777) != 0)
        return dos_error_from_errno(errno, DOS_PATH_NOT_FOUND);
    return DOS_OK;
}

DosError dos_mkdir(const char* path) {
    if (dos_on_image(path)) return dos_image_refuse(path, 0, 0, nullptr);
    DosTarget t;
    DosError rc = dos_resolve(path, &t, 0);
    if (rc == DOS_OK) rc = mkdir_target(t);
    return rc;
}
