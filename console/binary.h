// Little-endian words in byte buffers, as the file formats store them, and
// reads and writes on DOS handles that must move every byte asked for.
#pragma once
#include <cstdint>

uint16_t get16(const uint8_t* p);
uint32_t get32(const uint8_t* p);
void put16(uint8_t* p, uint16_t value);

// True when the call succeeded and moved exactly count bytes; a failed
// call and a short count are alike to the caller.
bool read_exact(uint16_t handle, void* buffer, unsigned count);
bool write_exact(uint16_t handle, const void* buffer, unsigned count);
// Why the last read_exact or write_exact that failed did: the DOS call's
// reason (dos_failure_text), "the file ends too soon" for a short read, the
// host's text for a full disk for a short write.
const char* exact_failure_reason();
