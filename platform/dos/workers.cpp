// The host's side of a run side by side (--jobs): worker processes, the
// pipes between them and the run, and the unnamed files that hold the
// folders' blocks.  Through the host table like every host call of the
// layer, so that the fault sweeps fail them too.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <fcntl.h>
#include <unistd.h>
#include "platform/dos/dos.h"
#include "platform/host/host.h"

pid_t dos_fork_worker() {
    return host->fork();
}

void dos_signal_worker(pid_t pid, int sig) {
    (void)host->kill(pid, sig); // one that has ended already needs none
}

bool dos_worker_ended(pid_t pid, bool wait, int* status) {
    pid_t got = host->waitpid(pid, status, wait ? 0 : WNOHANG);
    if (got < 0) *status = DOS_WORKER_UNKNOWN; // no wait tells more
    return got != 0;
}

unsigned dos_usable_cores() {
    int n = host->cores();
    return n > 0 ? unsigned(n) : 1;
}

bool dos_worker_pipe(int fds[2]) {
    return host->pipe(fds) == 0;
}

ssize_t dos_host_read(int fd, void* data, size_t length) {
    return host->read(fd, data, length);
}

ssize_t dos_host_pread(int fd, void* data, size_t length, off_t offset) {
    return host->pread(fd, data, length, offset);
}

// A folder that no one but this user can write: a name made there cannot
// be taken over, and what is written there is this user's.
static bool only_mine(int folder) {
    struct stat st;
    return host->fstat(folder, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           !(st.st_mode & (S_IWGRP | S_IWOTH));
}

HostFolderResult dos_private_folder() {
    HostFolderResult r;
    for (const char* setting : {"TMPDIR", "XDG_RUNTIME_DIR", "HOME"}) {
        const char* path = std::getenv(setting);
        if (!path || path[0] != '/') continue;
        HostFolderResult folder = host_open_folder(path);
        if (folder.fd < 0) continue;
        if (only_mine(folder.fd)) return folder;
        host->close(folder.fd);
    }
    r.problem = "no folder of TMPDIR, XDG_RUNTIME_DIR or HOME that only this user can write";
    return r;
}

int dos_unnamed_file(int folder) {
#ifdef O_TMPFILE
    int fd = host->open(folder, ".", O_TMPFILE | O_RDWR | O_EXCL, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
#endif
    // A file system without unnamed files: a name of its own, taken away at
    // once.
    for (int attempt = 0; attempt < 8; attempt++) {
        uint32_t random = 0;
        if (host->getrandom(&random, sizeof random) != ssize_t(sizeof random)) return -1;
        char name[64];
        std::snprintf(name, sizeof name, ".zol-block.%ld.%08x", long(getpid()), unsigned(random));
        int made = host->open(folder, name, O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW, 0600);
        if (made < 0 && errno == EEXIST) continue;
        if (made < 0) return -1;
        if (host->unlink(folder, name, 0) != 0) {
            int err = errno;
            host->close(made);
            errno = err;
            return -1;
        }
        return made;
    }
    errno = EEXIST;
    return -1;
}
