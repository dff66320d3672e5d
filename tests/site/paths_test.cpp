// The DOS paths the programs build: a typed directory made whole, and a
// file's path in a directory.
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include "console/console.h"
#include "platform/dos/dos.h"
#include "site/paths.h"
#include "tests/support/drive_fixture.h"

namespace {

// Drive A: (the current directory) and D: beside the fixture's C:.
class QualifyDirectory : public DriveTest {
  protected:
    std::string a;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DriveTest::SetUp());
        a = dir + "/a";
        std::filesystem::create_directory(a);
        std::filesystem::create_directory(dir + "/d");
        set_env("DOSDRIVE_A", a.c_str());
        set_env("DOSDRIVE_D", (dir + "/d").c_str());
        ASSERT_EQ(chdir(a.c_str()), 0);
        ASSERT_TRUE(dos_init());
    }

    void TearDown() override {
        unset_env("DOSDRIVE_A");
        unset_env("DOSDRIVE_D");
        DriveTest::TearDown();
    }
};

struct QualifyCase {
    const char* cwd; // host folder under drive A:, the current directory
    const char* typed;
    const char* qualified;
};

TEST_F(QualifyDirectory, Cases) {
    std::filesystem::create_directories(a + "/SUB/DIR");
    const QualifyCase cases[] = {
        {"", "C:\\ZOL", "C:\\ZOL"},
        {"", "C:\\ZOL\\", "C:\\ZOL"},
        {"", "ZOL", "A:\\ZOL"},
        {"", "", "A:"},
        {"", "\\ZOL", "A:\\ZOL"},
        {"", "D:\\", "D:"},
        {"", "D:", "D:"},
        {"", "D:ZOL", "D:\\ZOL"},
        {"", "Q:ZOL", "Q:\\ZOL"},     // invalid drive: counts as its root
        {"", "AB:ZOL", "AB:ZOL"},     // longer drive part: as typed
        {"", "ZOL\\\\", "A:\\ZOL\\"}, // only one backslash goes
        {"", "..\\X", "A:\\..\\X"},   // nothing resolved
        {"/SUB/DIR", "ZOL", "A:\\SUB\\DIR\\ZOL"},
        {"/SUB/DIR", "", "A:\\SUB\\DIR"},
        {"/SUB/DIR", "A:X", "A:\\SUB\\DIR\\X"},
        {"/SUB/DIR", "A:\\X", "A:\\X"},
        {"/SUB/DIR", "D:X", "D:\\X"},
    };
    for (const QualifyCase& q : cases) {
        ASSERT_EQ(chdir((a + q.cwd).c_str()), 0);
        ASSERT_TRUE(dos_init());
        char out[QUALIFY_BUFFER_SIZE];
        std::memset(out, 'x', sizeof out);
        qualify_directory(out, q.typed);
        EXPECT_STREQ(out, q.qualified) << "typed '" << q.typed << "' in A:" << q.cwd;
    }
}

TEST_F(QualifyDirectory, LongestResultFitsTheBuffer) {
    // A current directory of 62 characters and 49 typed ones.
    std::string path = a;
    std::string dos;
    for (int i = 0; i < 7; i++) {
        path += "/DIRNAME" + std::to_string(i);
        dos += (i ? "\\" : "") + std::string("DIRNAME") + std::to_string(i);
    }
    std::filesystem::create_directories(path);
    ASSERT_EQ(chdir(path.c_str()), 0);
    ASSERT_TRUE(dos_init());
    char cwd[64];
    ASSERT_EQ(current_directory('A', cwd), 0);
    ASSERT_EQ(std::string(cwd), dos);
    std::string typed(49, 'X');
    char out[QUALIFY_BUFFER_SIZE];
    qualify_directory(out, typed.c_str());
    EXPECT_EQ(std::string(out), "A:\\" + dos + "\\" + typed);
}

// A directory is cut after 63 characters, the whole path after 79.
TEST(BuildFilePath, LimitsOfTheDirectoryAndThePath) {
    char out[80];
    build_file_path(out, "C:\\ZOL\\", "ZOL.CF5");
    EXPECT_STREQ(out, "C:\\ZOL\\ZOL.CF5");
    std::string dir70(70, 'D'), name30(30, 'N');
    build_file_path(out, dir70.c_str(), "X.DAT");
    EXPECT_EQ(std::string(out), std::string(63, 'D') + "X.DAT");
    std::memset(out, '?', sizeof out);
    build_file_path(out, dir70.c_str(), name30.c_str());
    EXPECT_EQ(std::string(out), std::string(63, 'D') + std::string(16, 'N'));
}

} // namespace
