// The four DOS services on real host folders.
#include "console/dosserv.h"
#include "tests/platform/dos/dos_fixture.h"

using DosServ = DosFixture;

TEST_F(DosServ, FindFileFoldsEveryErrorIntoZero) {
    FindBlock block;
    EXPECT_FALSE(find_file(&block, "INSTALL.EXE"));
    // A folder that does not exist, a drive that does not exist and a path above the root give the
    // same false as a name without a match, so a caller cannot tell the cases apart.
    EXPECT_FALSE(find_file(&block, "NODIR\\*.*"));
    EXPECT_FALSE(find_file(&block, "Q:\\*.*"));
    EXPECT_FALSE(find_file(&block, "..\\*.*"));
}

TEST_F(DosServ, FindFileSearchesToTheEnd) {
    make_file("EM000001.MBX", "x");
    make_file("em000002.mbx", "x");
    make_file(".EM000003.MBX", "x"); // hidden on the host
    FindBlock block;
    ASSERT_TRUE(find_file(&block, "EM??????.MBX"));
    // DOS keeps the found name at byte 30 of its find block. Reading it by offset ties the struct
    // to that layout, which a check of block.name alone would not do.
    EXPECT_STREQ(reinterpret_cast<const char*>(&block) + 30, "EM000001.MBX");
    // The same block is passed again because it carries the state of the search; this call goes on
    // to the second match, whose lower-case host name comes back in upper case.
    ASSERT_TRUE(find_file(&block, ""));
    EXPECT_STREQ(block.name, "EM000002.MBX");
    EXPECT_FALSE(find_file(&block, ""));
}

TEST_F(DosServ, FindFileOnADirectorysPath) {
    make_dir("ZOL");
    FindBlock block;
    ASSERT_TRUE(find_file(&block, "C:\\ZOL"));
    // Byte 21 of the block is the DOS attribute byte, and bit 0x10 marks a directory.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&block)[21] & 0x10, 0x10);
}

TEST_F(DosServ, CopyFileTimeCarriesTheSourceTimeToTheClosedCopy) {
    make_file("SRC.DAT", "source");
    // UTIME_OMIT leaves the access time alone. The odd second and the nanoseconds do not fit a DOS
    // time stamp, which counts in steps of two seconds, so the checks at the end fail if the time
    // passes through that format.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000123, 456789012}};
    ASSERT_EQ(utimensat(AT_FDCWD, host("SRC.DAT").c_str(), times, 0), 0);
    uint16_t from, to;
    ASSERT_EQ(dos_open("SRC.DAT", DOS_READ, &from), DOS_OK);
    ASSERT_EQ(dos_create("DST.DAT", 0, DOS_WRITE, &to), DOS_OK);
    unsigned done;
    ASSERT_EQ(dos_write(to, "source", 6, &done), DOS_OK);
    // The time is set after the write and before the closes. Neither may renew it, which is why
    // stat looks at the file once both handles are closed.
    EXPECT_EQ(copy_file_time(from, to), 0);
    EXPECT_EQ(dos_close(from), DOS_OK);
    EXPECT_EQ(dos_close(to), DOS_OK);
    struct stat st;
    ASSERT_EQ(stat(host("DST.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000123);
    EXPECT_EQ(st.st_mtim.tv_nsec, 456789012);
}

TEST_F(DosServ, CopyFileTimeWithAHandleNotOpen) {
    make_file("SRC.DAT", "s");
    uint16_t from, to;
    ASSERT_EQ(dos_open("SRC.DAT", DOS_READ, &from), DOS_OK);
    ASSERT_EQ(dos_create("DST.DAT", 0, DOS_WRITE, &to), DOS_OK);
    // Handle 17 was not opened here, and 6 is the DOS code for an invalid handle. Each side is
    // tried in turn with the other one valid.
    EXPECT_EQ(copy_file_time(17, to), 6);
    EXPECT_EQ(copy_file_time(from, 17), 6);
    EXPECT_EQ(dos_close(from), DOS_OK);
    EXPECT_EQ(dos_close(to), DOS_OK);
}

TEST_F(DosServ, CurrentDriveAndDirectory) {
    EXPECT_EQ(current_drive(), 'C');
    char buffer[64];
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(current_directory('C', buffer), 0);
    EXPECT_STREQ(buffer, "");
    memset(buffer, 'x', sizeof buffer);
    // 15 is the DOS code for an invalid drive. The filler in the first byte shows that a failed
    // call leaves the buffer as it was.
    EXPECT_EQ(current_directory('Q', buffer), 15);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(current_directory('a', buffer), 15);

    make_dir("zol");
    make_dir("zol/Users");
    ASSERT_EQ(chdir(host("zol/Users").c_str()), 0);
    // The host's working directory was changed behind the DOS layer, so the layer is started again
    // before its own idea of the current directory is checked.
    ASSERT_TRUE(dos_init());
    EXPECT_EQ(current_directory('C', buffer), 0);
    EXPECT_STREQ(buffer, "ZOL\\USERS");
    EXPECT_EQ(current_directory('@', buffer), 0); // 0: the current drive
    EXPECT_STREQ(buffer, "ZOL\\USERS");
}
