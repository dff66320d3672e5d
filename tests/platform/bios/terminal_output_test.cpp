// What the terminal device sends for a cell: the glyph of a code-page-437
// code and the SGR sequence of an attribute.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include "platform/bios/terminal.h"

static std::string glyph(uint8_t ch, bool utf8, bool* dec = nullptr) {
    char out[4];
    bool d = false;
    size_t n = cp437_glyph(ch, utf8, out, &d);
    if (dec) *dec = d;
    return std::string(out, n);
}

TEST(TerminalGlyphs, KnownCodesShowTheirGlyphs) {
    EXPECT_EQ(glyph(0x01, true), "\u263A"); // smiling face
    EXPECT_EQ(glyph(0x0D, true), "\u266A"); // note
    EXPECT_EQ(glyph(0x1B, true), "\u2190"); // ESC shows as an arrow
    EXPECT_EQ(glyph(0x7F, true), "\u2302"); // house
    EXPECT_EQ(glyph(0xC9, true), "\u2554"); // double top-left corner
    EXPECT_EQ(glyph(0xCD, true), "\u2550");
    EXPECT_EQ(glyph(0xB3, true), "\u2502");
    EXPECT_EQ(glyph(0x82, true), "\u00E9");
    EXPECT_EQ(glyph(0xE1, true), "\u00DF");
    EXPECT_EQ(glyph(0xFF, true), "\u00A0");
    EXPECT_EQ(glyph(0x00, true), " ");
    EXPECT_EQ(glyph('A', true), "A");
}

// No code ever sends a control byte, and the 256 glyphs are 255 distinct
// characters (codes 0 and 32 are both a blank) that decode back.
TEST(TerminalGlyphs, AllCodesAreDistinctPrintableCharacters) {
    std::set<uint32_t> seen;
    for (int ch = 0; ch < 256; ch++) {
        for (bool utf8 : {true, false}) {
            std::string g = glyph(uint8_t(ch), utf8);
            ASSERT_FALSE(g.empty());
            if (!utf8) {
                ASSERT_EQ(g.size(), 1u);
                EXPECT_TRUE(g[0] >= 0x20 && g[0] < 0x7F) << "code " << ch;
            }
        }
        uint32_t u = cp437_unicode(uint8_t(ch));
        EXPECT_TRUE(u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) << "code " << ch;
        seen.insert(u);
        if (ch > 0) {
            EXPECT_EQ(cp437_from_unicode(u), ch) << ch;
        }
        EXPECT_EQ(glyph(uint8_t(ch), true).size(), u < 0x80 ? 1u : u < 0x800 ? 2u : 3u);
    }
    EXPECT_EQ(seen.size(), 255u);
    EXPECT_EQ(cp437_from_unicode(0x20AC), -1); // euro sign
    EXPECT_EQ(cp437_from_unicode(0x4E2D), -1);
}

TEST(TerminalGlyphs, WithoutUtf8BoxesUseLineDrawingAndTheRestAscii) {
    struct Case {
        uint8_t ch;
        char shown;
        bool dec;
    };
    static const Case cases[] = {
        {0xC9, 'l', true},  {0xDA, 'l', true},  {0xBB, 'k', true},  {0xC8, 'm', true},
        {0xBC, 'j', true},  {0xCD, 'q', true},  {0xC4, 'q', true},  {0xBA, 'x', true},
        {0xC5, 'n', true},  {0xCC, 't', true},  {0xB9, 'u', true},  {0xCA, 'v', true},
        {0xCB, 'w', true},  {0xB1, 'a', true},  {0xF8, 'f', true},  {'A', 'A', false},
        {' ', ' ', false},  {0x82, 'e', false}, {0x8E, 'A', false}, {0x01, '?', false},
        {0x1B, '<', false}, {0x00, ' ', false}, {0xFF, ' ', false},
    };
    for (const Case& c : cases) {
        bool dec = false;
        EXPECT_EQ(glyph(c.ch, false, &dec), std::string(1, c.shown)) << int(c.ch);
        EXPECT_EQ(dec, c.dec) << int(c.ch);
    }
}

static std::string sgr(uint8_t attr) {
    char out[16];
    return std::string(out, terminal_sgr(attr, out));
}

TEST(TerminalColours, PcAttributesMapToAnsi) {
    EXPECT_EQ(sgr(7), "\x1b[0;37;40m");      // grey on black
    EXPECT_EQ(sgr(15), "\x1b[0;97;40m");     // bright white on black
    EXPECT_EQ(sgr(31), "\x1b[0;97;44m");     // bright white on blue
    EXPECT_EQ(sgr(0x01), "\x1b[0;34;40m");   // PC blue is ANSI 4
    EXPECT_EQ(sgr(0x04), "\x1b[0;31;40m");   // PC red is ANSI 1
    EXPECT_EQ(sgr(0x0E), "\x1b[0;93;40m");   // yellow
    EXPECT_EQ(sgr(0x4F), "\x1b[0;97;41m");   // on red
    EXPECT_EQ(sgr(0x70), "\x1b[0;30;47m");   // reverse
    EXPECT_EQ(sgr(0x8E), "\x1b[0;93;40;5m"); // blink
    EXPECT_EQ(sgr(0xFF), "\x1b[0;97;47;5m");
}
