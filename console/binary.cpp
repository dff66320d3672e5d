/*
 * Assembles words byte by byte, so the host's byte order and the buffer's alignment do not matter,
 * and keeps the latest transfer failure as text for callers that see only false.
 */
#include "console/binary.h"
#include <cerrno>
#include <cstring>
#include "platform/dos/dos.h"

uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t get32(const uint8_t* p) {
    // Each byte is widened before its shift: 0x80 << 24 would not fit a signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put16(uint8_t* p, uint16_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

// Success leaves this untouched, so it means something only straight after a false return.
static const char* exact_reason = "";

bool read_exact(uint16_t handle, void* buffer, unsigned count) {
    unsigned done = 0;
    DosError rc = dos_read(handle, buffer, count, &done);
    if (rc == DOS_OK && done == count) return true;
    exact_reason = rc != DOS_OK ? dos_failure_text(rc) : "the file ends too soon";
    return false;
}

bool write_exact(uint16_t handle, const void* buffer, unsigned count) {
    unsigned done = 0;
    DosError rc = dos_write(handle, buffer, count, &done);
    if (rc == DOS_OK && done == count) return true;
    exact_reason = rc != DOS_OK ? dos_failure_text(rc) : std::strerror(ENOSPC);
    return false;
}

const char* exact_failure_reason() {
    return exact_reason;
}
