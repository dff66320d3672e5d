// The error reporter: the screen line as given, the count for exit code 3
// tied to the call (not to the words shown), and the text for standard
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
                 "EM000020.ZOL");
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

TEST(ErrorText, LineWithoutIndentWordBellOrTheFilesName) {
    struct Case {
        const char* line;
        const char* file;
        const char* text;
    } cases[] = {
        {"  ERROR: cannot delete file EM000020.ZOL\a\n", "EM000020.ZOL", "cannot delete file"},
        {"\nERROR: cannot create directory:  C:\\ZOL\a\n", "C:\\ZOL", "cannot create directory"},
        {"ERROR: Cannot create file C:\\ZOL\\ZOL.COM\a\n", "C:\\ZOL\\ZOL.COM",
         "Cannot create file"},
        // The file's last part, where the line names only that.
        {"  ERROR: file AP1990.ZOL is not a year file\a\n", "C:\\AP\\AP1990.ZOL",
         "file is not a year file"},
        {"ERROR: folder C:\\ZOL\\ANNA: no such folder\a\n", "C:\\ZOL\\ANNA",
         "folder: no such folder"},
        // A name inside another word stays.
        {"  ERROR: cannot open file XEMMAIL.MBX\a\n", "EMMAIL.MBX", "cannot open file XEMMAIL.MBX"},
        {"ERROR: cannot write to file\a", nullptr, "cannot write to file"},
        {"Error writing to device\n", "LPT1", "Error writing to device"},
        {"  ERROR: mailbox not read in full, no message deleted\a\n", nullptr,
         "mailbox not read in full, no message deleted"},
    };
    for (const Case& c : cases) {
        char out[256];
        error_text_for_stderr(c.line, c.file, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.line;
    }
    char small[8];
    error_text_for_stderr("ERROR: cannot read the directory\a\n", nullptr, small, sizeof small);
    EXPECT_STREQ(small, "cannot ");
}
