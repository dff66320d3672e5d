// The fault-injecting variant of the host operations.  It is always in
// place: it counts the calls of each FaultOp and fails the ones chosen by
// fault_set with the given host error; other operations pass through.
#include "platform/fault.h"
#include <cerrno>
#include "platform/host_ops.h"

struct Fault {
    bool active;
    // Counted down by fails as calls pass, so it holds what is left of the number given to
    // fault_set.
    int skip;
    int count;   // -1: every later call
    int err;
};

// One slot for each operation, so an operation holds a single fault at a time; static storage
// starts zeroed, with no fault active.
static Fault faults[FAULT_OP_COUNT];
static long calls[FAULT_OP_COUNT];

// Replaces the operation's earlier fault, even a half-used one, but leaves its call count alone.
// With skip 2 and count 1, the next two calls pass, the third fails with err and the fourth passes
// again. An op out of range is ignored.
void fault_set(FaultOp op, int skip, int err, int count) {
    if (op < 0 || op >= FAULT_OP_COUNT) return;
    faults[op] = Fault{true, skip, count, err};
}

// Resets the call counts too, so a count that is still needed must be read with fault_calls first.
void fault_clear() {
    for (int i = 0; i < FAULT_OP_COUNT; i++) {
        faults[i] = Fault{};
        calls[i] = 0;
    }
}

long fault_calls(FaultOp op) {
    return op >= 0 && op < FAULT_OP_COUNT ? calls[op] : 0;
}

// Counts a call of op; true (with errno set) when this call is to fail.
static bool fails(FaultOp op) {
    // Counted before any decision, so fault_calls includes failed calls and works with no fault
    // set.
    calls[op]++;
    Fault* f = &faults[op];
    if (!f->active) return false;
    if (f->skip > 0) {
        f->skip--;
        return false;
    }
    // A used-up fault stays active with count 0, and from then on its calls pass.
    if (f->count == 0) return false;
    // Only a positive count goes down; -1 stays as it is and so never runs out.
    if (f->count > 0) f->count--;
    errno = f->err;
    return true;
}

// On an injected failure the host is not called at all, so no file is created or truncated; the
// other f_ wrappers except f_close work the same way.
static int f_open(const char* path, int flags, mode_t mode) {
    return fails(FAULT_OPEN) ? -1 : host_system.open(path, flags, mode);
}
static ssize_t f_read(int fd, void* buffer, size_t count) {
    return fails(FAULT_READ) ? -1 : host_system.read(fd, buffer, count);
}
static ssize_t f_write(int fd, const void* buffer, size_t count) {
    return fails(FAULT_WRITE) ? -1 : host_system.write(fd, buffer, count);
}
static off_t f_lseek(int fd, off_t offset, int whence) {
    return fails(FAULT_SEEK) ? -1 : host_system.lseek(fd, offset, whence);
}
// A failed close still releases the descriptor, as the host's close does.
static int f_close(int fd) {
    if (fails(FAULT_CLOSE)) {
        // The real close may change errno, so the injected error is kept across it.
        int err = errno;
        host_system.close(fd);
        errno = err;
        return -1;
    }
    return host_system.close(fd);
}
static int f_fsync(int fd) {
    return fails(FAULT_FSYNC) ? -1 : host_system.fsync(fd);
}
static int f_rename(const char* from, const char* to, unsigned flags) {
    return fails(FAULT_RENAME) ? -1 : host_system.rename(from, to, flags);
}
static int f_unlink(const char* path) {
    return fails(FAULT_UNLINK) ? -1 : host_system.unlink(path);
}
static int f_mkdir(const char* path, mode_t mode) {
    return fails(FAULT_MKDIR) ? -1 : host_system.mkdir(path, mode);
}

// The operations that are never made to fail pass straight through.
static int p_link(const char* from, const char* to) { return host_system.link(from, to); }
static int p_stat(const char* path, struct stat* st) { return host_system.stat(path, st); }
static int p_lstat(const char* path, struct stat* st) { return host_system.lstat(path, st); }
static int p_fstat(int fd, struct stat* st) { return host_system.fstat(fd, st); }
static int p_fchmod(int fd, mode_t mode) { return host_system.fchmod(fd, mode); }
static int p_fchown(int fd, uid_t owner, gid_t group) {
    return host_system.fchown(fd, owner, group);
}
static int p_futimens(int fd, const struct timespec times[2]) {
    return host_system.futimens(fd, times);
}
static DIR* p_opendir(const char* path) { return host_system.opendir(path); }
static struct dirent* p_readdir(DIR* dir) { return host_system.readdir(dir); }
static int p_closedir(DIR* dir) { return host_system.closedir(dir); }
static char* p_getcwd(char* buffer, size_t size) { return host_system.getcwd(buffer, size); }
static char* p_realpath(const char* path, char* resolved) {
    return host_system.realpath(path, resolved);
}
static int p_pipe(int fds[2]) { return host_system.pipe(fds); }
// posix_spawnp reports failure by returning the error number rather than through errno; the result
// is handed on unchanged.
static int p_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                    const posix_spawnattr_t* attrs, char* const argv[], char* const envp[]) {
    return host_system.spawnp(pid, file, actions, attrs, argv, envp);
}
static pid_t p_waitpid(pid_t pid, int* status, int options) {
    return host_system.waitpid(pid, status, options);
}
static int p_access(const char* path, int mode) { return host_system.access(path, mode); }

// Filled by position, so the order must match the members of HostOps. Some neighbours share a
// signature, such as close and fsync or stat and lstat, and swapping them would still compile.
static const HostOps host_fault = {
    f_open, f_read, f_write, f_lseek, f_close, f_fsync, f_rename, f_unlink,
    f_mkdir, p_link, p_stat, p_lstat, p_fstat, p_fchmod, p_fchown, p_futimens,
    p_opendir, p_readdir, p_closedir, p_getcwd, p_realpath, p_pipe, p_spawnp,
    p_waitpid, p_access,
};

const HostOps* host = &host_fault;
