/*
 * Checks the program's screens, prompts and endings against a BIOS device kept in memory: a test
 * queues keys, calls one operation, then compares characters, attributes and the cursor with
 * literal screen positions. Operations that end the process run in a death test's child, whose
 * exit handlers print its screen for the parent to match against a pattern. States that exist just
 * before a clear or during a key read are caught by wrapping the device and saving text in a
 * shared string. Keys must be queued before the operation starts, and those a child takes remain
 * in the parent's queue.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "console/format.h"
#include "console/product.h"
#include "console/screen.h"
#include "console/screens.h"
#include "platform/bios/bios.h"
#include "platform/bios/testing/memory_device.h"
#include "tests/console/screen_fixture.h"

// The cast keeps a character above 127 from being sign-extended where char is signed.
static uint16_t K(char c) {
    return key_for_char(uint8_t(c));
}

// Texts like a program's, with recognisable rows.
static const ScreenTexts test_texts = {
    .title = "ZOL Test Program 1.00",
    .maker = PRODUCT_MAKER,
    .banner = {PRODUCT_BANNER[0], PRODUCT_BANNER[1], PRODUCT_BANNER[2]},
    .version_line = "Version 4.90",
    .program_line = "Test Program",
    .description = {"First description line", "Second one"},
    .description_row = {10, 12},
    .description_count = 2,
    .notice = PRODUCT_NOTICE,
    .work_top = 3,
    .work_height = 19,
    .work_left = 5,
    .work_width = 73,
};

// The screen as a death test's child leaves it: printed to standard error
// by an exit handler, so the parent's pattern can match it.
static void print_screen_at_exit() {
    const MemoryScreen& ms = memory_screen();
    int attr7 = 0;
    // A count of 80 means the whole top row is in attribute 7.
    for (int c = 0; c < 80; c++) attr7 += ms.attr[0][c] == 7;
    fprintf(stderr, "ROW0=[%s] ROW1=[%s] ATTR7=%d CURSOR=%d,%d\n", memory_row(0).c_str(),
            memory_row(1).c_str(), attr7, ms.cursor_row, ms.cursor_col);
}

// What the screen showed at some moment before the end: filled in by the
// device wrappers below, printed by an exit handler.
static std::string snapshot;
// The string is constructed before this handler is registered, so it is destroyed only after the
// handler has run.
static void print_snapshot_at_exit() {
    fprintf(stderr, "SNAPSHOT=[%s]\n", snapshot.c_str());
}

// The wrapper lambdas capture nothing, so they reach the device they stand in front of through
// this static.
static const BiosDevice* memory;
static BiosDevice wrapped;

// A device that snapshots screen row 7 (text and attributes of its first
// cells) just before the screen is cleared as a whole.
static void snapshot_before_reset() {
    memory = bios_device();
    // Copying the whole device first leaves its other operations working as before; just one entry
    // is replaced.
    wrapped = *memory;
    wrapped.scroll_up = [](uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                           uint8_t right) {
        // Zero lines over rows 0 to 24 and columns 0 to 79 is the full clear. The empty test keeps
        // the picture from the first such clear, so a later one cannot overwrite it with blanks.
        if (lines == 0 && top == 0 && left == 0 && bottom == 24 && right == 79 &&
            snapshot.empty()) {
            snapshot = memory_text(7, 0, 20);
            // Columns 2 to 5 are the first four cells of a field that starts at column 2.
            for (int c = 2; c < 6; c++)
                snapshot += " " + std::to_string(memory_screen().attr[7][c]);
        }
        memory->scroll_up(lines, attr, top, left, bottom, right);
    };
    bios_set_device(&wrapped);
}

// A device that snapshots the pause row while the program waits for a key.
static void snapshot_at_key_read() {
    memory = bios_device();
    wrapped = *memory;
    wrapped.read_key = [] {
        // Each key read replaces the snapshot, so after several keys it shows the screen at the
        // last read. The 42 cells from column 38 reach the right edge and include two cells before
        // the prompt.
        snapshot = memory_text(22, 38, 42) + " attr " +
                   std::to_string(memory_screen().attr[22][40]) + " cursor " +
                   std::to_string(memory_screen().cursor_row) + "," +
                   std::to_string(memory_screen().cursor_col);
        return memory->read_key();
    };
    bios_set_device(&wrapped);
}

class Screens : public MemoryScreenTest {
  protected:
    // Leaves a full-screen window in attribute 7 with the cursor at 0,0. The snapshot must start
    // empty because snapshot_before_reset records only into an empty string.
    void SetUp() override {
        fresh_screen();
        set_screen_texts(&test_texts);
        reset_screen();
        snapshot.clear();
    }
};

// The small window and odd attribute set beforehand show that the reset is not confined to the
// current window or drawn in its colour.
TEST_F(Screens, ResetScreenBlanksEverythingInAttributeSeven) {
    mark_screen();
    set_attr(0x1F);
    set_window(3, 4, 5, 6);
    goto_rc(2, 2);
    reset_screen();
    for (int r = 0; r < 25; r++) {
        EXPECT_EQ(memory_row(r), std::string(80, ' '));
        for (int c = 0; c < 80; c++) ASSERT_EQ(ms.attr[r][c], 7);
    }
    expect_cursor(0, 0);
    EXPECT_EQ(window_width(), 80u);
    EXPECT_EQ(window_height(), 25u);
}

// Window arguments are top, height, left, width, so 4, 4, 10, 6 covers rows 4 to 7 and columns 10
// to 15. The dots that survive inside and around the frame prove that only the border cells are
// written.
TEST_F(Screens, FramesOnTheWindowEdges) {
    mark_screen();
    set_window(4, 4, 10, 6);
    set_attr(0x1E);
    draw_frame_single();
    EXPECT_EQ(memory_text(3, 9, 8), "........");
    EXPECT_EQ(memory_text(4, 9, 8), ".\xDA\xC4\xC4\xC4\xC4\xBF.");
    EXPECT_EQ(memory_text(5, 9, 8), ".\xB3....\xB3.");
    EXPECT_EQ(memory_text(6, 9, 8), ".\xB3....\xB3.");
    EXPECT_EQ(memory_text(7, 9, 8), ".\xC0\xC4\xC4\xC4\xC4\xD9.");
    EXPECT_EQ(memory_text(8, 9, 8), "........");
    EXPECT_EQ(ms.attr[7][15], 0x1E);
    EXPECT_EQ(ms.attr[5][11], 0x70);
    expect_cursor(7, 15);

    draw_frame_double();
    EXPECT_EQ(memory_text(4, 10, 6), "\xC9\xCD\xCD\xCD\xCD\xBB");
    EXPECT_EQ(memory_text(5, 10, 6), "\xBA....\xBA");
    EXPECT_EQ(memory_text(7, 10, 6), "\xC8\xCD\xCD\xCD\xCD\xBC");

    // At two by two there is no room for edges, so just the four corners appear.
    set_window(10, 2, 30, 2);
    draw_frame_single();
    EXPECT_EQ(memory_text(10, 29, 4), ".\xDA\xBF.");
    EXPECT_EQ(memory_text(11, 29, 4), ".\xC0\xD9.");
    expect_cursor(11, 31);
}

// Writing the bottom right cell like ordinary text could scroll the window and lose the top
// border; the corners in row 0 and the cursor at 24,79 rule that out.
TEST_F(Screens, FullScreenFrameDoesNotScroll) {
    draw_frame_double();
    EXPECT_EQ(ms.ch[0][0], 0xC9);
    EXPECT_EQ(ms.ch[0][79], 0xBB);
    EXPECT_EQ(ms.ch[12][0], 0xBA);
    EXPECT_EQ(ms.ch[12][79], 0xBA);
    EXPECT_EQ(ms.ch[24][0], 0xC8);
    EXPECT_EQ(ms.ch[24][79], 0xBC);
    expect_cursor(24, 79);
}

// Rows and columns count from the window's corner at 1,1. A 12-character text gets (78 - 12) / 2 =
// 33 blanks, hence screen column 34; an odd remainder rounds down, so 5 characters start at 1 + 36
// = 37.
TEST_F(Screens, PrintCentred) {
    set_window(1, 22, 1, 78);
    print_centred(1, PRODUCT_BANNER[0]);
    EXPECT_EQ(memory_text(2, 8, 63), PRODUCT_BANNER[0]);
    print_centred(5, "Version 4.90");
    EXPECT_EQ(memory_text(6, 34, 12), "Version 4.90");
    // Wider than the window: written from where the cursor stands.
    goto_rc(10, 3);
    // 79 characters exceed the width of 78. From screen column 4, 75 fit up to column 78 and four
    // wrap to the next row, while the requested row, screen row 4, stays blank.
    std::string wide(79, 'w');
    print_centred(3, wide.c_str());
    EXPECT_EQ(memory_text(11, 4, 75), std::string(75, 'w'));
    EXPECT_EQ(memory_text(12, 1, 4), "wwww");
    EXPECT_EQ(memory_text(4, 1, 78), std::string(78, ' '));
    // A '%' in a text is shown as it is.
    print_centred(15, "100%d");
    EXPECT_EQ(memory_text(16, 37, 5), "100%d");
}

TEST_F(Screens, InfoScreen) {
    show_info_screen();
    EXPECT_EQ(ms.ch[0][0], 0xC9);
    EXPECT_EQ(ms.ch[23][79], 0xBC);
    EXPECT_EQ(ms.ch[12][0], 0xBA);
    EXPECT_EQ(memory_text(2, 8, 63), PRODUCT_BANNER[0]);
    EXPECT_EQ(memory_text(3, 8, 63), PRODUCT_BANNER[1]);
    EXPECT_EQ(memory_text(4, 8, 63), PRODUCT_BANNER[2]);
    EXPECT_EQ(memory_text(6, 34, 12), "Version 4.90");
    EXPECT_EQ(memory_text(8, 34, 12), "Test Program");
    // description_row is relative to the frame's interior: 10 becomes screen row 11 and 12 becomes
    // row 13.
    EXPECT_EQ(memory_text(11, 29, 22), "First description line");
    EXPECT_EQ(memory_text(13, 35, 10), "Second one");
    EXPECT_EQ(memory_text(12, 1, 78), std::string(78, ' '));
    EXPECT_EQ(memory_text(22, 8, strlen(PRODUCT_NOTICE)), PRODUCT_NOTICE);
    EXPECT_EQ(memory_row(24), std::string(80, ' '));
    // The frame's interior stays the window, in attribute 7.
    EXPECT_EQ(window_width(), 78u);
    EXPECT_EQ(window_height(), 22u);
    goto_rc(19, 0);
    put_char('q');
    EXPECT_EQ(ms.ch[20][1], 'q');
    EXPECT_EQ(ms.attr[20][1], 7);
}

TEST_F(Screens, TitleBarAndItsWorkWindow) {
    mark_screen();
    show_title_bar();
    EXPECT_EQ(memory_text(0, 0, 22), "ZOL Test Program 1.00 ");
    EXPECT_EQ(memory_text(0, 62, 18), "Oakfield Systems  ");
    EXPECT_EQ(ms.ch[1][0], 0xC9);
    EXPECT_EQ(ms.ch[1][79], 0xBB);
    EXPECT_EQ(ms.ch[23][0], 0xC8);
    EXPECT_EQ(ms.ch[23][79], 0xBC);
    EXPECT_EQ(memory_row(24), std::string(80, ' '));
    expect_cursor(3, 5);
    // 25 lines in a work window of 19 rows: only the work window scrolls.
    for (int i = 0; i < 25; i++) screen_printf("line %d\n", i);
    EXPECT_EQ(memory_text(3, 5, 8), "line 7  ");
    EXPECT_EQ(memory_text(20, 5, 8), "line 24 ");
    EXPECT_EQ(memory_text(21, 5, 8), "        ");
    expect_cursor(21, 5);
    EXPECT_EQ(memory_text(0, 0, 21), "ZOL Test Program 1.00");
    EXPECT_EQ(ms.ch[1][0], 0xC9);
    EXPECT_EQ(ms.ch[2][0], 0xBA);
    // Rows 2 and 22 lie inside the frame but outside the work window, so scrolling must leave them
    // blank.
    EXPECT_EQ(memory_row(2).substr(1, 78), std::string(78, ' '));
    EXPECT_EQ(memory_row(22).substr(1, 78), std::string(78, ' '));
    EXPECT_EQ(ms.ch[23][1], 0xCD);
}

// The first four keys are not in the list and are passed over. The lower-case y matches Y and
// comes back in upper case, and the cursor then moves to the start of the next row.
TEST_F(Screens, PromptChoiceTakesOnlyListedKeys) {
    goto_rc(19, 40);
    memory_push_key(K('x'));
    memory_push_key(KEY_ENTER);
    memory_push_key(KEY_F1);
    memory_push_key(K('1'));
    memory_push_key(K('y'));
    EXPECT_EQ(prompt_choice("NY"), unsigned('Y'));
    EXPECT_EQ(ms.ch[19][40], 'Y');
    EXPECT_EQ(ms.attr[19][40], 7);
    expect_cursor(20, 0);
    EXPECT_EQ(memory_keys_left(), 0);
    memory_push_key(K('2'));
    EXPECT_EQ(prompt_choice("123"), unsigned('2'));
}

TEST_F(Screens, PromptChoiceShowsAHighlightedCell) {
    snapshot_at_key_read();
    goto_rc(22, 40);
    memory_push_key(K('n'));
    EXPECT_EQ(prompt_choice("NY"), unsigned('N'));
    EXPECT_EQ(snapshot, std::string(42, ' ') + " attr 31 cursor 22,40");
    EXPECT_EQ(ms.attr[22][40], 7);
}

TEST_F(Screens, PromptFieldRewritesTheFieldInAttributeSeven) {
    // 50 characters plus the terminating zero.
    char buffer[51] = "C:\\ZOL";
    goto_rc(7, 2);
    memory_push_key(KEY_END);
    memory_push_text("\\x");
    memory_push_key(KEY_ENTER);
    prompt_field(buffer, 50);
    EXPECT_STREQ(buffer, "C:\\ZOL\\X");
    EXPECT_EQ(memory_text(7, 2, 51), std::string("C:\\ZOL\\X") + std::string(43, ' '));
    // The field covers columns 2 to 51, which leaves the cursor just past it at 52.
    for (int c = 2; c < 52; c++) EXPECT_EQ(ms.attr[7][c], 7);
    expect_cursor(7, 52);
}

TEST_F(Screens, PromptFieldEscapeShowsTheEditThenAborts) {
    char buffer[51] = "C:\\ZOL";
    goto_rc(7, 2);
    memory_push_text("D");
    memory_push_key(KEY_ESC);
    // Exit handlers run in reverse order of registration, so the screen line comes out before the
    // snapshot, as the pattern expects. The snapshot's 20 cells hold 2 blanks, 7 characters and 11
    // blanks; the separator before the first attribute makes 12.
    EXPECT_EXIT(
        {
            snapshot_before_reset();
            atexit(print_snapshot_at_exit);
            atexit(print_screen_at_exit);
            prompt_field(buffer, 50);
        },
        ::testing::ExitedWithCode(1),
        "ROW0=\\[Program terminated by user +\\].*\n.*SNAPSHOT=\\[  DC:\\\\ZOL" +
            std::string(12, ' ') + "7 7 7 7\\]");
}

TEST_F(Screens, PromptFieldCtrlCAborts) {
    char buffer[51] = "A";
    memory_push_key(KEY_CTRL_C);
    EXPECT_EXIT(
        {
            atexit(print_screen_at_exit);
            prompt_field(buffer, 10);
        },
        ::testing::ExitedWithCode(1), "ROW0=\\[Program terminated by user +\\]");
}

TEST_F(Screens, PromptChoiceEscapeAndCtrlCAbort) {
    for (uint16_t key : {KEY_ESC, KEY_CTRL_C}) {
        memory_push_key(K('x'));
        memory_push_key(key);
        EXPECT_EXIT(
            {
                atexit(print_screen_at_exit);
                prompt_choice("NY");
            },
            ::testing::ExitedWithCode(1),
            "ROW0=\\[Program terminated by user +\\] ROW1=\\[" + std::string(80, ' ') +
                "\\] ATTR7=80 CURSOR=1,0");
        // The child consumed its own copy of the queue. Without emptying the parent's, the second
        // round would meet the leftover ESC first and never test Ctrl-C.
        memory_device_install();
    }
}

TEST_F(Screens, PauseContinuesAndRestoresTheWindow) {
    snapshot_at_key_read();
    set_window(3, 19, 5, 73);
    set_attr(0x1A);
    goto_rc(4, 6);
    memory_push_key(KEY_F1);
    memory_push_key(KEY_UP);
    memory_push_key(KEY_CTRL_C);
    pause_or_abort();
    // The 37-character prompt fills columns 40 to 76, which puts the cursor at 77. Ctrl-C does not
    // end the program here, unlike in the prompts.
    EXPECT_EQ(snapshot, "  Hit any key to continue, ESC to abort    attr 15 cursor 22,77");
    EXPECT_EQ(memory_keys_left(), 0);
    EXPECT_EQ(memory_text(22, 38, 42), std::string(42, ' '));
    EXPECT_EQ(ms.attr[22][40], 15);
    EXPECT_EQ(ms.attr[22][78], 15);
    EXPECT_EQ(ms.attr[22][79], 7);
    EXPECT_EQ(ms.attr[22][39], 7);
    // Window row 4, column 6 is screen 7,11, so window and cursor are both back; the next
    // character shows that the attribute is too.
    expect_cursor(7, 11);
    put_char('z');
    EXPECT_EQ(ms.ch[7][11], 'z');
    EXPECT_EQ(ms.attr[7][11], 0x1A);

    memory_push_key(KEY_ENTER);
    pause_or_abort();
    expect_cursor(7, 12);
}

TEST_F(Screens, PauseEscapeAborts) {
    memory_push_key(KEY_ESC);
    EXPECT_EXIT(
        {
            atexit(print_screen_at_exit);
            pause_or_abort();
        },
        ::testing::ExitedWithCode(1), "ROW0=\\[Program terminated by user +\\]");
}

// The message must land at the top of a cleared screen despite the tiny window. Used as a printf
// format, its "% g" would be read as a conversion, so it also checks that the text is shown
// literally.
TEST_F(Screens, FatalExitLeavesTheMessageAlone) {
    mark_screen();
    set_window(5, 5, 5, 5);
    set_attr(0x4F);
    EXPECT_EXIT(
        {
            atexit(print_screen_at_exit);
            fatal_exit("ERROR: 100% gone");
        },
        ::testing::ExitedWithCode(1),
        "ROW0=\\[ERROR: 100% gone +\\] ROW1=\\[" + std::string(80, ' ') +
            "\\] ATTR7=80 CURSOR=1,0");
}

// Enter at the pause leads on to the abnormal ending, while ESC there ends with the user's message
// instead.
TEST_F(Screens, AbortAbnormallyPausesFirst) {
    memory_push_key(KEY_ENTER);
    EXPECT_EXIT(
        {
            atexit(print_screen_at_exit);
            abort_abnormally();
        },
        ::testing::ExitedWithCode(1), "ROW0=\\[Program terminated abnormally +\\]");
    memory_device_install(); // the child took the Enter, not this process
    memory_push_key(KEY_ESC);
    EXPECT_EXIT(
        {
            atexit(print_screen_at_exit);
            abort_abnormally();
        },
        ::testing::ExitedWithCode(1), "ROW0=\\[Program terminated by user +\\]");
}
