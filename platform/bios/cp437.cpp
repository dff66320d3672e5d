// Code page 437: the Unicode character of each of the 256 codes, and the
// fallbacks for a terminal whose locale is not UTF-8 (the DEC line-drawing
// set for box characters, ASCII look-alikes for the rest).
#include <cstddef>
#include <cstdint>
#include "platform/bios/terminal.h"

static const uint16_t unicode_of[256] = {
    // 0x00: code 0 shows as a blank, as in the PC's text modes.
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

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

uint32_t cp437_unicode(uint8_t ch) {
    return unicode_of[ch];
}

int cp437_from_unicode(uint32_t code) {
    if (code < 0x80) return int(code);
    for (int ch = 1; ch < 256; ch++)
        if (unicode_of[ch] == code && code != 0x20) return ch;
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
    if (utf8) {
        uint32_t u = unicode_of[ch];
        if (u < 0x80) {
            out[0] = char(u);
            return 1;
        }
        if (u < 0x800) {
            out[0] = char(0xC0 | (u >> 6));
            out[1] = char(0x80 | (u & 0x3F));
            return 2;
        }
        out[0] = char(0xE0 | (u >> 12));
        out[1] = char(0x80 | ((u >> 6) & 0x3F));
        out[2] = char(0x80 | (u & 0x3F));
        return 3;
    }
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
