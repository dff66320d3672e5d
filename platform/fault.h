// Fault injection for tests: every host call of the DOS layer goes through
// one table of operations, and this variant makes chosen calls fail.
#pragma once

enum FaultOp {
    FAULT_OPEN,
    FAULT_READ,
    FAULT_WRITE,   // a failed write moves no byte (a short count of 0)
    FAULT_SEEK,
    FAULT_CLOSE,
    FAULT_FSYNC,
    FAULT_RENAME,
    FAULT_UNLINK,
    FAULT_MKDIR,
    FAULT_OP_COUNT
};

// After skip more successful calls of op, the next count calls fail with the
// host error err (count -1: every later call).
void fault_set(FaultOp op, int skip, int err, int count = 1);
// Removes every fault; host calls behave normally again.
void fault_clear();
// How many calls of op the layer has made since the last fault_clear.
long fault_calls(FaultOp op);
