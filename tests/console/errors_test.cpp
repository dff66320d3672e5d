// The error reporter: the screen line as given, the count for exit code 3
// tied to the call (not to the words shown), and the words for standard
// error.
#include <gtest/gtest.h>
#include <string>
#include "console/errors.h"
#include "console/format.h"
#include "tests/support/drive_fixture.h"

class ErrorLines : public DriveTest {
  protected:
    void SetUp() override {
        DriveTest::SetUp();
        fresh_screen();
    }
};

TEST_F(ErrorLines, ShownAsWrittenAndCountedByTheCallAlone) {
    report_error("EM000020.ZOL", "Permission denied", "  ERROR: cannot delete file %s\a\n",
                 error_name("EM000020.ZOL"));
    report_error(nullptr, nullptr, "Cannot open file README.DOC");
    EXPECT_EQ(screen_lines(),
              (Lines{"  ERROR: cannot delete file EM000020.ZOL", "Cannot open file README.DOC"}));
    EXPECT_EQ(error_lines_shown(), 2u);
    // Words alone count for nothing: a typed name, a heading.
    screen_printf("\nERROR ZOL\nFolder ERROR\n");
    EXPECT_EQ(error_lines_shown(), 2u);
    reset_error_lines();
    EXPECT_EQ(error_lines_shown(), 0u);
}

// The words standard error and the system log give: the format without its
// frame (indent, "ERROR: ", bell, newline) and without the file's name.
TEST(ErrorWords, TheFormatWithoutItsFrameOrTheFilesName) {
    struct Case {
        const char* format;
        int name; // the ErrorName's place among the arguments, or -1
        const char* a;
        const char* b;
        const char* words;
    } cases[] = {
        {"  ERROR: cannot delete file %s\a\n", 0, "EM000020.ZOL", "", "cannot delete file"},
        // A name that ends the words takes what stood before it.
        {"\nERROR: cannot create directory:  %s\a\n", 0, "C:\\ZOL", "", "cannot create directory"},
        {"  ERROR: file %s is not a year file\a\n", 0, "AP1990.ZOL", "", "file is not a year file"},
        {"ERROR: folder %s: %s\a\n", 0, "C:\\ZOL\\ANNA", "no such folder",
         "folder: no such folder"},
        {"%s is gone\n", 0, "X", "", "is gone"},
        // Text that is no name stays, the same words or not.
        {"  ERROR: %s are one DOS name, not read\a\n", -1, "EM1.ZOL and em1.zol", "",
         "EM1.ZOL and em1.zol are one DOS name, not read"},
        {"  ERROR: %s: cannot rename %s\a\n", 1, "EMAIL.ZOL", "EMAIL.ZOL",
         "EMAIL.ZOL: cannot rename"},
        {"ERROR: cannot write to file\a", -1, "", "", "cannot write to file"},
        {"Error writing to device\n", -1, "", "", "Error writing to device"},
        {"100%% gone%s", -1, "", "", "100% gone"},
    };
    for (const Case& c : cases) {
        char out[256];
        error_words(out, sizeof out, c.format, c.name, c.a, c.b);
        EXPECT_STREQ(out, c.words) << c.format;
    }
    // The name counted among numbers and widths.
    char out[256];
    error_words(out, sizeof out, "  ERROR: %-*s file %s of %u gone\a\n", 2, 4, "ab", "NAME", 7);
    EXPECT_STREQ(out, "ab   file of 7 gone");
    char small[8];
    error_words(small, sizeof small, "ERROR: cannot read the directory\a\n", -1);
    EXPECT_STREQ(small, "cannot ");
}
