#include "console/binary.h"
#include "platform/dos/dos.h"

uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put16(uint8_t* p, uint16_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

bool read_exact(uint16_t handle, void* buffer, unsigned count) {
    unsigned done = 0;
    return dos_read(handle, buffer, count, &done) == DOS_OK && done == count;
}

bool write_exact(uint16_t handle, const void* buffer, unsigned count) {
    unsigned done = 0;
    return dos_write(handle, buffer, count, &done) == DOS_OK && done == count;
}
