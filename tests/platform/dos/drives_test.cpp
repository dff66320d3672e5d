// The drive map: DOSDRIVE_A to DOSDRIVE_Z, the working directory, the
// current drive and directories.
#include <cstdio>
#include "tests/platform/dos/dos_fixture.h"

using DosDrives = DosFixture;

// dos_init's result (0 or -1) and what it wrote on standard error.
static int init_capturing(std::string* message) {
    // Sends out whatever stderr still buffers before descriptor 2 is swapped, so that older text
    // cannot land in the captured message.
    fflush(stderr);
    int saved = dup(2);
    char path[] = "/tmp/zol-dos-stderr.XXXXXX";
    int fd = mkstemp(path);
    // The descriptor itself is redirected, not the stream, so output is caught whether it goes
    // through stdio or straight to descriptor 2.
    dup2(fd, 2);
    int rc = dos_init() ? 0 : -1;
    // Standard error comes back before the message is read, so a later failure report is visible
    // again. Closing saved keeps repeated calls from using up descriptors.
    dup2(saved, 2);
    close(saved);
    message->clear();
    char buffer[512];
    ssize_t n;
    // Descriptors fd and 2 shared one file offset, which the writes left at the end. Without the
    // rewind the loop would read nothing.
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buffer, sizeof buffer)) > 0) message->append(buffer, size_t(n));
    close(fd);
    unlink(path);
    return rc;
}

// Each case changes one variable, expects the start to fail with a line naming that variable, and
// then restores the environment, so that the next failure can only come from its own setting.
TEST_F(DosDrives, BadSettingsAreRefusedNamingTheVariable) {
    make_file("plain.txt", "x");
    struct Case {
        const char* variable;
        std::string value;
    } cases[] = {
        {"DOSDRIVE_D", "relative/dir"},     {"DOSDRIVE_E", dir + "/missing"},
        {"DOSDRIVE_F", dir + "/plain.txt"}, {"DOSDRIVE_Z", ""},
        {"DOSDRIVE_C", "C:\\ZOL"},
    };
    for (const Case& c : cases) {
        // Copied into a string because the later setenv may invalidate the pointer from getenv.
        // DOSDRIVE_C must be set on entry, since a string cannot be built from null.
        std::string saved_c = getenv("DOSDRIVE_C");
        setenv(c.variable, c.value.c_str(), 1);
        std::string message;
        EXPECT_EQ(init_capturing(&message), -1) << c.variable;
        EXPECT_NE(message.find(c.variable), std::string::npos) << message;
        EXPECT_EQ(message.back(), '\n');
        // The unset comes before the restore: in the DOSDRIVE_C case both touch the same variable,
        // and the other order would leave C: without its root.
        unsetenv(c.variable);
        setenv("DOSDRIVE_C", saved_c.c_str(), 1);
    }
    // The same process can start normally after failed starts, once the settings are good again.
    EXPECT_TRUE(dos_init());
}

// The working directory lies under three roots at once: C: at the temporary folder, F: at zol and
// G: at zol/data. G: has the longest root and so must win.
TEST_F(DosDrives, TheLongestRootHoldingTheWorkingDirectoryIsCurrent) {
    make_dir("zol");
    make_dir("zol/data");
    make_dir("zol/data/Sub");
    setenv("DOSDRIVE_F", host("zol").c_str(), 1);
    setenv("DOSDRIVE_G", host("zol/data").c_str(), 1);
    ASSERT_EQ(chdir(host("zol/data/Sub").c_str()), 0);
    ASSERT_TRUE(dos_init());
    // Two numberings are in use. dos_current_drive counts A: as 0, so G: is 6;
    // dos_current_directory takes 0 for the current drive and counts A: as 1, so 3 is C: and 6 is
    // F:.
    EXPECT_EQ(dos_current_drive(), 6);
    char buffer[64];
    ASSERT_EQ(dos_current_directory(0, buffer), DOS_OK);
    // The directory is given in upper case, without drive or leading backslash: the host's Sub
    // under G:'s root becomes SUB.
    EXPECT_STREQ(buffer, "SUB");
    // Other drives start at their roots.
    ASSERT_EQ(dos_current_directory(3, buffer), DOS_OK);
    EXPECT_STREQ(buffer, "");
    ASSERT_EQ(dos_current_directory(6, buffer), DOS_OK);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(dos_current_directory(2, buffer), DOS_INVALID_DRIVE);
    // Relative paths go from each drive's own current directory.
    make_file("zol/data/Sub/here.txt", "here");
    make_file("zol/top.txt", "top");
    EXPECT_EQ(dos_contents("HERE.TXT"), "here");
    EXPECT_EQ(dos_contents("G:HERE.TXT"), "here");
    EXPECT_EQ(dos_contents("F:TOP.TXT"), "top");
    EXPECT_EQ(dos_contents("F:DATA\\SUB\\HERE.TXT"), "here");
    EXPECT_EQ(dos_contents("C:\\ZOL\\TOP.TXT"), "top");
    // From G:\SUB the first part climbs to G:'s root, and SUB leads down again.
    EXPECT_EQ(dos_contents("..\\SUB\\HERE.TXT"), "here");
    uint16_t h;
    // A second step up would leave G:'s root. The file is there on the host, as zol/top.txt, but a
    // drive's root bounds its paths.
    EXPECT_EQ(dos_open("..\\..\\TOP.TXT", DOS_READ, &h), DOS_PATH_NOT_FOUND);
    unsetenv("DOSDRIVE_F");
    unsetenv("DOSDRIVE_G");
}

// C: falls back to the host's own root, so the current directory is the whole host path of the
// working directory in DOS form.
TEST_F(DosDrives, WithoutDosDriveCTheHostRootIsC) {
    make_dir("work");
    make_file("work/f.txt", "f");
    unsetenv("DOSDRIVE_C");
    ASSERT_EQ(chdir(host("work").c_str()), 0);
    ASSERT_TRUE(dos_init());
    EXPECT_EQ(dos_current_drive(), 2);
    char buffer[64];
    ASSERT_EQ(dos_current_directory(3, buffer), DOS_OK);
    EXPECT_EQ(dos_contents("F.TXT"), "f");
    std::string expected;
    // Dropping the first slash makes the path relative to C:'s root. A dir of /tmp/ab would give
    // TMP\AB\WORK.
    for (char c : dir.substr(1) + "/WORK") expected += c == '/' ? '\\' : char(toupper(c));
    // The 64-byte buffer holds 63 characters and the terminating zero, so the expected text is cut
    // to match. The absolute path below uses it uncut.
    EXPECT_EQ(std::string(buffer), expected.substr(0, 63));
    std::string absolute = "C:\\" + expected + "\\F.TXT";
    EXPECT_EQ(dos_contents(absolute.c_str()), "f");
}

TEST_F(DosDrives, AWorkingDirectoryUnderNoRoot) {
    make_dir("c");
    make_dir("floppy");
    make_file("floppy/INSTALL.EXE", "exe");
    setenv("DOSDRIVE_C", host("c").c_str(), 1);
    ASSERT_EQ(chdir(host("floppy").c_str()), 0);
    // A: unset: the working directory is the root of A:.
    ASSERT_TRUE(dos_init());
    EXPECT_EQ(dos_current_drive(), 0);
    char buffer[64];
    ASSERT_EQ(dos_current_directory(1, buffer), DOS_OK);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(dos_contents("A:\\INSTALL.EXE"), "exe");
    // A: set elsewhere: an error at start.
    setenv("DOSDRIVE_A", host("c").c_str(), 1);
    // The folder given to A: is a good root in itself, already used by C:. What fails is that the
    // working directory no longer has a drive to be on.
    std::string message;
    EXPECT_EQ(init_capturing(&message), -1);
    EXPECT_NE(message.find("working directory"), std::string::npos) << message;
    unsetenv("DOSDRIVE_A");
}

// Eight names of 8 characters and seven separators make 8 * 8 + 7 = 71 characters, more than the
// 63 a current directory can hold. The start must fail, not cut the path.
TEST_F(DosDrives, AWorkingDirectoryTooDeepForDos) {
    std::string path;
    for (int i = 0; i < 8; i++) {
        // Each level is made in turn because mkdir creates only the last part of a path.
        path += (i ? "/" : "") + std::string("DIRECTRY");
        make_dir(path);
    }
    ASSERT_EQ(chdir(host(path).c_str()), 0);
    std::string message;
    EXPECT_EQ(init_capturing(&message), -1);
    EXPECT_NE(message.find("too deep"), std::string::npos) << message;
}

// The host reports the working directory with links resolved, ending in real, while the setting
// ends in link. Roots must be resolved too before they are compared, or C:, which also holds the
// folder, would be chosen and the result would be 2.
TEST_F(DosDrives, RootsGivenThroughSymbolicLinks) {
    make_dir("real");
    ASSERT_EQ(symlink(host("real").c_str(), host("link").c_str()), 0);
    setenv("DOSDRIVE_D", host("link").c_str(), 1);
    ASSERT_EQ(chdir(host("link").c_str()), 0);
    ASSERT_TRUE(dos_init());
    EXPECT_EQ(dos_current_drive(), 3);
    unsetenv("DOSDRIVE_D");
}

// B: has no root, 1 is not a drive letter, and 27 and -1 lie outside the range from 0 to 26. File
// calls refuse such a drive before looking for the file.
TEST_F(DosDrives, InvalidDrives) {
    uint16_t h;
    FindBlock block;
    EXPECT_EQ(dos_open("B:\\X.TXT", DOS_READ, &h), DOS_INVALID_DRIVE);
    EXPECT_EQ(dos_open("1:X.TXT", DOS_READ, &h), DOS_INVALID_DRIVE);
    EXPECT_EQ(dos_create("B:X.TXT", 0, DOS_WRITE, &h), DOS_INVALID_DRIVE);
    EXPECT_EQ(dos_delete("B:X.TXT"), DOS_INVALID_DRIVE);
    EXPECT_EQ(dos_mkdir("B:\\ZOL"), DOS_INVALID_DRIVE);
    EXPECT_NE(dos_find_first("B:\\*.*", 0x31, &block), DOS_OK);
    // Filled beforehand to show that a failed call leaves the caller's buffer as it was.
    char buffer[64] = "untouched";
    EXPECT_EQ(dos_current_directory(2, buffer), DOS_INVALID_DRIVE);
    EXPECT_EQ(dos_current_directory(27, buffer), DOS_INVALID_DRIVE);
    EXPECT_EQ(dos_current_directory(-1, buffer), DOS_INVALID_DRIVE);
    EXPECT_STREQ(buffer, "untouched");
}

// A folder whose host name begins with a point is hidden from searches and
// is never the last part of a path, but a path through it, spelled whole
// as the current directory gives it, leads inside.
TEST_F(DosDrives, AWorkingDirectoryUnderAFolderBeginningWithAPoint) {
    make_dir(".hid");
    make_dir(".hid/sub");
    make_dir(".Mixed");
    ASSERT_EQ(chdir(host(".hid/sub").c_str()), 0);
    ASSERT_TRUE(dos_init());
    char buffer[64];
    ASSERT_EQ(dos_current_directory(0, buffer), DOS_OK);
    EXPECT_STREQ(buffer, ".HID\\SUB");
    std::string path = std::string("C:\\") + buffer + "\\F.TXT";
    EXPECT_EQ(dos_put(path.c_str(), "f"), DOS_OK);
    EXPECT_EQ(host_contents(".hid/sub/F.TXT"), "f");
    // Folder names with a leading point are matched without regard to case, like others: .mixed
    // finds .Mixed.
    EXPECT_EQ(dos_put("C:\\.mixed\\G.TXT", "g"), DOS_OK);
    EXPECT_EQ(host_contents(".Mixed/G.TXT"), "g");
    FindBlock block;
    uint16_t h;
    EXPECT_EQ(dos_find_first("C:\\.HID\\SUB\\*.*", 0x31, &block), DOS_OK);
    // The root holds just .hid and .Mixed, so with both hidden the search finds nothing at all.
    EXPECT_EQ(dos_find_first("C:\\*.*", 0x31, &block), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_find_first("C:\\.HID", 0x31, &block), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_open("C:\\.HID", DOS_READ, &h), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_open("C:\\.HI\\SUB\\F.TXT", DOS_READ, &h), DOS_PATH_NOT_FOUND);
}

// A setting or a folder name cannot drive the terminal: control bytes in
// a message at start are written as \xNN.
TEST_F(DosDrives, ControlBytesInMessagesAreShownAsCodes) {
    std::string message;
    // The value is refused because it does not start with a slash. Three of its bytes are control
    // codes, and each must come out as four printable characters, as 0x0d becomes \x0d.
    setenv("DOSDRIVE_D", "\x1b[2J\r\x7f/", 1);
    EXPECT_EQ(init_capturing(&message), -1);
    EXPECT_EQ(message,
              "DOSDRIVE_D=\\x1b[2J\\x0d\\x7f/: not the absolute path of an existing "
              "directory, disk image or block device\n");
    // Must go before the next start, which would otherwise fail on this setting and not on the
    // working directory.
    unsetenv("DOSDRIVE_D");
    make_dir("c");
    make_dir("esc\x1b]0;title\x07");
    setenv("DOSDRIVE_C", host("c").c_str(), 1);
    setenv("DOSDRIVE_A", host("c").c_str(), 1);
    ASSERT_EQ(chdir(host("esc\x1b]0;title\x07").c_str()), 0);
    EXPECT_EQ(init_capturing(&message), -1);
    EXPECT_NE(message.find("/esc\\x1b]0;title\\x07 is on no drive"), std::string::npos) << message;
    // The last character is left out because the newline ending the message is itself below 32.
    // The cast in the check keeps bytes above 127 from turning negative where char is signed.
    for (char c : message.substr(0, message.size() - 1))
        EXPECT_TRUE(uint8_t(c) >= 32 && c != 127) << int(c);
    unsetenv("DOSDRIVE_A");
}
