// Code page 437 on a terminal: the fallbacks for a terminal whose locale is
// not UTF-8 (the DEC line-drawing set for box characters, ASCII look-alikes
// for the rest); the characters themselves are platform/cp437's.
#include <cstddef>
#include <cstdint>
#include "platform/bios/terminal.h"

// DEC special graphics characters (shown after ESC ( 0) for the codes that
// have one; 0 for the others.
static char dec_graphic(uint8_t ch) {
    switch (ch) {
        case 0xB3:
        case 0xBA: return 'x'; // vertical
        case 0xC4:
        case 0xCD: return 'q'; // horizontal
        case 0xDA:
        case 0xC9:
        case 0xD5:
        case 0xD6: return 'l'; // top left
        case 0xBF:
        case 0xBB:
        case 0xB8:
        case 0xB7: return 'k'; // top right
        case 0xC0:
        case 0xC8:
        case 0xD4:
        case 0xD3: return 'm'; // bottom left
        case 0xD9:
        case 0xBC:
        case 0xBE:
        case 0xBD: return 'j'; // bottom right
        case 0xC3:
        case 0xCC:
        case 0xC6:
        case 0xC7: return 't'; // left tee
        case 0xB4:
        case 0xB9:
        case 0xB5:
        case 0xB6: return 'u'; // right tee
        case 0xC1:
        case 0xCA:
        case 0xCF:
        case 0xD0: return 'v'; // bottom tee
        case 0xC2:
        case 0xCB:
        case 0xD1:
        case 0xD2: return 'w'; // top tee
        case 0xC5:
        case 0xCE:
        case 0xD8:
        case 0xD7: return 'n'; // cross
        case 0xB0:
        case 0xB1:
        case 0xB2: return 'a'; // shades
        case 0xDB: return '0'; // full block
        case 0x04: return '`'; // diamond
        case 0xF8: return 'f'; // degree
        case 0xF1: return 'g'; // plus-minus
        case 0xF3: return 'y'; // less-equal
        case 0xF2: return 'z'; // greater-equal
        case 0xE3: return '{'; // pi
        case 0x9C: return '}'; // pound
        case 0x07:
        case 0xF9:
        case 0xFA: return '~'; // bullets
        default: return 0;
    }
}

// ASCII look-alikes of codes 128 to 175 (accented letters and signs).
static const char latin_lookalike[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>";

static char ascii_lookalike(uint8_t ch) {
    if (ch >= 0x20 && ch < 0x7F) return char(ch);
    if (ch >= 0x80 && ch < 0xB0) return latin_lookalike[ch - 0x80];
    switch (ch) {
        case 0x00:
        case 0xFF: return ' ';
        case 0x10:
        case 0x1A: return '>';
        case 0x11:
        case 0x1B: return '<';
        case 0x18:
        case 0x1E: return '^';
        case 0x19:
        case 0x1F: return 'v';
        case 0x12:
        case 0x17:
        case 0x1D: return '|';
        case 0x16:
        case 0xDC:
        case 0xDF:
        case 0xFE: return '#';
        case 0xDD:
        case 0xDE: return '#';
        case 0x09:
        case 0x0A: return 'o';
        case 0xF0: return '=';
        case 0xF6: return '/';
        case 0xF7: return '~';
        case 0xFD: return '2';
        case 0xE6: return 'u';
        case 0xE1: return 'B';
        default: return '?';
    }
}

int cp437_from_unicode(uint32_t code) {
    if (code < 0x80) return int(code);
    if (int ch = cp437_code(code); ch >= 0) return ch;
    // Common stand-ins typed for characters the code page has in another form.
    switch (code) {
        case 0x03B2: return 0xE1; // Greek beta for sharp s
        case 0x2211: return 0xE4; // n-ary sum for capital sigma
        case 0x03BC: return 0xE6; // Greek mu for micro sign
        case 0x2126: return 0xEA; // ohm sign for capital omega
        case 0x2208: return 0xEE; // element of for epsilon
        default: return -1;
    }
}

size_t cp437_glyph(uint8_t ch, bool utf8, char* out, bool* dec) {
    *dec = false;
    if (utf8) return cp437_utf8(ch, out);
    if (char g = dec_graphic(ch)) {
        *dec = true;
        out[0] = g;
        return 1;
    }
    out[0] = ascii_lookalike(ch);
    return 1;
}

// A DEC line-drawing stand-in, as plain ASCII.
static char ascii_of_dec(char g) {
    switch (g) {
        case 'q': return '-';
        case 'x': return '|';
        case 'a':
        case '0': return '#';
        case 'f': return 'o';
        case 'g': return '+';
        case 'y': return '<';
        case 'z': return '>';
        case '{': return 'p';
        case '}': return 'L';
        case '~': return 'o';
        case '`': return '*';
        default: return '+'; // corners, tees, crosses
    }
}

size_t cp437_ascii_glyph(uint8_t ch, char* out) {
    bool dec;
    size_t n = cp437_glyph(ch, false, out, &dec);
    if (dec) out[0] = ascii_of_dec(out[0]);
    return n;
}
