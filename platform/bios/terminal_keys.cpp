// The keyboard of a terminal as BIOS key codes: control bytes, the escape
// sequences of xterm, tmux, rxvt and the Linux console, and UTF-8 text.
#include <cstddef>
#include <cstdint>
#include "platform/bios/bios.h"
#include "platform/bios/terminal.h"

enum { MAX_SEQUENCE = 64 };

static const uint16_t function_keys[10] = {
    0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400,
};

// The key of a final byte of CSI or SS3 (arrows, Home, End, F1-F4), 0 if none.
static uint16_t key_of_final(uint8_t final) {
    switch (final) {
        case 'A':
        case 'a': return KEY_UP;
        case 'B':
        case 'b': return KEY_DOWN;
        case 'C':
        case 'c': return KEY_RIGHT;
        case 'D':
        case 'd': return KEY_LEFT;
        case 'H': return KEY_HOME;
        case 'F': return KEY_END;
        case 'P': return function_keys[0];
        case 'Q': return function_keys[1];
        case 'R': return function_keys[2];
        case 'S': return function_keys[3];
        default: return 0;
    }
}

// The key of ESC [ n ~ (also rxvt's ESC [ n $, ^ and @ with modifiers).
static uint16_t key_of_number(unsigned n) {
    switch (n) {
        case 1:
        case 7: return KEY_HOME;
        case 2: return KEY_INS;
        case 3: return KEY_DEL;
        case 4:
        case 8: return KEY_END;
        case 5: return KEY_PGUP;
        case 6: return KEY_PGDN;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return function_keys[n - 11];
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return function_keys[n - 12];
        default: return 0;
    }
}

// ESC [ ... or ESC O ...: parameter bytes, intermediate bytes, a final byte.
static TermDecode decode_sequence(const uint8_t* b, size_t n, bool more_may_come, size_t* used,
                                  uint16_t* key) {
    bool ss3 = b[1] == 'O';
    size_t i = 2;
    if (!ss3 && n > 2 && b[2] == '[') {
        // Linux console F1-F5: ESC [ [ A to E.
        if (n < 4) {
            if (more_may_come) return TERM_PARTIAL;
            *used = n;
            return TERM_SKIPPED;
        }
        if (b[3] < 0x20 || b[3] >= 0x7F) {
            *used = 3; // broken off; the byte is read again
            return TERM_SKIPPED;
        }
        *used = 4;
        if (b[3] < 'A' || b[3] > 'E') return TERM_SKIPPED;
        *key = function_keys[b[3] - 'A'];
        return TERM_KEY;
    }
    unsigned number = 0;
    bool plain = true; // only digits and ';' so far
    bool first = true; // still in the first parameter
    for (; i < n; i++) {
        uint8_t c = b[i];
        if (c >= '0' && c <= '9') {
            if (first && number < 1000) number = number * 10 + (c - '0');
        } else if (c == ';') {
            first = false;
        } else if (c >= 0x30 && c <= 0x3F) {
            plain = false; // private markers < = > ?
        } else if (c == '$' && !ss3) {
            break; // rxvt: a shifted key ends in '$'
        } else if (c >= 0x20 && c <= 0x2F) {
            plain = false; // intermediate bytes
        } else {
            break;
        }
    }
    if (i == n) {
        if (more_may_come && n < MAX_SEQUENCE) return TERM_PARTIAL;
        *used = n;
        return TERM_SKIPPED;
    }
    uint8_t final = b[i];
    if (final != '$' && (final < 0x40 || final > 0x7E)) {
        // A control byte or a non-ASCII byte breaks the sequence off; it
        // is read again as a key of its own.
        *used = i;
        return TERM_SKIPPED;
    }
    *used = i + 1;
    uint16_t k = 0;
    if (plain) {
        if (final == '~' || final == '$' || final == '^' || final == '@')
            k = key_of_number(number);
        else if (final == 'Z' && !ss3)
            k = 0x0F00; // Shift-Tab
        else if (final == 'M' && ss3)
            k = KEY_ENTER; // keypad Enter in application mode
        else if (final < 'a' || i == 2)
            k = key_of_final(final); // rxvt sends a-d bare for modified arrows
    }
    if (!k) return TERM_SKIPPED;
    *key = k;
    return TERM_KEY;
}

// A UTF-8 character as its code-page-437 code with scan code 0.
static TermDecode decode_utf8(const uint8_t* b, size_t n, bool more_may_come, size_t* used,
                              uint16_t* key) {
    uint8_t lead = b[0];
    size_t len;
    uint32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        code = lead & 0x07;
    } else {
        *used = 1;
        return TERM_SKIPPED;
    }
    for (size_t i = 1; i < len; i++) {
        if (i == n) {
            if (more_may_come) return TERM_PARTIAL;
            *used = n;
            return TERM_SKIPPED;
        }
        if ((b[i] & 0xC0) != 0x80) {
            *used = i; // a broken character; the byte is read again
            return TERM_SKIPPED;
        }
        code = (code << 6) | (b[i] & 0x3F);
    }
    *used = len;
    bool overlong = (len == 3 && code < 0x800) || (len == 4 && code < 0x10000);
    int ch = overlong ? -1 : cp437_from_unicode(code);
    // The glyphs of the control codes (☺ 1, ← 27, ⌂ 127 ...) are no keys:
    // as a key code they would be Ctrl keys, ← the ESC that aborts.
    if (ch < 0x20 || ch == 0x7F) return TERM_SKIPPED;
    *key = uint16_t(ch);
    return TERM_KEY;
}

// The BIOS key of a control byte: Ctrl with the key of the same scan code.
static uint16_t key_of_control(uint8_t c) {
    switch (c) {
        case 0x08:
        case 0x7F: return KEY_BACKSPACE;
        case 0x09: return KEY_TAB;
        case 0x0A:
        case 0x0D: return KEY_ENTER;
        case 0x1B: return KEY_ESC;
        case 0x00: return 0x0300; // Ctrl-@
        case 0x1C: return uint16_t((key_for_char('\\') & 0xFF00) | c);
        case 0x1D: return uint16_t((key_for_char(']') & 0xFF00) | c);
        case 0x1E: return uint16_t((key_for_char('6') & 0xFF00) | c);
        case 0x1F: return uint16_t((key_for_char('-') & 0xFF00) | c);
        default: return uint16_t((key_for_char(uint8_t('a' + c - 1)) & 0xFF00) | c);
    }
}

TermDecode terminal_decode_key(const uint8_t* b, size_t n, bool more_may_come, bool utf8,
                               size_t* used, uint16_t* key) {
    *used = 0;
    if (n == 0) return TERM_PARTIAL;
    uint8_t c = b[0];
    if (c == 0x1B) {
        if (n == 1) {
            if (more_may_come) return TERM_PARTIAL;
            *used = 1;
            *key = KEY_ESC;
            return TERM_KEY;
        }
        if (b[1] == '[' || b[1] == 'O') return decode_sequence(b, n, more_may_come, used, key);
        if (b[1] < 0x20 || b[1] == 0x7F) {
            // ESC before another control key (ESC ESC, ESC Enter): a lone ESC.
            *used = 1;
            *key = KEY_ESC;
            return TERM_KEY;
        }
        // ESC and a character: the Alt chord of that key, which has no
        // character on the PC keyboard either.
        *used = 2;
        return TERM_SKIPPED;
    }
    if (c < 0x20 || c == 0x7F) {
        *used = 1;
        *key = key_of_control(c);
        return TERM_KEY;
    }
    if (c < 0x7F) {
        *used = 1;
        *key = key_for_char(c);
        return TERM_KEY;
    }
    if (!utf8) {
        *used = 1;
        return TERM_SKIPPED;
    }
    return decode_utf8(b, n, more_may_come, used, key);
}
