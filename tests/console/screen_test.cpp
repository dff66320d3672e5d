/*
 * Drives the window-based console and reads the outcome from a memory screen, cell by cell. Tests
 * on the full-screen fixture start from a blank screen; those on the small window start from a
 * marked one, so a stray write outside the window shows. Positions given to goto_rc count from the
 * window's corner, while the cells and the cursor are checked in screen coordinates. The closing
 * tests cover key input: the codes for characters and the queue that feeds them to the console.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "console/screen.h"
#include "platform/bios/bios.h"
#include "platform/bios/testing/memory_device.h"
#include "tests/console/screen_fixture.h"

// A fresh memory screen and the console in its state after reset: the
// full screen as the window, attribute 7, cursor home.
class Screen : public MemoryScreenTest {
  protected:
    // The clearing comes last because it blanks with the current attribute and puts the cursor at
    // the window's start.
    void SetUp() override {
        fresh_screen();
        set_attr(7);
        set_window(0, 25, 0, 80);
        clear_window();
    }
};

TEST_F(Screen, VideoInitKeepsTextModesAndTheirContents) {
    for (uint8_t mode : {2, 3, 7}) {
        // A new device for each round keeps the marked cell of one mode from passing the check for
        // the next.
        memory_device_install();
        ms.mode = mode;
        // Page 1 rather than 0, so the check on the last page fails if video_init assumes page 0
        // instead of asking the device.
        ms.page = 1;
        ms.ch[5][5] = 'k';
        video_init();
        EXPECT_EQ(ms.mode, mode);
        EXPECT_EQ(ms.ch[5][5], 'k') << "mode " << int(mode);
        home_cursor();
        put_char('x');
        EXPECT_EQ(memory_last_page(), 1) << "mode " << int(mode);
    }
}

TEST_F(Screen, VideoInitSwitchesOtherModesToColourTextPageZero) {
    memory_device_install();
    // Mode 0x13 is a VGA graphics mode, which the text console cannot use. The switch to mode 3
    // also blanks the screen and drops page 2 for page 0.
    ms.mode = 0x13;
    ms.page = 2;
    ms.ch[5][5] = 'k';
    video_init();
    EXPECT_EQ(ms.mode, 3);
    EXPECT_EQ(ms.ch[5][5], ' ');
    put_char('x');
    EXPECT_EQ(memory_last_page(), 0);
}

TEST_F(Screen, PutCharWritesCellAndAdvances) {
    set_attr(0x1F);
    goto_rc(3, 4);
    put_char('A');
    put_char(9); // a glyph, no tab expansion
    put_char(0);
    // The length is passed because the expected text ends in a NUL, which would otherwise cut it
    // short.
    EXPECT_EQ(memory_text(3, 4, 3), std::string("A\t\0", 3));
    EXPECT_EQ(ms.attr[3][4], 0x1F);
    EXPECT_EQ(ms.attr[3][6], 0x1F);
    expect_cursor(3, 7);
}

TEST_F(Screen, BellBackspaceCarriageReturnLineFeed) {
    goto_rc(4, 2);
    mark_screen();
    ms.cursor_row = 20; // the bell must not place the cursor anew
    put_char(7);
    EXPECT_EQ(ms.bells, 1);
    EXPECT_EQ(ms.cursor_row, 20);
    EXPECT_EQ(memory_row(4), std::string(80, '.'));

    // The console counts from its own position, row 4 and column 2, not from the row 20 written
    // into the device above.
    put_char(8);
    expect_cursor(4, 1);
    put_char(8);
    put_char(8); // at column 0: nothing, not even the row
    expect_cursor(4, 0);
    goto_rc(4, 9);
    put_char(13);
    expect_cursor(4, 0);
    goto_rc(4, 9);
    // A line feed also goes to column 0, so it does the same as new_line.
    put_char(10);
    expect_cursor(5, 0);
    new_line();
    expect_cursor(6, 0);
    // Moving the cursor must not write cells: a backspace does not erase.
    EXPECT_EQ(memory_row(4), std::string(80, '.'));
}

// A window of 3 rows and 5 columns at screen row 10, column 20, with a
// marked screen around it.
class SmallWindow : public Screen {
  protected:
    // The screen is marked after the base class has blanked it. Attribute 0x2A differs from the
    // marks' 0x70, so the attribute alone can show who wrote a cell.
    void SetUp() override {
        Screen::SetUp();
        mark_screen();
        set_window(10, 3, 20, 5);
        set_attr(0x2A);
    }
};

TEST_F(SmallWindow, WrapsAtTheRightEdgeAndScrollsAtTheBottom) {
    // A count of zero must not move the cursor, or the letters below would start one cell late.
    put_char_n('.', 0);
    // Fourteen letters fill 5 + 5 + 4 cells and leave just the bottom-right one free.
    for (char c : std::string("abcdefghijklmn")) put_char(c);
    EXPECT_EQ(memory_text(10, 19, 7), ".abcde.");
    EXPECT_EQ(memory_text(11, 19, 7), ".fghij.");
    EXPECT_EQ(memory_text(12, 19, 7), ".klmn..");
    expect_cursor(12, 24);
    // The bottom-right cell: the window scrolls one line, cursor at the
    // start of the last row, the new row blank in the current attribute.
    put_char('o');
    EXPECT_EQ(memory_text(9, 19, 7), ".......");
    EXPECT_EQ(memory_text(10, 19, 7), ".fghij.");
    EXPECT_EQ(memory_text(11, 19, 7), ".klmno.");
    EXPECT_EQ(memory_text(12, 19, 7), ".     .");
    EXPECT_EQ(memory_text(13, 19, 7), ".......");
    EXPECT_EQ(ms.attr[12][20], 0x2A);
    // Column 25 is the first one right of the window, so it keeps the mark's attribute.
    EXPECT_EQ(ms.attr[12][25], 0x70);
    expect_cursor(12, 20);
}

TEST_F(SmallWindow, NewLineOnTheLastRowScrollsOneLine) {
    put_char('a');
    goto_rc(2, 3);
    put_char('z');
    // The z moves from screen row 12 to row 11, and the a in the window's top row is scrolled
    // away.
    new_line();
    EXPECT_EQ(memory_text(10, 20, 5), ".....");
    EXPECT_EQ(memory_text(11, 20, 5), "...z.");
    EXPECT_EQ(memory_text(12, 20, 5), "     ");
    expect_cursor(12, 20);
}

TEST_F(SmallWindow, GotoUsesTheScreenBoundsNotTheWindow) {
    goto_rc(14, 59); // beyond the window, inside the screen
    // The window starts at row 10 and column 20, so this is 10 + 14 = 24 and 20 + 59 = 79, the
    // screen's last cell. The two calls after it lead off the screen and leave the cursor where it
    // is.
    expect_cursor(24, 79);
    goto_rc(25, 0);
    expect_cursor(24, 79);
    goto_rc(0, 80);
    expect_cursor(24, 79);
    // The low bytes are 1 and 2, which gives screen row 11 and column 22.
    goto_rc(0x101, 0x202); // only the low bytes count
    expect_cursor(11, 22);
    home_cursor();
    expect_cursor(10, 20);
}

TEST_F(SmallWindow, PutCharNOfAPrintableNeverWrapsOrScrolls) {
    goto_rc(2, 3);
    // The run covers screen columns 23 to 28 although the window ends at 24, and the cursor
    // follows it to 29.
    put_char_n('x', 6);
    EXPECT_EQ(memory_text(12, 19, 12), "....xxxxxx..");
    expect_cursor(12, 29);
    EXPECT_EQ(memory_text(10, 20, 5), ".....");
    // Backspace repeated stops at column 0.
    put_char_n(8, 100);
    expect_cursor(12, 20);
    // A run past the screen's last column goes on in the next screen row.
    set_window(0, 25, 0, 80);
    goto_rc(3, 78);
    put_char_n('y', 4);
    EXPECT_EQ(memory_text(3, 78, 2), "yy");
    EXPECT_EQ(memory_text(4, 0, 3), "yy.");
    // The column grows by the count without wrapping, 78 + 4 = 82, even though the last two cells
    // landed in the next row.
    expect_cursor(3, 82);
}

TEST_F(SmallWindow, PutCharNOfAControlCodeRepeatsPutChar) {
    put_char_n(10, 4);
    expect_cursor(12, 20);
    // Two of the four line feeds scrolled.
    EXPECT_EQ(memory_text(10, 20, 5), ".....");
    // The first two line feeds reach the last row. The other two scroll, which lifts the marked
    // third row to the top and leaves blanks below it.
    EXPECT_EQ(memory_text(11, 20, 5), "     ");
}

TEST_F(SmallWindow, PutCharHereWritesAGlyphWithoutMoving) {
    goto_rc(1, 1);
    put_char_here(10);
    // This lands on the same cell as the call before, and code 7 is stored as a glyph without
    // ringing the bell.
    put_char_here(7);
    EXPECT_EQ(ms.ch[11][21], 7);
    EXPECT_EQ(ms.attr[11][21], 0x2A);
    EXPECT_EQ(ms.bells, 0);
    expect_cursor(11, 21);
}

TEST_F(SmallWindow, ClearWindowBlanksOnlyTheWindow) {
    goto_rc(2, 2);
    clear_window();
    EXPECT_EQ(memory_text(9, 19, 7), ".......");
    for (int r = 10; r <= 12; r++) {
        EXPECT_EQ(memory_text(r, 19, 7), ".     .");
        EXPECT_EQ(ms.attr[r][20], 0x2A);
        EXPECT_EQ(ms.attr[r][24], 0x2A);
    }
    EXPECT_EQ(memory_text(13, 19, 7), ".......");
    expect_cursor(10, 20);
    EXPECT_EQ(window_width(), 5u);
    EXPECT_EQ(window_height(), 3u);
}

TEST_F(SmallWindow, RestoreWindowReturnsToTheSavedPlaceAndAttribute) {
    goto_rc(1, 2);
    // The saved cursor counts from the window's corner, while the window's own edges are screen
    // coordinates.
    WindowState saved;
    save_window(&saved);
    EXPECT_EQ(saved.cursor_col, 2);
    EXPECT_EQ(saved.cursor_row, 1);
    EXPECT_EQ(saved.attr, 0x2A);
    EXPECT_EQ(saved.left_col, 20);
    EXPECT_EQ(saved.top_row, 10);
    EXPECT_EQ(saved.width, 5);
    EXPECT_EQ(saved.height, 3);
    // Window, attribute and cursor are all changed here, so the restore cannot pass by leaving
    // them alone.
    set_window(0, 2, 0, 10);
    set_attr(0x4F);
    clear_window();
    put_char('q');
    restore_window(&saved);
    expect_cursor(11, 22);
    // Writing a character shows that the console's own position is back, not just the cursor on
    // the device.
    put_char('r');
    EXPECT_EQ(ms.ch[11][22], 'r');
    EXPECT_EQ(ms.attr[11][22], 0x2A);
    EXPECT_EQ(window_width(), 5u);
}

TEST_F(Screen, GetCharSkipsKeysWithoutACharacter) {
    memory_push_key(KEY_F1);
    memory_push_key(KEY_UP);
    // The scan code is in the high byte and the character in the low one. F1 and Up have no
    // character and are dropped; Del stays queued, because get_char stops at the 'a'.
    memory_push_key(0x1E61);
    memory_push_key(KEY_DEL);
    EXPECT_EQ(get_char(), 'a');
    EXPECT_EQ(read_key(), KEY_DEL);
    EXPECT_EQ(memory_keys_left(), 0);
}

TEST(KeyForChar, UsLayout) {
    EXPECT_EQ(key_for_char('a'), 0x1E61);
    EXPECT_EQ(key_for_char('A'), 0x1E41);
    EXPECT_EQ(key_for_char('1'), 0x0231);
    // Shift changes the character but not the key, so '!' has the same scan code 02 as '1'.
    EXPECT_EQ(key_for_char('!'), 0x0221);
    EXPECT_EQ(key_for_char(' '), 0x3920);
    EXPECT_EQ(key_for_char('\\'), 0x2B5C);
    EXPECT_EQ(key_for_char('~'), 0x297E);
    EXPECT_EQ(key_for_char('y'), 0x1579);
    EXPECT_EQ(key_for_char('/'), 0x352F);
    // Characters outside the printable ASCII range give 0, even 13, for which Enter has a key code
    // of its own.
    EXPECT_EQ(key_for_char(13), 0);
    EXPECT_EQ(key_for_char(127), 0);
    EXPECT_EQ(key_for_char(200), 0);
}

TEST(MemoryDevice, ReadingAnEmptyQueueFailsLoudly) {
    memory_device_install();
    // A test that queues too few keys dies with this message instead of waiting for input that
    // cannot come.
    EXPECT_DEATH(bios_device()->read_key(), "no key queued");
}

TEST(MemoryDevice, PushTextGivesKeyCodes) {
    memory_device_install();
    // Carriage return and line feed both become Enter. The byte 0xC8 has no key on the layout and
    // is queued with scan code 0.
    memory_push_text("a\r\n\t\b\x1b\x03\xC8");
    const uint16_t want[] = {0x1E61,        KEY_ENTER, KEY_ENTER,  KEY_TAB,
                             KEY_BACKSPACE, KEY_ESC,   KEY_CTRL_C, 0x00C8};
    for (uint16_t key : want) EXPECT_EQ(bios_device()->read_key(), key);
    EXPECT_EQ(memory_keys_left(), 0);
}
