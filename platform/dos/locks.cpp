// Whole-file locks that other processes see: open file description locks
// (F_OFD_SETLK), which conflict with the POSIX byte-range locks a file
// server takes on its clients' behalf.  A lock belongs to the open file and
// goes with it, and with the process at every end.
#include <cerrno>
#include <fcntl.h>
#include "internal.h"
#include "host.h"

int dos_lock(int fd, bool write) {
    if (host->lock(fd, write ? F_WRLCK : F_RDLCK) == 0) return DOS_OK;
    // EACCES: what POSIX allows in place of EAGAIN for a held lock.
    if (errno == EAGAIN || errno == EACCES) return DOS_SHARING_VIOLATION;
    return DOS_ACCESS_DENIED;
}
