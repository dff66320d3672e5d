// Fault injection for tests: every host call of the DOS layer goes through
// one table of operations, and this variant makes chosen calls fail.
//
// What the programs see of a failed host call:
//   FAULT_OPEN    dos_open, dos_create, dos_create_temp and the opening of a
//                 DOSDEVICE_LPTn file fail (5 for EACCES and most errors,
//                 2 or 3 for ENOENT, 4 for EMFILE); directory lookups and
//                 searches do not open files and are not affected.
//   FAULT_READ    dos_read returns 5 with done = 0 when the failure comes
//                 before any byte was moved, else DOS_OK with the bytes
//                 moved so far (a short count).  dos_create_temp with
//                 copy_existing fails with 5.
//   FAULT_WRITE   dos_write returns DOS_OK with a short count (the bytes
//                 written before the failure); ENOSPC and EFBIG alike.
//                 FAULT_READ and FAULT_WRITE fail and count the positioned
//                 transfers (pread, pwrite) too; FAULT_PREAD and FAULT_PWRITE
//                 only those.  Binary reads and writes of files move at the
//                 handle's own position; text mode and devices use read and
//                 write.
//   FAULT_SEEK    a text-mode dos_seek returns 5; binary files keep their
//                 position in the handle and seek without a host call.
//   FAULT_CLOSE   dos_close returns 5; the handle is closed all the same.
//                 dos_commit_temp fails and the target stays as it was.
//   FAULT_FSYNC   dos_commit_temp fails (5) and the target stays as it was.
//   FAULT_RENAME  dos_rename fails (5 for most errors); dos_commit_temp
//                 fails and the target stays as it was.
//   FAULT_UNLINK  dos_delete fails (5 for EACCES and most errors).
//   FAULT_MKDIR   dos_mkdir fails (5, or 3 for ENOENT).
//
// Any entry of the host table can be failed: FAULT_<NAME> for each entry of
// ZOL_HOST_CALLS, and fault_op_name gives its name for messages.
#pragma once
#include "platform/host/host.h"

enum FaultOp {
#define ZOL_FAULT_OP(NAME, name, result, params, args) FAULT_##NAME,
    ZOL_HOST_CALLS(ZOL_FAULT_OP)
#undef ZOL_FAULT_OP
        FAULT_OP_COUNT
};

// After skip more successful calls of op, the next count calls fail with the
// host error err (count -1: every later call).  The first call of any of
// these puts the twin in the place of the real table.
void fault_set(FaultOp op, int skip, int err, int count = 1);
// Removes every fault and zeroes the counts; host calls behave normally again.
void fault_clear();
// How many calls of op the layer has made since the last fault_clear.
long fault_calls(FaultOp op);
// The host call's name ("open", "readdir", ...).
const char* fault_op_name(FaultOp op);
