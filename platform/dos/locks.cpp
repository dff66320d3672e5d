// Whole-file locks that other processes see: open file description locks
// (F_OFD_SETLK), which conflict with the POSIX byte-range locks a file
// server takes on its clients' behalf.  A lock belongs to the open file and
// goes with it, and with the process at every end.
#include <cerrno>
#include <fcntl.h>
#include "internal.h"
#include "host.h"

// True when a handle of this process holds a lock of the file: its own
// open files conflict with one another too.
static bool held_here(const struct stat& st) {
    const DosHandle* table = dos_handle_table();
    for (int i = DOS_FIRST_HANDLE; i < DOS_HANDLE_COUNT; i++)
        if (table[i].kind == HANDLE_FILE && table[i].locked && table[i].lock_dev == st.st_dev &&
            table[i].lock_ino == st.st_ino)
            return true;
    return false;
}

int dos_lock(int fd, bool write, const struct stat& st) {
    if (host->lock(fd, write ? F_WRLCK : F_RDLCK) == 0) return DOS_OK;
    // EACCES: what POSIX allows in place of EAGAIN for a held lock.
    if (errno != EAGAIN && errno != EACCES) return DOS_ACCESS_DENIED;
    // Deny-none sharing among this process's own handles: the lock that
    // one of them holds guards the file for both.
    return held_here(st) ? DOS_OK : DOS_SHARING_VIOLATION;
}
