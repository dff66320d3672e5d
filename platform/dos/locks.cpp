// Whole-file locks that other processes see: open file description locks
// (F_OFD_SETLK), which conflict with the POSIX byte-range locks a file
// server takes on its clients' behalf.  A lock belongs to the open file and
// goes with it, and with the process at every end.
#include <cerrno>
#include <fcntl.h>
#include "internal.h"
#include "platform/host/host.h"

// The handle of this process that holds a lock of the file, or null: its
// own open files conflict with one another too.
static const DosHandle* held_here(const struct stat& st) {
    const DosHandle* table = dos_handle_table();
    for (int i = DOS_FIRST_HANDLE; i < DOS_HANDLE_COUNT; i++)
        if (table[i].kind == HANDLE_FILE && table[i].locked && table[i].lock_dev == st.st_dev &&
            table[i].lock_ino == st.st_ino)
            return &table[i];
    return nullptr;
}

DosError dos_lock(int fd, bool write, const struct stat& st) {
    short type = write ? F_WRLCK : F_RDLCK;
    if (host->lock(fd, type) == 0) return DOS_OK;
    // EACCES: what POSIX allows in place of EAGAIN for a held lock.
    if (errno != EAGAIN && errno != EACCES) return DOS_ACCESS_DENIED;
    // Deny-none sharing among this process's own handles: the lock that
    // one of them holds guards the file for both, unless another process
    // holds one too.  Asked from that handle (its own lock is no
    // conflict), a process's POSIX lock, a file server's, is another's;
    // an open file description's lock may be one of this process's.
    const DosHandle* own = held_here(st);
    if (!own) return DOS_SHARING_VIOLATION;
    pid_t holder;
    if (host->lock_holder(own->target_fd >= 0 ? own->target_fd : own->fd, type, &holder) != 0)
        return DOS_SHARING_VIOLATION;
    return holder > 0 ? DOS_SHARING_VIOLATION : DOS_OK;
}
