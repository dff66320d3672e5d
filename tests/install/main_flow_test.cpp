// The installer's main flow: the distribution check, the install directory,
// the installed version and the choice screen.
#include <cerrno>
#include "install/main_flow.h"
#include "install_fixture.h"

namespace {

// Runs the installer's steps one by one and then as a whole, with the keys queued before each call
// and the text read back from the memory screen. The steps share globals: set_install_directory
// fills install_directory, which probe_installed_version reads, leaving its result in
// installed_major and installed_minor. SetUp takes back part of the base fixture, so a test starts
// with no C:\ZOL and an empty install_directory, and a test that needs them sets them again. Paths
// that end the program run inside EXPECT_EXIT, in a child process, so the keys and globals of the
// test itself stay as they were.
class MainFlow : public InstallTest {
  protected:
    // The base goes first because it creates the drives and C:\ZOL. std::filesystem::remove takes
    // only an empty directory, which is how the base leaves it.
    void SetUp() override {
        InstallTest::SetUp();
        set_screen_texts(&install_texts);
        std::filesystem::remove(c + "/ZOL");
        install_directory[0] = '\0';
    }
};

// ZOL.COM alone does not pass for the distribution disk; INSTALL.EXE is what the whole-run test
// adds. The queued Enter is bait: it must still be there afterwards.
TEST_F(MainFlow, WithoutInstallExeTheTwoLinesAndExitCodeOne) {
    write_file(a + "/ZOL.COM", "program");
    memory_push_text("\r");
    EXPECT_EQ(install_main(), 1);
    // The fixture pointed work_buffer at a static array, which must not be freed. This works only
    // because install_main puts a heap block there, even when it returns early, and leaves freeing
    // it to the caller.
    std::free(work_buffer);
    EXPECT_EQ(lines(0, 0, 80, 24),
              (Lines{"You must log on to the original ZOL floppy to run this program.",
                     "If floppy is in drive A, type 'A:' at DOS prompt."}));
    EXPECT_EQ(memory_keys_left(), 1); // no prompt was shown
}

TEST_F(MainFlow, DefaultDirectoryIsCreated) {
    set_install_directory("C:\\ZOL");
    EXPECT_EQ(lines(),
              (Lines{"ZOL directory set to:  C:\\ZOL", "", "Creating directory:  C:\\ZOL"}));
    EXPECT_STREQ(install_directory, "C:\\ZOL\\");
    EXPECT_TRUE(std::filesystem::is_directory(c + "/ZOL"));
    // The title bar is up.
    EXPECT_EQ(memory_text(0, 0, 16), "ZOL Install 4.90");
}

// A plain file blocks the name just as a directory does: it is reported as existing, keeps its
// contents, and install_directory is still set. The second screen shows none of the first call's
// lines, so each call starts with an empty window.
TEST_F(MainFlow, ExistingDirectoryOrFileOfThatNameIsNotCreated) {
    std::filesystem::create_directory(c + "/ZOL");
    set_install_directory("C:\\ZOL");
    EXPECT_EQ(lines(), (Lines{"ZOL directory set to:  C:\\ZOL", "", "Directory already exists"}));
    EXPECT_STREQ(install_directory, "C:\\ZOL\\");

    write_file(c + "/OTHER", "a file");
    set_install_directory("C:\\OTHER");
    EXPECT_EQ(lines(), (Lines{"ZOL directory set to:  C:\\OTHER", "", "Directory already exists"}));
    EXPECT_EQ(read_file(c + "/OTHER"), "a file");
    EXPECT_STREQ(install_directory, "C:\\OTHER\\");
}

TEST_F(MainFlow, RootIsNeitherSearchedNorCreated) {
    set_install_directory("D:\\");
    EXPECT_EQ(lines(), (Lines{"ZOL directory set to:  D:\\"}));
    EXPECT_STREQ(install_directory, "D:\\");

    set_install_directory(""); // the current directory: the root of A:
    EXPECT_EQ(lines(), (Lines{"ZOL directory set to:  A:\\"}));
    EXPECT_STREQ(install_directory, "A:\\");

    set_install_directory("ZOL");
    EXPECT_EQ(lines(),
              (Lines{"ZOL directory set to:  A:\\ZOL", "", "Creating directory:  A:\\ZOL"}));
    EXPECT_STREQ(install_directory, "A:\\ZOL\\");
}

// The parent C:\NONE does not exist, and the installer must not create it on the way. The message
// is visible only while the pause waits for its key, so the dump has to be installed before the
// call; in the pattern # stands for a screen character of 128 or above.
TEST_F(MainFlow, DirectoryThatCannotBeCreatedEndsAbnormally) {
    EXPECT_EXIT(
        {
            dump_screen_at_key_reads();
            print_top_row_at_exit();
            memory_push_key(KEY_ENTER); // the pause before the end
            set_install_directory("C:\\NONE\\ZOL");
        },
        ::testing::ExitedWithCode(1),
        "\\|#    ERROR: cannot create directory:  C:\\\\NONE\\\\ZOL   (.|\n)*"
        "\\[Program terminated abnormally *\\]");
    EXPECT_FALSE(exists(c + "/NONE"));
}

TEST_F(MainFlow, DirectoryTooLongForTheFieldEndsAbnormally) {
    // A:\ and 59 characters make 62: accepted; one more is refused.
    std::string dir59 = "DIRNAME1\\DIRNAME2\\DIRNAME3\\DIRNAME4\\DIRNAME5\\DIRNAME6\\ABCDE";
    ASSERT_EQ(dir59.size(), 59u);
    std::filesystem::create_directories(a +
                                        "/DIRNAME1/DIRNAME2/DIRNAME3/DIRNAME4/DIRNAME5/DIRNAME6");
    // Typed while the current directory is A:\DIRNAME1\...\DIRNAME6.
    ASSERT_EQ(chdir((a + "/DIRNAME1/DIRNAME2/DIRNAME3/DIRNAME4/DIRNAME5/DIRNAME6").c_str()), 0);
    ASSERT_TRUE(dos_init());
    set_install_directory("ABCDE");
    EXPECT_STREQ(install_directory, ("A:\\" + dir59 + "\\").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(
        a + "/DIRNAME1/DIRNAME2/DIRNAME3/DIRNAME4/DIRNAME5/DIRNAME6/ABCDE"));

    // ABCDEF gives 3 + 60 = 63 characters before the closing backslash, one over the limit. The
    // refusal comes before anything is created, as the check after the exit shows.
    EXPECT_EXIT(
        {
            dump_screen_at_key_reads();
            print_top_row_at_exit();
            memory_push_key(KEY_ENTER);
            set_install_directory("ABCDEF");
        },
        ::testing::ExitedWithCode(1),
        "\\|#    ERROR: directory name too long:  A:\\\\DIRNAME1(.|\n)*"
        "\\[Program terminated abnormally *\\]");
    EXPECT_FALSE(exists(a + "/DIRNAME1/DIRNAME2/DIRNAME3/DIRNAME4/DIRNAME5/DIRNAME6/ABCDEF"));
}

// One ZOL.COM and what the probe makes of it. A major of 0 means no usable version, and minor is
// then not compared, so the 20 in the ZOL0K row has no effect.
struct VersionCase {
    std::string zol_com; // empty: no ZOL.COM
    Lines shown;
    int major, minor;
};

TEST_F(MainFlow, InstalledVersion) {
    std::filesystem::create_directory(c + "/ZOL");
    std::strcpy(install_directory, "C:\\ZOL\\");
    // The five version bytes start at offset 3, after three leading bytes, and the file comes to
    // 20 bytes. The rows fit this reading: a digit counts as itself, a letter from A = 10 upward,
    // so K is 75 - 55 = 20 and 0x91 is 145 - 55 = 90, while the small bytes 4 and 11 are taken as
    // they are. The files of 10 and 15 bytes are too short and give a read error instead of an
    // invalid signature.
    auto sig = [](const std::string& five) { return "\xE9\x01\x02" + five + "12345678" + "rest"; };
    const VersionCase cases[] = {
        {"", {}, 0, 0},
        {sig("ZOL4K"), {"", "ZOL version 4.20 found"}, 4, 20},
        {sig(std::string("ZOL\x04\x0B", 5)), {"", "ZOL version 4.11 found"}, 4, 11},
        {sig("ZOL4\x91"), {"", "ZOL version 4.90 found"}, 4, 90},
        {sig("ZOL35"), {"", "ZOL version 3.05 found"}, 3, 5},
        {sig("ZOL0K"), {"", "Invalid ZOL.COM"}, 0, 20},
        {sig("zol4K"), {"", "Invalid ZOL.COM"}, 0, 0},
        {"ZOL4K12345", {"", "ERROR: cannot read file ZOL.COM"}, 0, 0},
        {std::string("\xE9\x01\x02ZOL4K12345678", 15),
         {"", "ERROR: cannot read file ZOL.COM"},
         0,
         0},
    };
    for (const VersionCase& v : cases) {
        std::filesystem::remove(c + "/ZOL/ZOL.COM");
        if (!v.zol_com.empty()) write_file(c + "/ZOL/ZOL.COM", v.zol_com);
        // A new device and window for every case, or the lines of the case before would still be
        // on the screen.
        memory_device_install();
        video_init();
        set_window(3, 19, 5, 73);
        // No row expects 7, so a probe that returned without setting the major would be noticed.
        installed_major = 7;
        installed_minor = 0;
        probe_installed_version();
        EXPECT_EQ(lines(), v.shown) << v.zol_com;
        EXPECT_EQ(installed_major, v.major) << v.zol_com;
        if (v.major != 0) {
            EXPECT_EQ(installed_minor, v.minor) << v.zol_com;
        }
    }
}

TEST_F(MainFlow, ZolComThatCannotBeOpened) {
    std::filesystem::create_directory(c + "/ZOL");
    std::strcpy(install_directory, "C:\\ZOL\\");
    write_file(c + "/ZOL/ZOL.COM", "\xE9\x01\x02ZOL4K12345678");
    // The file is present and complete, so the error can come only from the failed open. Unlike a
    // missing ZOL.COM, which is passed over without a message, this one is reported with a bell.
    fault_set(FAULT_OPEN, 0, EACCES, -1);
    probe_installed_version();
    fault_clear();
    EXPECT_EQ(lines(), (Lines{"", "ERROR: cannot open file ZOL.COM"}));
    EXPECT_EQ(installed_major, 0);
    EXPECT_EQ(memory_screen().bells, 1);
}

// x, 3, Enter and F1 are read and dropped, and 2 is taken at once without an Enter. The result is
// the character's code, not the number 2.
TEST_F(MainFlow, ChoiceScreenTakesOnlyOneOrTwo) {
    memory_push_text("x3");
    memory_push_key(KEY_ENTER);
    memory_push_key(KEY_F1);
    memory_push_text("2");
    EXPECT_EQ(prompt_install_choice(), unsigned('2'));
    EXPECT_EQ(memory_keys_left(), 0);
    Lines shown = lines(4, 10, 60, 20);
    ASSERT_EQ(shown.size(), 15u);
    EXPECT_EQ(shown[0], "(1) INSTALL ZOL SOFTWARE VERSION 4.90");
    EXPECT_EQ(shown[9], "(2) REMOVE ZOL SOFTWARE PREVIOUS TO 4.90");
    EXPECT_EQ(shown[12], "    Does not delete any data, just program files");
    EXPECT_EQ(shown[14], "Your choice: 2");

    memory_push_text("1");
    EXPECT_EQ(prompt_install_choice(), unsigned('1'));
}

// No second key is queued: leaving by Escape has no pause, unlike the error exits above.
TEST_F(MainFlow, EscapeAtTheChoiceEndsTheProgram) {
    EXPECT_EXIT(
        {
            print_top_row_at_exit();
            memory_push_key(KEY_ESC);
            prompt_install_choice();
        },
        ::testing::ExitedWithCode(1), "\\[Program terminated by user *\\]");
}

TEST_F(MainFlow, WholeRunUpToTheChoiceOfRemoval) {
    write_file(a + "/INSTALL.EXE", "installer");
    // The screen is blank again when install_main returns, so the screens in between can be
    // checked only through these dumps. They go to standard error, which is why it is captured
    // around the call.
    dump_screen_at_key_reads();
    // Accept C:\ZOL, continue, choose 2, continue after the removal.
    memory_push_key(KEY_ENTER);
    memory_push_key(KEY_ENTER);
    memory_push_text("2");
    memory_push_key(KEY_ENTER);
    testing::internal::CaptureStderr();
    int code = install_main();
    std::free(work_buffer);
    std::string screens = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(memory_keys_left(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(c + "/ZOL"));
    EXPECT_NE(screens.find("|#           #  Enter directory in which to install ZOL:"),
              std::string::npos)
        << screens;
    EXPECT_NE(screens.find("ZOL directory set to:  C:\\ZOL"), std::string::npos);
    EXPECT_NE(screens.find("Your choice:"), std::string::npos);
    EXPECT_NE(screens.find("Removing old ZOL files..."), std::string::npos);
    // The screen is reset at the end.
    EXPECT_EQ(lines(0, 0, 80, 24), Lines{});
}

} // namespace
