// The terminal's key decoder on any bytes, as the device feeds it: every
// decoded key is a BIOS code of the PC keyboard, every call takes at least
// one byte unless it waits for more, and it waits only while more may come.
#include <cstring>
#include "fuzz/support.h"
#include "platform/bios/bios.h"
#include "platform/bios/terminal.h"

static bool valid_key(uint16_t key) {
    uint8_t scan = key >> 8, ch = key & 0xFF;
    if (key == 0) return false;
    // A printable ASCII character on its US key.
    if (ch >= 0x20 && ch < 0x7F) return key_for_char(ch) == key;
    // A code-page-437 character without a key of its own.
    if (scan == 0) return ch >= 0x80;
    // A control character: its key with Ctrl, or Enter, Tab, Backspace, ESC.
    if (ch != 0) return ch < 0x20 && scan >= 0x01 && scan <= 0x35;
    // The keys without a character: Ctrl-@, F1-F10, Home to Del, Shift-Tab.
    return scan == 0x03 || scan == 0x0F || (scan >= 0x3B && scan <= 0x44) ||
           (scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4C && scan != 0x4E);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool utf8 = data[0] & 1;
    const uint8_t* b = data + 1;
    size_t n = size - 1;
    // The bytes come in reads of the lengths the first byte's bits suggest;
    // a partial sequence waits for the next read, the last read ends it.
    size_t chunk = (data[0] >> 1) % 16 + 1;
    size_t have = n < chunk ? n : chunk;
    size_t at = 0;
    while (at < n) {
        bool more = have < n;
        size_t used = 0;
        uint16_t key = 0;
        TermDecode d = terminal_decode_key(b + at, have - at, more, utf8, &used, &key);
        if (d == TERM_PARTIAL) {
            FUZZ_CHECK(more && used == 0);
            have = have + chunk < n ? have + chunk : n;
            continue;
        }
        FUZZ_CHECK(used >= 1 && used <= have - at);
        if (d == TERM_KEY) FUZZ_CHECK(valid_key(key));
        at += used;
        if (have < at) have = at;
    }
    return 0;
}
