// user.DOSATTRIB values, decoded and updated as Samba reads and writes them.
//
// A value is either the bare text "0x<hex>" (early versions; a NUL at its
// end or none), or an NDR record: a NUL-terminated text (the attributes in
// hexadecimal, empty in what newer versions write), then, aligned to 2,
// the version and the union level (both 16-bit, equal), then, aligned to 4,
// the version's fields, all 4-byte aligned in NDR:
//   1  attrib, ea_size, size, alloc_size, create_time, change_time
//   2  flags, attrib, ea_size, size, alloc_size, create_time, change_time,
//      write_time, name (a text)
//   3  valid_flags, attrib, ea_size, size, alloc_size, create_time,
//      change_time
//   4  valid_flags, attrib, itime, create_time
//   5  valid_flags, attrib, create_time
// (32-bit words, 64-bit sizes and times).  Samba takes the attribute word
// whatever valid_flags says, and accepts bytes behind a record, up to a
// value of 256 bytes.
#include "attributes.h"
#include <cstdio>
#include <cstring>

namespace {

enum : uint32_t { VALID_ATTRIB = 0x01, VALID_CREATE_TIME = 0x10 };

// Where the parts of a value lie.
struct Layout {
    bool text_form;   // the bare hexadecimal text
    size_t text;      // length of the leading text, its NUL not counted
    unsigned version; // record: 1..5
    size_t flags;     // offset of valid_flags (versions 2-5)
    size_t attrib;    // offset of the attribute word
    uint32_t word;    // the attribute word
};

uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put16(uint8_t* p, unsigned v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

size_t align(size_t offset, size_t to) {
    return (offset + to - 1) / to * to;
}

int hex_digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text form, read as Samba reads it (as scanf's %x does): blanks, a
// sign, "0x", then the digits up to the first other byte.  At least one
// digit.
bool parse_text(const uint8_t* p, size_t length, uint32_t* word) {
    size_t i = 0;
    while (i < length && (p[i] == ' ' || (p[i] >= '\t' && p[i] <= '\r'))) i++;
    bool negative = false;
    if (i < length && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
    if (i + 2 < length && p[i] == '0' && (p[i + 1] | 0x20) == 'x' && hex_digit(p[i + 2]) >= 0)
        i += 2;
    uint32_t value = 0;
    size_t digits = 0;
    for (; i < length && hex_digit(p[i]) >= 0; i++, digits++)
        value = value << 4 | uint32_t(hex_digit(p[i]));
    if (digits == 0) return false;
    *word = negative ? 0u - value : value;
    return true;
}

// The bytes a version's fields need behind the attribute word (version 2:
// at least one byte of its name, which may lack its NUL).
size_t tail_size(unsigned version) {
    switch (version) {
        case 1: return 36;
        case 2: return 45;
        case 3: return 36;
        case 4: return 16;
        case 5: return 8;
        default: return 0;
    }
}

bool parse(const uint8_t* value, size_t length, Layout* l) {
    if (length == 0 || length > DOSATTRIB_MAX) return false;
    const void* nul = std::memchr(value, 0, length);
    size_t text = nul ? size_t(static_cast<const uint8_t*>(nul) - value) : length;
    l->text = text;
    // Nothing behind the text: the text form.
    if (text + 1 >= length) {
        l->text_form = true;
        return parse_text(value, text, &l->word);
    }
    l->text_form = false;
    size_t at = align(text + 1, 2);
    if (at + 4 > length) return false;
    unsigned version = value[at] | unsigned(value[at + 1]) << 8;
    unsigned level = value[at + 2] | unsigned(value[at + 3]) << 8;
    if (version != level || version < 1 || version > 5) return false;
    l->version = version;
    at = align(at + 4, 4);
    if (version >= 2) {
        l->flags = at;
        at += 4;
    }
    l->attrib = at;
    at += 4;
    size_t need = tail_size(version);
    if (at + need > length) return false;
    l->word = get32(value + l->attrib);
    return true;
}

// The leading text with the attribute word in hexadecimal, as Samba wrote
// it; its length.
size_t write_text(uint32_t word, uint8_t* out) {
    char text[16];
    int n = std::snprintf(text, sizeof text, "0x%x", unsigned(word));
    std::memcpy(out, text, size_t(n));
    return size_t(n);
}

} // namespace

bool dosattrib_decode(const uint8_t* value, size_t length, uint32_t* attrib) {
    Layout l;
    if (!parse(value, length, &l)) return false;
    *attrib = l.word;
    return true;
}

size_t dosattrib_add(const uint8_t* value, size_t length, uint32_t bits, uint8_t* out,
                     size_t size) {
    Layout l;
    if (!parse(value, length, &l)) return 0;
    uint32_t word = l.word | bits;
    if (l.text_form) {
        // The text again, with its NUL if it had one; what followed the
        // digits is not kept.
        bool nul = l.text < length;
        if (size < 11 + (nul ? 1 : 0)) return 0;
        size_t n = write_text(word, out);
        if (nul) out[n++] = 0;
        return n;
    }
    // The record again behind a new text (an empty one stays empty).  Its
    // fields are 4-byte aligned, so they move as one block.
    uint8_t head[16] = {};
    size_t text = l.text == 0 ? 0 : write_text(word, head);
    size_t at = align(text + 1, 2);
    put16(head + at, l.version);
    put16(head + at + 2, l.version);
    size_t body = align(at + 4, 4);
    size_t from = l.version >= 2 ? l.flags : l.attrib;
    size_t total = body + (length - from);
    if (total > size) return 0;
    std::memcpy(out, head, body);
    std::memcpy(out + body, value + from, length - from);
    put32(out + body + (l.attrib - from), word);
    if (l.version >= 3) put32(out + body, get32(out + body) | VALID_ATTRIB);
    return total;
}

size_t dosattrib_new(uint32_t attrib, const struct timespec& created, uint8_t* out, size_t size) {
    if (size < 24) return 0;
    std::memset(out, 0, 24);
    put16(out + 2, 5);
    put16(out + 4, 5);
    put32(out + 8, VALID_ATTRIB | VALID_CREATE_TIME);
    put32(out + 12, attrib);
    // NT time: 100 ns steps since 1601.
    uint64_t t =
        (uint64_t(created.tv_sec) + 11644473600u) * 10000000u + uint64_t(created.tv_nsec) / 100;
    put32(out + 16, uint32_t(t));
    put32(out + 20, uint32_t(t >> 32));
    return 24;
}
