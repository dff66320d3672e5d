// The transcript of the console's output: the plain device's engine, fed
// beside the memory device, as the log receives it.  Each case runs a piece
// of a program's screen work and compares the lines handed on.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "console/format.h"
#include "console/product.h"
#include "console/screen.h"
#include "console/screens.h"
#include "platform/bios/bios.h"
#include "platform/bios/plain.h"
#include "platform/bios/testing/memory_device.h"

static std::vector<std::string> lines;

// A line with the log's note of it, if any, behind " | ".
static void take_line(const char* text, size_t length) {
    lines.emplace_back(text, length);
    size_t note_length;
    const char* note = transcript_line_note(&note_length);
    if (note_length > 0) lines.back() += " | " + std::string(note, note_length);
}

static const ScreenTexts texts = {
    .title = "ZOL Test 1.00",
    .maker = PRODUCT_MAKER,
    .banner = {PRODUCT_BANNER[0], PRODUCT_BANNER[1], PRODUCT_BANNER[2]},
    .version_line = "Version 4.90",
    .program_line = "Test Program",
    .description = {"A description line"},
    .description_row = {10},
    .description_count = 1,
    .notice = PRODUCT_NOTICE,
    .work_top = 3,
    .work_height = 19,
    .work_left = 4,
    .work_width = 72,
};

class Transcript : public ::testing::Test {
  protected:
    void SetUp() override {
        memory_device_install();
        transcript_tee_install(take_line);
        lines.clear();
        set_screen_texts(&texts);
        set_pauses_continue(false);
        video_init();
        reset_screen();
    }
    void TearDown() override { set_pauses_continue(false); }
    std::vector<std::string> finish() {
        transcript_flush();
        return lines;
    }
};

TEST_F(Transcript, InformationScreenWithoutItsFrameQuestionWithItsAnswer) {
    show_info_screen();
    print_centred(19, "Do you wish? ");
    memory_push_text("xy");
    EXPECT_EQ(prompt_choice("NY"), unsigned('Y'));
    std::vector<std::string> want = {
        "                    ─────┐  ┌────┐  │",
        "──────────────────  ┌────┘  │    │  │       ───────────────────",
        "                    └─────  └────┘  └─────",
        "Version 4.90",
        "Test Program",
        "A description line",
        // The question comes with its answer, in the screen's reading
        // order: above the notice.
        "Do you wish? Y",
        std::string(PRODUCT_NOTICE),
    };
    EXPECT_EQ(finish(), want);
}

// Every line of the work window once, in order, also the ones that scrolled
// away; the title bar first; no frame.
TEST_F(Transcript, ScrolledLinesComeOnceInOrder) {
    show_title_bar();
    for (int i = 1; i <= 40; i++) screen_printf("line %d\n", i);
    std::vector<std::string> got = finish();
    ASSERT_EQ(got.size(), 41u);
    EXPECT_EQ(got[0], "ZOL Test 1.00" + std::string(62 - 13, ' ') + PRODUCT_MAKER);
    for (int i = 1; i <= 40; i++) EXPECT_EQ(got[i], "line " + std::to_string(i));
}

TEST_F(Transcript, IndentKeptBellDroppedControlCodesAsGlyphs) {
    show_title_bar();
    screen_printf("  ERROR: cannot delete file X\a\n");
    put_char(1);
    put_char(0x1B);
    put_char(0xC9);
    new_line();
    std::vector<std::string> got = finish();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], "  ERROR: cannot delete file X");
    EXPECT_EQ(got[2], "☺←╔");
}

// Text from a file ("%#s") cannot move the cursor where lines are written
// down: each control byte shows as \xNN, in one line however it wraps;
// code page 437's 0x80-0x9F are letters.  On a screen alone a CR still
// returns the cursor.
TEST_F(Transcript, FileTextShowsItsControlBytesAsHex) {
    show_title_bar();
    screen_printf("  %d '%#s'\n", 5,
                  "Meeting\r2026-12-25T02:30:00+01:00 zol-calmove 1.0.0 end\nX\x1b\x7f\x80\x9f");
    std::vector<std::string> got = finish();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1],
              "  5 'Meeting\\x0d2026-12-25T02:30:00+01:00 zol-calmove 1.0.0 "
              "end\\x0aX\\x1b\\x7fÇƒ'");

    memory_device_install();
    video_init();
    reset_screen();
    screen_printf("ab%#s", "xy\rZ");
    EXPECT_EQ(memory_text(0, 0, 4), "Zbxy");
}

// A note for the log goes with its line, also when the line scrolls away
// or wraps, and only with it.
TEST_F(Transcript, NotesGoWithTheirLines) {
    show_title_bar();
    transcript_note(" (EM000020.ZOL)");
    screen_printf("Deleting message 20\n");
    screen_printf("Deleting message 21\n");
    for (int i = 0; i < 30; i++) screen_printf("line %d\n", i);
    transcript_note(": Permission denied");
    screen_printf("%s\n", std::string(100, 'w').c_str());
    std::vector<std::string> got = finish();
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[1], "Deleting message 20 |  (EM000020.ZOL)");
    EXPECT_EQ(got[2], "Deleting message 21");
    EXPECT_EQ(got.back(), std::string(100, 'w') + " | : Permission denied");
}

// A pause shows the key taken, or no key when --yes continues it; a key
// that changed its line (a choice, a field) is not repeated.
TEST_F(Transcript, PausesShowTheirKey) {
    struct Case {
        const char* keys;
        bool continues;
        const char* want;
    } cases[] = {
        {"\r", false, "Hit any key to continue, ESC to abort <Enter>"},
        {" ", false, "Hit any key to continue, ESC to abort <Space>"},
        {"q", false, "Hit any key to continue, ESC to abort <q>"},
        {"", true, "Hit any key to continue, ESC to abort"},
    };
    for (const Case& c : cases) {
        SetUp();
        set_pauses_continue(c.continues);
        show_title_bar();
        screen_printf("work\n");
        memory_push_text(c.keys);
        pause_or_abort();
        std::vector<std::string> got = finish();
        ASSERT_EQ(got.size(), 3u) << c.want;
        EXPECT_EQ(got[1], "work");
        EXPECT_EQ(got[2], c.want);
    }
}

TEST_F(Transcript, FieldComesOnceAsAccepted) {
    show_title_bar();
    screen_printf("Enter directory: ");
    char entry[50] = "C:\\ZOL";
    for (int i = 0; i < 6; i++) memory_push_key(KEY_DEL);
    memory_push_text("DATA\r");
    prompt_field(entry, 20);
    screen_printf("\nAnswered: ");
    char answered[50] = "C:\\ZOL";
    prompt_field_answer(answered, 20, "D:\\X");
    std::vector<std::string> got = finish();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], "Enter directory: DATA");
    EXPECT_EQ(got[2], "Answered: D:\\X");
}

TEST_F(Transcript, SameLineWrittenAgainComesOnce) {
    print_centred(5, "Centred");
    print_centred(5, "Centred");
    print_centred(6, "Other");
    clear_window();
    print_centred(5, "Centred");
    EXPECT_EQ(finish(), (std::vector<std::string>{"Centred", "Other", "Centred"}));
}

TEST(TranscriptKeyNames, Table) {
    struct {
        uint16_t key;
        const char* name;
    } cases[] = {
        {KEY_ENTER, "Enter"},
        {KEY_ESC, "ESC"},
        {KEY_CTRL_C, "Ctrl-C"},
        {KEY_TAB, "Tab"},
        {KEY_F1, "F1"},
        {KEY_F10, "F10"},
        {KEY_UP, "Up"},
        {KEY_DEL, "Del"},
        {key_for_char('a'), "a"},
        {key_for_char(' '), "Space"},
        {0x0041, "A"},
        {0x7700, "key 7700"},
    };
    for (const auto& c : cases) {
        char name[16];
        transcript_key_name(c.key, name);
        EXPECT_STREQ(name, c.name);
    }
}

// A line wider than the window wraps over rows on the screen and comes as
// one line, blanks at the wrap kept; a line that fills its row exactly,
// then a new line, is one line too (the empty row it leaves is none).
TEST_F(Transcript, WrappedLinesComeWhole) {
    show_title_bar(); // work window 72 wide
    std::string long_line, word = "word ";
    while (long_line.size() < 400) long_line += word;
    std::string exact(72, 'x');
    screen_printf("%s\n", long_line.c_str());
    screen_printf("%s\n", exact.c_str());
    screen_printf("after\n");
    // Enough lines to scroll the wrapped rows away one by one.
    for (int i = 0; i < 30; i++) screen_printf("line %d\n", i);
    std::vector<std::string> got = finish();
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[1], long_line.substr(0, long_line.size() - 1));
    EXPECT_EQ(got[2], exact);
    EXPECT_EQ(got[3], "after");
    EXPECT_EQ(got.size(), 34u);
}

// A blank that falls on the wrap stays: on the full screen (80 columns) and
// in a work window, lines of 79, 80, 81 and 160 columns whose blank stands
// in the wrap's last column, or in the first column of the row below.
TEST_F(Transcript, BlankAtTheWrapKept) {
    struct Window {
        bool title_bar;
        size_t width;
    } windows[] = {{false, 80}, {true, 72}};
    for (const Window& w : windows) {
        for (size_t length : {w.width - 1, w.width, w.width + 1, 2 * w.width}) {
            for (size_t blank : {w.width - 1, w.width}) {
                if (blank >= length - 1) continue;
                SetUp();
                if (w.title_bar) show_title_bar();
                std::string text(length, 'x');
                text[blank] = ' ';
                screen_printf("%s\n", text.c_str());
                screen_printf("after\n");
                std::vector<std::string> got = finish();
                ASSERT_GE(got.size(), 2u);
                EXPECT_EQ(got[got.size() - 2], text)
                    << "width " << w.width << ", length " << length << ", blank " << blank;
            }
        }
    }
}
