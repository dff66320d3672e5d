// The terminal's key decoder on byte sequences.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/bios/bios.h"
#include "platform/bios/terminal.h"

// Every key of bytes, read as the device reads them: a sequence cut off at
// the end counts as all that came.
static std::vector<uint16_t> keys_of(const std::string& bytes, bool utf8 = true) {
    std::vector<uint16_t> keys;
    size_t at = 0;
    while (at < bytes.size()) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
        size_t used = 0;
        uint16_t key = 0;
        TermDecode d = terminal_decode_key(b, bytes.size() - at, true, utf8, &used, &key);
        if (d == TERM_PARTIAL)
            d = terminal_decode_key(b, bytes.size() - at, false, utf8, &used, &key);
        EXPECT_NE(d, TERM_PARTIAL);
        EXPECT_GT(used, 0u) << "no progress at byte " << at;
        if (used == 0) break;
        if (d == TERM_KEY) keys.push_back(key);
        at += used;
    }
    return keys;
}

struct KeyCase {
    const char* bytes;
    uint16_t key;
};

TEST(TerminalKeys, EveryVariantGivesItsBiosCode) {
    static const KeyCase cases[] = {
        {"\r", KEY_ENTER},
        {"\n", KEY_ENTER},
        {"\x1b", KEY_ESC},
        {"\x7f", KEY_BACKSPACE},
        {"\b", KEY_BACKSPACE},
        {"\t", KEY_TAB},
        {"\x03", KEY_CTRL_C},
        {"a", 0x1E61},
        {"A", 0x1E41},
        {"z", 0x2C7A},
        {"1", 0x0231},
        {" ", 0x3920},
        {"\\", 0x2B5C},
        {"~", 0x297E},
        {"`", 0x2960},
        {"\x01", 0x1E01},
        {"\x1a", 0x2C1A},
        // Arrows: normal and application cursor mode, with modifiers.
        {"\x1b[A", KEY_UP},
        {"\x1b[B", KEY_DOWN},
        {"\x1b[C", KEY_RIGHT},
        {"\x1b[D", KEY_LEFT},
        {"\x1bOA", KEY_UP},
        {"\x1bOB", KEY_DOWN},
        {"\x1bOC", KEY_RIGHT},
        {"\x1bOD", KEY_LEFT},
        {"\x1b[1;5C", KEY_RIGHT},
        {"\x1b[1;2A", KEY_UP},
        {"\x1b[1;3D", KEY_LEFT},
        {"\x1b[a", KEY_UP},
        {"\x1bOd", KEY_LEFT}, // rxvt's shifted and ctrl arrows
        // Home and End in all their forms.
        {"\x1bOH", KEY_HOME},
        {"\x1b[H", KEY_HOME},
        {"\x1b[1~", KEY_HOME},
        {"\x1b[7~", KEY_HOME},
        {"\x1bOF", KEY_END},
        {"\x1b[F", KEY_END},
        {"\x1b[4~", KEY_END},
        {"\x1b[8~", KEY_END},
        {"\x1b[1;5H", KEY_HOME},
        {"\x1b[1;2F", KEY_END},
        {"\x1b[2~", KEY_INS},
        {"\x1b[3~", KEY_DEL},
        {"\x1b[5~", KEY_PGUP},
        {"\x1b[6~", KEY_PGDN},
        {"\x1b[3;5~", KEY_DEL},
        {"\x1b[6;2~", KEY_PGDN},
        {"\x1b[2$", KEY_INS},
        {"\x1b[5^", KEY_PGUP},
        // Function keys: xterm, VT220 and the Linux console.
        {"\x1bOP", 0x3B00},
        {"\x1bOQ", 0x3C00},
        {"\x1bOR", 0x3D00},
        {"\x1bOS", 0x3E00},
        {"\x1b[1;2P", 0x3B00},
        {"\x1b[1;5S", 0x3E00},
        {"\x1b[11~", 0x3B00},
        {"\x1b[12~", 0x3C00},
        {"\x1b[13~", 0x3D00},
        {"\x1b[14~", 0x3E00},
        {"\x1b[15~", 0x3F00},
        {"\x1b[17~", 0x4000},
        {"\x1b[18~", 0x4100},
        {"\x1b[19~", 0x4200},
        {"\x1b[20~", 0x4300},
        {"\x1b[21~", 0x4400},
        {"\x1b[15;2~", 0x3F00},
        {"\x1b[[A", 0x3B00},
        {"\x1b[[B", 0x3C00},
        {"\x1b[[C", 0x3D00},
        {"\x1b[[D", 0x3E00},
        {"\x1b[[E", 0x3F00},
        {"\x1bOM", KEY_ENTER},
        {"\x1b[Z", 0x0F00},
        // UTF-8 characters that code page 437 has: scan code 0.
        {"\xc3\xa9", 0x0082},
        {"\xc3\x84", 0x008E},
        {"\xc3\x9f", 0x00E1},
        {"\xe2\x94\x80", 0x00C4},
        {"\xc2\xa0", 0x00FF},
    };
    for (const KeyCase& c : cases) {
        std::vector<uint16_t> keys = keys_of(c.bytes);
        ASSERT_EQ(keys.size(), 1u) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(keys[0], c.key) << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(TerminalKeys, UnknownSequencesAreSwallowedWhole) {
    // F11, F12, keypad 5, a private-mode report, focus events, Alt chords,
    // an unknown Linux console key: none of their bytes come out as keys.
    static const char* const cases[] = {
        "\x1b[23~", "\x1b[24~",       "\x1b[E",    "\x1b[?1;2c", "\x1b[I",    "\x1b[O",  "\x1bx",
        "\x1b[[F",  "\x1b[99;99;99~", "\x1b[1;5E", "\x1bOj",     "\x1b[200~", "\x1b[ q",
    };
    for (const char* c : cases) {
        std::string bytes = std::string(c) + "x";
        EXPECT_EQ(keys_of(bytes), std::vector<uint16_t>{0x2D78}) << testing::PrintToString(bytes);
    }
}

TEST(TerminalKeys, CharactersWithoutGlyphAndBrokenUtf8AreIgnored) {
    // Euro sign, CJK, an emoji, a stray continuation byte, a lead byte cut
    // off by an ASCII byte, an overlong form, a byte of a non-UTF-8 terminal.
    EXPECT_EQ(keys_of("\xe2\x82\xac"
                      "a"),
              std::vector<uint16_t>{0x1E61});
    EXPECT_EQ(keys_of("\xe4\xb8\xad"
                      "a"),
              std::vector<uint16_t>{0x1E61});
    EXPECT_EQ(keys_of("\xf0\x9f\x98\x80"
                      "a"),
              std::vector<uint16_t>{0x1E61});
    EXPECT_EQ(keys_of("\x80"
                      "a"),
              std::vector<uint16_t>{0x1E61});
    EXPECT_EQ(keys_of("\xc3"
                      "a"),
              std::vector<uint16_t>{0x1E61});
    EXPECT_EQ(keys_of("\xe0\x81\x81"
                      "a"),
              std::vector<uint16_t>{0x1E61});
    EXPECT_EQ(keys_of("\xe9"
                      "a",
                      false),
              std::vector<uint16_t>{0x1E61});
}

TEST(TerminalKeys, GlyphsOfControlCodesAreNoKeys) {
    // The glyphs of control codes typed as text (smiley, heart, inverse
    // bullet, note, the arrows, the house) would read as Ctrl-A, Ctrl-C,
    // Backspace, Enter, ESC ...: they are dropped, the key after them counts.
    static const char* const cases[] = {
        "\xe2\x98\xba", "\xe2\x99\xa5", "\xe2\x97\x98", "\xe2\x99\xaa",
        "\xe2\x86\x90", "\xe2\x86\x92", "\xe2\x96\xb2", "\xe2\x8c\x82",
    };
    for (const char* c : cases) {
        std::string bytes = std::string(c) + "x";
        EXPECT_EQ(keys_of(bytes), std::vector<uint16_t>{0x2D78}) << testing::PrintToString(bytes);
    }
}

TEST(TerminalKeys, LoneEscWaitsForTheRestOnlyWhileMoreMayCome) {
    const uint8_t esc[] = {0x1b};
    size_t used = 9;
    uint16_t key = 0;
    EXPECT_EQ(terminal_decode_key(esc, 1, true, true, &used, &key), TERM_PARTIAL);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(terminal_decode_key(esc, 1, false, true, &used, &key), TERM_KEY);
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(key, KEY_ESC);

    const uint8_t half[] = {0x1b, '[', '1', ';'};
    EXPECT_EQ(terminal_decode_key(half, 4, true, true, &used, &key), TERM_PARTIAL);
    EXPECT_EQ(terminal_decode_key(half, 4, false, true, &used, &key), TERM_SKIPPED);
    EXPECT_EQ(used, 4u);

    const uint8_t half_utf8[] = {0xe2, 0x94};
    EXPECT_EQ(terminal_decode_key(half_utf8, 2, true, true, &used, &key), TERM_PARTIAL);
    EXPECT_EQ(terminal_decode_key(half_utf8, 2, false, true, &used, &key), TERM_SKIPPED);
}

TEST(TerminalKeys, EscBeforeAnotherKeyIsItsOwnKey) {
    EXPECT_EQ(keys_of("\x1b\x1b"), (std::vector<uint16_t>{KEY_ESC, KEY_ESC}));
    EXPECT_EQ(keys_of("\x1b\r"), (std::vector<uint16_t>{KEY_ESC, KEY_ENTER}));
    EXPECT_EQ(keys_of("\x1b\x1b[A"), (std::vector<uint16_t>{KEY_ESC, KEY_UP}));
    // A sequence broken off by a control byte: the control byte counts.
    EXPECT_EQ(keys_of("\x1b[1\r"), std::vector<uint16_t>{KEY_ENTER});
    EXPECT_EQ(keys_of("\x1b[[\x1b"), std::vector<uint16_t>{KEY_ESC});
}

TEST(TerminalKeys, KeysRunTogetherInOneReadComeApart) {
    EXPECT_EQ(keys_of("y\x1b[A\x1bOP\x1b[3~\x03\r"),
              (std::vector<uint16_t>{0x1579, KEY_UP, 0x3B00, KEY_DEL, KEY_CTRL_C, KEY_ENTER}));
    // An endless sequence does not hold up the keyboard.
    std::string endless = "\x1b[" + std::string(200, '1') + "~a";
    std::vector<uint16_t> keys = keys_of(endless);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), 0x1E61);
}
