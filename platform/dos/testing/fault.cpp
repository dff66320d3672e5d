// The fault-injecting twin of the host table, for tests only.  Installed at
// the first fault_* call: a copy of the real table whose every entry counts
// its calls and fails the ones chosen by fault_set with the given errno.
#include "platform/dos/testing/fault.h"
#include <cerrno>
#include <type_traits>

namespace {

struct Fault {
    bool active;
    int skip;
    int count; // -1: every later call
    int err;
};

Fault fault_table_faults[FAULT_OP_COUNT];
long fault_table_calls[FAULT_OP_COUNT];
HostOps fault_table;

// Counts a call of op; true (with errno set) when this call is to fail.
bool fault_fails(FaultOp op) {
    fault_table_calls[op]++;
    Fault* f = &fault_table_faults[op];
    if (!f->active) return false;
    if (f->skip > 0) {
        f->skip--;
        return false;
    }
    if (f->count == 0) return false;
    if (f->count > 0) f->count--;
    errno = f->err;
    return true;
}

template <typename R>
R fault_result() {
    if constexpr (std::is_pointer_v<R>)
        return nullptr;
    else
        return R(-1);
}

// The general wrapper: a failing call does nothing and reports the error.
#define ZOL_FAULT_WRAP(NAME, name, result, params, args)              \
    result fault_##name params {                                      \
        if (fault_fails(FAULT_##NAME)) return fault_result<result>(); \
        return host_system.name args;                                 \
    }
ZOL_HOST_CALLS(ZOL_FAULT_WRAP)
#undef ZOL_FAULT_WRAP

// The calls whose failure differs: close and closedir release what they
// close all the same; posix_spawnp returns the error number; pread and
// pwrite (below).
int fault_close_releasing(int fd) {
    if (fault_fails(FAULT_CLOSE)) {
        int err = errno;
        host_system.close(fd);
        errno = err;
        return -1;
    }
    return host_system.close(fd);
}

int fault_closedir_releasing(DIR* dir) {
    if (fault_fails(FAULT_CLOSEDIR)) {
        int err = errno;
        host_system.closedir(dir);
        errno = err;
        return -1;
    }
    return host_system.closedir(dir);
}

int fault_spawnp_error(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                       const posix_spawnattr_t* attrs, char* const argv[], char* const envp[]) {
    if (fault_fails(FAULT_SPAWNP)) return errno;
    return host_system.spawnp(pid, file, actions, attrs, argv, envp);
}

// A transfer at an offset is a transfer: pread and pwrite count and fail
// as read and write too, besides under their own names.
ssize_t fault_pread_as_read(int fd, void* buffer, size_t count, off_t offset) {
    bool positioned = fault_fails(FAULT_PREAD);
    if (fault_fails(FAULT_READ) || positioned) return -1;
    return host_system.pread(fd, buffer, count, offset);
}

ssize_t fault_pwrite_as_write(int fd, const void* buffer, size_t count, off_t offset) {
    bool positioned = fault_fails(FAULT_PWRITE);
    if (fault_fails(FAULT_WRITE) || positioned) return -1;
    return host_system.pwrite(fd, buffer, count, offset);
}

void fault_install() {
    if (host == &fault_table) return;
#define ZOL_FAULT_ENTRY(NAME, name, result, params, args) fault_table.name = fault_##name;
    ZOL_HOST_CALLS(ZOL_FAULT_ENTRY)
#undef ZOL_FAULT_ENTRY
    fault_table.close = fault_close_releasing;
    fault_table.closedir = fault_closedir_releasing;
    fault_table.spawnp = fault_spawnp_error;
    fault_table.pread = fault_pread_as_read;
    fault_table.pwrite = fault_pwrite_as_write;
    host = &fault_table;
}

} // namespace

void fault_set(FaultOp op, int skip, int err, int count) {
    fault_install();
    if (op < 0 || op >= FAULT_OP_COUNT) return;
    fault_table_faults[op] = Fault{true, skip, count, err};
}

void fault_clear() {
    fault_install();
    for (int i = 0; i < FAULT_OP_COUNT; i++) {
        fault_table_faults[i] = Fault{};
        fault_table_calls[i] = 0;
    }
}

long fault_calls(FaultOp op) {
    fault_install();
    return op >= 0 && op < FAULT_OP_COUNT ? fault_table_calls[op] : 0;
}

const char* fault_op_name(FaultOp op) {
    static const char* const names[] = {
#define ZOL_FAULT_NAME(NAME, name, result, params, args) #name,
        ZOL_HOST_CALLS(ZOL_FAULT_NAME)
#undef ZOL_FAULT_NAME
    };
    return op >= 0 && op < FAULT_OP_COUNT ? names[op] : "?";
}
