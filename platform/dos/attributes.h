// The DOS attributes a file server keeps in the extended attribute
// user.DOSATTRIB, as Samba writes it: the hexadecimal text of its early
// versions, or a versioned NDR record (versions 1 to 5) whose attribute
// word holds the DOS bits.  Pure byte work; no host calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

inline constexpr const char DOSATTRIB_NAME[] = "user.DOSATTRIB";
// The longest value Samba reads (4.17: 256 bytes); what it cannot read is
// no record to it, and is left alone here as undecodable.
enum : size_t { DOSATTRIB_MAX = 256 };

// The attribute word of a value; false (word untouched) when the value
// cannot be decoded or is longer than DOSATTRIB_MAX.
bool dosattrib_decode(const uint8_t* value, size_t length, uint32_t* attrib);

// The same value with bits added to its attribute word, and to what
// repeats it (the hexadecimal text, the record's "attribute valid" flag);
// every other field and any bytes behind the record are kept as they are.
// The new length, or 0 when the value cannot be decoded or out is too
// small (with DOSATTRIB_MAX bytes: when Samba could not read the result).
size_t dosattrib_add(const uint8_t* value, size_t length, uint32_t bits, uint8_t* out, size_t size);

// A record as Samba writes it for a new file: version 5, the attribute
// word and the creation time.  Its length (24), or 0 when out is too small.
size_t dosattrib_new(uint32_t attrib, const struct timespec& created, uint8_t* out, size_t size);
