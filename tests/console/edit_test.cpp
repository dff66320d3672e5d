#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "console/screen.h"
#include "platform/bios/bios.h"
#include "platform/bios/testing/memory_device.h"
#include "tests/support/drive_fixture.h"

static uint16_t K(char c) {
    return key_for_char(uint8_t(c));
}

enum : uint16_t { KEY_RUBOUT = 0x0E7F, KEY_CTRL_A = 0x1E01, KEY_CHAR_200 = 0x00C8 };

struct EditCase {
    const char* initial;
    unsigned width;
    unsigned mode;
    std::vector<uint16_t> keys;
    const char* want_text;
    unsigned want_code;
};

// The field starts at screen row 5, column 10 of a full-screen window on a
// marked screen, in attribute 31.
static unsigned run_edit(const EditCase& c, char* buffer) {
    fresh_screen();
    set_window(0, 25, 0, 80);
    memset(memory_screen().ch, '.', sizeof memory_screen().ch);
    memset(memory_screen().attr, 0x70, sizeof memory_screen().attr);
    set_attr(31);
    goto_rc(5, 10);
    strcpy(buffer, c.initial);
    for (uint16_t key : c.keys) memory_push_key(key);
    return edit_field(buffer, c.width, c.mode);
}

TEST(EditField, Keys) {
    const std::vector<EditCase> cases = {
        // the installer's field: typing in front of the default text
        {"C:\\ZOL", 49, 0xB3, {K('x'), KEY_ENTER}, "XC:\\ZOL", 13},
        {"C:\\ZOL", 49, 0xB3, {KEY_ENTER}, "C:\\ZOL", 13},
        // mode 0xB3 refuses a typed blank; Tab still enters blanks to the next tenth
        {"", 20, 0xB3, {K('a'), K(' '), K('b'), KEY_ENTER}, "AB", 13},
        {"", 20, 0xB3, {K('a'), K('b'), K('c'), KEY_TAB, K('d'), KEY_ENTER}, "ABC       D", 13},
        {"", 20, 0xB3, {KEY_TAB, K('a'), KEY_ENTER}, "          A", 13},
        {"", 3, 0xB3, {KEY_TAB, KEY_ENTER}, "   ", 13},
        // a full field: insert ignores, overwrite replaces and stays on the last cell
        {"ABCDE", 5, 0xB3, {K('x'), K('y'), KEY_ENTER}, "ABCDE", 13},
        {"ABCDE", 5, 0x33, {KEY_END, K('x'), K('y'), KEY_ENTER}, "ABCDY", 13},
        {"ABCDE", 5, 0x33, {K('x'), KEY_ENTER}, "XBCDE", 13},
        {"ABCDE", 5, 0xB3, {KEY_END, KEY_BACKSPACE, K('x'), KEY_ENTER}, "ABCXE", 13},
        {"ABC", 10, 0x33, {KEY_END, K('x'), KEY_ENTER}, "ABCX", 13},
        // Backspace at the start and Del at the end change nothing
        {"ABC", 10, 0xB3, {KEY_BACKSPACE, KEY_ENTER}, "ABC", 13},
        {"ABC", 10, 0xB3, {KEY_END, KEY_DEL, KEY_ENTER}, "ABC", 13},
        {"ABC", 10, 0xB3, {KEY_END, KEY_BACKSPACE, KEY_ENTER}, "AB", 13},
        {"ABC", 10, 0xB3, {KEY_RIGHT, KEY_DEL, KEY_ENTER}, "AC", 13},
        {"ABC", 10, 0xB3, {KEY_RIGHT, KEY_RUBOUT, KEY_ENTER}, "BC", 13},
        {"ABC", 10, 0xB3, {KEY_DEL, KEY_DEL, KEY_DEL, KEY_DEL, KEY_ENTER}, "", 13},
        // cursor keys, Home, End, Ins
        {"ABC", 10, 0xB3, {KEY_RIGHT, KEY_RIGHT, KEY_LEFT, K('x'), KEY_ENTER}, "AXBC", 13},
        {"ABC", 10, 0xB3, {KEY_LEFT, K('x'), KEY_ENTER}, "XABC", 13},
        {"ABC", 10, 0xB3, {KEY_END, KEY_RIGHT, KEY_HOME, K('x'), KEY_ENTER}, "XABC", 13},
        {"ABC", 10, 0xB3, {KEY_END, K('x'), KEY_ENTER}, "ABCX", 13},
        {"ABC", 10, 0xB3, {KEY_INS, K('x'), KEY_ENTER}, "XBC", 13},
        {"ABC", 10, 0x33, {KEY_INS, K('x'), KEY_ENTER}, "XABC", 13},
        {"ABC", 10, 0x33, {KEY_INS, KEY_INS, K('x'), KEY_ENTER}, "XBC", 13},
        // keys without a meaning are ignored; ESC and Ctrl-C keep the edit
        {"ABC", 10, 0xB3, {KEY_F1, KEY_UP, KEY_PGDN, KEY_CTRL_A, K('x'), KEY_ESC}, "XABC", 27},
        {"abc", 10, 0xB3, {KEY_RIGHT, KEY_CTRL_C}, "abc", 3},
        // the mode bits
        {"", 10, EDIT_LETTERS, {K('a'), K('1'), K('!'), K(' '), K('B'), KEY_ENTER}, "aB", 13},
        {"", 10, EDIT_DIGITS, {K('a'), K('1'), K('!'), K(' '), KEY_ENTER}, "1", 13},
        {"",
         10,
         EDIT_OTHER,
         {K('a'), K('1'), K('!'), K(' '), KEY_CHAR_200, K('~'), KEY_ENTER},
         "!\xC8~",
         13},
        {"",
         10,
         EDIT_BLANK | EDIT_LETTERS | EDIT_UPPER,
         {K('a'), K(' '), K('b'), KEY_ENTER},
         "A B",
         13},
        {"", 10, EDIT_UPPER | EDIT_OTHER, {K('a'), K('Z'), K('['), KEY_ENTER}, "[", 13},
    };
    for (const EditCase& c : cases) {
        char buffer[256];
        unsigned code = run_edit(c, buffer);
        std::string what = std::string("initial \"") + c.initial + "\", " +
                           std::to_string(c.keys.size()) + " keys, mode " + std::to_string(c.mode);
        EXPECT_EQ(code, c.want_code) << what;
        EXPECT_STREQ(buffer, c.want_text) << what;
        // The field shows the text, blanks after it, in attribute 31; the
        // cell after the field is untouched; the cursor is on the first cell.
        std::string shown = c.want_text;
        shown.resize(c.width, ' ');
        EXPECT_EQ(memory_text(5, 10, c.width), shown) << what;
        for (unsigned i = 0; i < c.width; i++)
            EXPECT_EQ(memory_screen().attr[5][10 + i], 31) << what;
        EXPECT_EQ(memory_text(5, 10 + c.width, 1), ".") << what;
        EXPECT_EQ(memory_screen().cursor_row, 5) << what;
        EXPECT_EQ(memory_screen().cursor_col, 10) << what;
        EXPECT_EQ(memory_keys_left(), 0) << what;
    }
}

// A device that records the screen cursor at every key read, so a test
// sees where the editor stands while it waits.
static std::vector<int> cursor_at_read;
TEST(EditField, CursorNeverStandsPastTheField) {
    static BiosDevice recording;
    static const BiosDevice* memory = nullptr;
    EditCase c = {"ABCDE", 5, 0x33, {KEY_END, K('x'), K('y'), KEY_LEFT, KEY_ENTER}, "ABCDY", 13};
    char buffer[16];
    memory_device_install();
    memory = bios_device();
    recording = *memory;
    recording.read_key = [] {
        cursor_at_read.push_back(memory_screen().cursor_col);
        return memory->read_key();
    };
    cursor_at_read.clear();
    bios_set_device(&recording);
    set_window(0, 25, 0, 80);
    set_attr(31);
    goto_rc(5, 10);
    strcpy(buffer, c.initial);
    for (uint16_t key : c.keys) memory_push_key(key);
    EXPECT_EQ(edit_field(buffer, 5, 0x33), 13u);
    EXPECT_STREQ(buffer, "ABCDY");
    // Start; after End and after each overwrite the cursor rests on the last cell.
    EXPECT_EQ(cursor_at_read, (std::vector<int>{10, 14, 14, 14, 13}));
}
