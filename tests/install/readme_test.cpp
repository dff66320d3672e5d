// The README viewer and printer on the memory device, in a fixture folder
// mapped as drive C:.  Each key read takes a snapshot of the viewer's
// window and of the pause prompt, so the pages can be checked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "console/console.h"
#include "install/readme.h"
#include "install/state.h"
#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/dos/testing/fault.h"
#include "platform/bios/testing/memory_device.h"
#include "tests/install/screen_texts.h"
#include "tests/support/drive_fixture.h"

namespace {

const char* const PROMPT = "Hit any key to continue, ESC to abort";

// What the screen showed when a key was read: the viewer's window (rows
// 2-21, columns 4-78), trimmed, and the text at the pause prompt's place.
struct Snapshot {
    Lines window;
    std::string prompt;
};
std::vector<Snapshot> snapshots;

BiosDevice spy;
uint16_t (*memory_read_key)();

std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

uint16_t snapshot_and_read_key() {
    snapshots.push_back({screen_lines(2, 21, 4, 75), trimmed(memory_text(22, 40, 39))});
    return memory_read_key();
}

// The title bar's work window (rows 3-21, columns 5-77), trimmed.
Lines work_rows() {
    Lines rows;
    for (int r = 3; r <= 21; r++) rows.push_back(trimmed(memory_text(r, 5, 73)));
    return rows;
}

// The row of the work window below the one that reads text.
std::string after(const std::string& text) {
    Lines rows = work_rows();
    auto it = std::find(rows.begin(), rows.end(), text);
    if (it == rows.end() || it + 1 == rows.end()) return "<" + text + " not found>";
    return *(it + 1);
}

// A DOS text file of these lines.
std::string dos_text(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

Lines numbered(int first, int last) {
    Lines l;
    for (int i = first; i <= last; i++) l.push_back("line " + std::to_string(i));
    return l;
}

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Readme : public DriveTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DriveTest::SetUp());
        // The printer is a host file of the fixture.
        set_env("DOSDEVICE_LPT1", host("printer").c_str());
        ASSERT_TRUE(dos_init());
        fresh_screen();
        spy = *bios_device();
        memory_read_key = spy.read_key;
        spy.read_key = snapshot_and_read_key;
        bios_set_device(&spy);
        set_screen_texts(&test_install_texts);
        snapshots.clear();
        std::filesystem::create_directory(dir + "/ZOL");
        std::snprintf(install_directory, sizeof install_directory, "C:\\ZOL\\");
    }

    void TearDown() override {
        unset_env("DOSDEVICE_LPT1");
        DriveTest::TearDown();
    }

    void readme(const std::string& bytes) { write_file(dir + "/ZOL/README.DOC", bytes); }

    // Answers Y, then one key for every pause; returns the pages shown,
    // each as the window's rows at its pause.
    std::vector<Lines> view(int pauses) {
        memory_push_text("y");
        for (int i = 0; i < pauses; i++) memory_push_key(KEY_ENTER);
        view_readme();
        EXPECT_EQ(memory_keys_left(), 0);
        std::vector<Lines> pages;
        for (size_t i = 1; i < snapshots.size(); i++) {
            EXPECT_EQ(snapshots[i].prompt, PROMPT) << "pause " << i;
            pages.push_back(snapshots[i].window);
        }
        return pages;
    }
};

TEST_F(Readme, NoToViewOpensNothing) {
    memory_push_text("n");
    view_readme();
    EXPECT_EQ(memory_keys_left(), 0);
    EXPECT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(trimmed(memory_text(3, 5, 73)), "Do you wish to view README.DOC file now? (Y/N) N");
    EXPECT_EQ(trimmed(memory_text(22, 40, 39)), "");
}

TEST_F(Readme, MissingReadme) {
    memory_push_text("Y");
    memory_push_key(KEY_ENTER);
    view_readme();
    EXPECT_EQ(memory_keys_left(), 0);
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[1].prompt, PROMPT);
    EXPECT_EQ(trimmed(memory_text(4, 5, 73)), "Cannot open file README.DOC");
}

TEST_F(Readme, PagesOfNineteenLines) {
    readme(dos_text(numbered(1, 40)));
    std::vector<Lines> pages = view(3);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0], numbered(1, 19));
    EXPECT_EQ(pages[1], numbered(20, 38));
    EXPECT_EQ(pages[2], numbered(39, 40));
}

// Runs of empty lines: the first is shown and counted, the others are
// skipped, and the next line with text starts a new page.
TEST_F(Readme, EmptyLineRuns) {
    struct Case {
        const char* what;
        Lines file;
        std::vector<Lines> pages;
    };
    const Case cases[] = {
        {"one empty line", {"a", "", "b"}, {{"a", "", "b"}}},
        {"three empty lines", {"a", "", "", "", "b"}, {{"a"}, {"b"}}},
        {"two empty lines at the end", {"a", "", ""}, {{"a"}}},
        {"full page ending in an empty line",
         numbered(1, 18) + Lines{"", "", "text"},
         {numbered(1, 18), {}, {"text"}}},
        {"empty first lines", {"", "", "a"}, {{}, {"a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        snapshots.clear();
        readme(dos_text(c.file));
        EXPECT_EQ(view(int(c.pages.size())), c.pages);
    }
}

// A piece is at most 79 characters; the newline of a line of exactly 79
// characters comes as a piece of its own, an empty line.
TEST_F(Readme, LongLinesArriveInPieces) {
    const std::string x79(79, 'x'), y80(80, 'y');
    const Lines x_rows = {x79.substr(0, 75), "xxxx"};
    struct Case {
        const char* what;
        Lines file;
        std::vector<Lines> pages;
    };
    // Nine lines of 79 count 18: the next line fills the page.
    Lines nine, nine_rows;
    for (int i = 0; i < 9; i++) {
        nine.push_back(x79);
        nine_rows = nine_rows + x_rows;
    }
    const Case cases[] = {
        {"79 and 80 characters",
         {x79, "after", y80, "end"},
         {x_rows + Lines{"after", y80.substr(0, 75), "yyyyy", "end"}}},
        {"the newline piece counts", nine + Lines{"a", "b"}, {nine_rows + Lines{"a"}, {"b"}}},
        {"then an empty line: a blank run", {x79, "", "next"}, {x_rows, {"next"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        snapshots.clear();
        readme(dos_text(c.file));
        EXPECT_EQ(view(int(c.pages.size())), c.pages);
    }
}

TEST_F(Readme, TextIsShownAsItIs) {
    readme(dos_text({"100% %d %s %n %%", "tab\there"}));
    std::vector<Lines> pages = view(1);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], (Lines{"100% %d %s %n %%", "tab\there"}));
}

// Text mode: Ctrl-Z ends the file; a line without its line end is still
// shown.
TEST_F(Readme, EndOfTextFile) {
    readme("one\r\ntwo");
    EXPECT_EQ(view(1), (std::vector<Lines>{{"one", "two"}}));
    snapshots.clear();
    readme("one\r\n\x1Ahidden\r\n");
    EXPECT_EQ(view(1), (std::vector<Lines>{{"one"}}));
}

TEST_F(Readme, EscAtAPauseEndsTheProgram) {
    readme(dos_text(numbered(1, 30)));
    memory_push_text("Y");
    memory_push_key(KEY_ESC);
    EXPECT_EXIT(view_readme(), ::testing::ExitedWithCode(1), "");
}

// The print step: answers Y, replaces the default LPT1 with name, and
// continues at the closing pause.
void print_to(const char* name) {
    memory_push_text("Y");
    for (int i = 0; i < 4; i++) memory_push_key(KEY_DEL);
    memory_push_text(name);
    memory_push_key(KEY_ENTER);
    memory_push_key(KEY_ENTER);
    print_readme();
}

TEST_F(Readme, NoToPrintOpensNothing) {
    memory_push_text("N");
    print_readme();
    EXPECT_EQ(memory_keys_left(), 0);
    EXPECT_EQ(trimmed(memory_text(3, 5, 73)), "Do you wish to print README.DOC? (Y/N) N");
}

TEST_F(Readme, PrintToAFileCopiesEveryLine) {
    std::string long_line(200, 'L');
    Lines text = {"first", "", "", "", "100% %s", long_line, "last"};
    readme(dos_text(text));
    print_to("out.txt");
    EXPECT_EQ(memory_keys_left(), 0);
    Lines rows = work_rows();
    EXPECT_EQ(rows[0], "Do you wish to print README.DOC? (Y/N) Y");
    EXPECT_EQ(rows[1], "Enter output device or file (LPT1,LPT2,LPT3...): OUT.TXT");
    EXPECT_EQ(after("Printing..."), "");
    // The output went to the current directory, a DOS text file.
    EXPECT_EQ(read_file(dir + "/OUT.TXT"), dos_text(text));
    EXPECT_EQ(snapshots.back().prompt, PROMPT);
}

// Lines of every length from 0 to 170, so that line ends fall at every
// place of the reads: the copy is the README byte for byte.
TEST_F(Readme, PrintCopiesLargeFileExactly) {
    Lines text;
    for (int i = 0; i < 600; i++) text.push_back(std::string(i * 37 % 171, char('A' + i % 26)));
    readme(dos_text(text));
    print_to("BIG.TXT");
    EXPECT_EQ(memory_keys_left(), 0);
    EXPECT_TRUE(read_file(dir + "/BIG.TXT") == dos_text(text));
}

// LPT1 is the default (here a host file stands for the printer); PRN is
// the same device.
TEST_F(Readme, PrintToTheDefaultDevice) {
    readme(dos_text({"text", "", "more"}));
    memory_push_text("Y");
    memory_push_key(KEY_ENTER);
    memory_push_key(KEY_ENTER);
    print_readme();
    EXPECT_EQ(memory_keys_left(), 0);
    EXPECT_EQ(work_rows()[1], "Enter output device or file (LPT1,LPT2,LPT3...): LPT1");
    EXPECT_EQ(after("Printing..."), "");
    EXPECT_EQ(read_file(dir + "/printer"), dos_text({"text", "", "more"}));

    std::filesystem::remove(dir + "/printer");
    memory_device_install();
    bios_set_device(&spy);
    video_init();
    print_to("PRN");
    EXPECT_EQ(read_file(dir + "/printer"), dos_text({"text", "", "more"}));
}

TEST_F(Readme, PrintFailures) {
    // No README: the message after "Printing...".
    print_to("OUT.TXT");
    EXPECT_EQ(after("Printing..."), "Cannot open file README.DOC");
    EXPECT_FALSE(std::filesystem::exists(dir + "/OUT.TXT"));
    EXPECT_EQ(snapshots.back().prompt, PROMPT);

    // An output that cannot be opened.
    readme(dos_text({"text"}));
    snapshots.clear();
    memory_device_install();
    bios_set_device(&spy);
    video_init();
    print_to("NODIR\\OUT.TXT");
    EXPECT_EQ(memory_keys_left(), 0);
    EXPECT_EQ(after("Printing..."), "Error writing to device");
    EXPECT_EQ(snapshots.back().prompt, PROMPT);

    // A write that fails once the output is open (a full disk, a printer
    // gone): said once, counted as an error line, the copy ends there.
    readme(dos_text(numbered(1, 2000)));
    for (const char* device : {"/dev/full", "/dev/null"}) {
        SCOPED_TRACE(device);
        set_env("DOSDEVICE_LPT1", device);
        ASSERT_TRUE(dos_init());
        snapshots.clear();
        memory_device_install();
        bios_set_device(&spy);
        video_init();
        reset_error_lines();
        print_to("LPT1");
        EXPECT_EQ(memory_keys_left(), 0);
        bool full = std::string(device) == "/dev/full";
        EXPECT_EQ(after("Printing..."), full ? "Error writing to device" : "");
        EXPECT_EQ(error_lines_shown(), full ? 1u : 0u);
        EXPECT_EQ(snapshots.back().prompt, PROMPT);
    }
}

} // namespace
