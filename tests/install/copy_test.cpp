// The copy primitives, from the distribution folder (A:, the current
// directory) into the install directory C:\ZOL\, and the old-version
// warning.
#include <cerrno>
#include <fcntl.h>
#include "install/copy.h"
#include "install_fixture.h"

namespace {

class Copy : public InstallTest {
protected:
    std::string zol() { return c + "/ZOL"; }

    // A source whose bytes run through several work buffers.
    std::string big_source(const std::string& name, size_t size) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; i++) bytes[i] = (char)(i * 7 + i / 251);
        write_file(a + "/" + name, bytes);
        return bytes;
    }

    static void set_mtime(const std::string& path, time_t seconds, long nanoseconds) {
        struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    static struct timespec mtime(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        return st.st_mtim;
    }
};

TEST_F(Copy, CopiesContentsWithTheSourcesDateAndTime) {
    std::string bytes = big_source("SHEET.MOD", 3 * WORK_BUFFER_SIZE + 123);
    set_mtime(a + "/SHEET.MOD", 676900800, 500000000);
    write_file(zol() + "/SHEET.MOD", "an older module");

    copy_product_file("SHEET.MOD");

    EXPECT_EQ(lines(), (Lines{"SHEET.MOD"}));
    EXPECT_EQ(read_file(zol() + "/SHEET.MOD"), bytes);
    struct timespec t = mtime(zol() + "/SHEET.MOD");
    EXPECT_EQ(t.tv_sec, 676900800);
    EXPECT_EQ(t.tv_nsec, 500000000);
    EXPECT_EQ(files(zol()), (Lines{"SHEET.MOD"}));   // no temporary file left
    EXPECT_EQ(memory_screen().bells, 0);
}

TEST_F(Copy, EmptySourceGivesEmptyTarget) {
    write_file(a + "/ZOL.MAC", "");
    copy_product_file("ZOL.MAC");
    EXPECT_EQ(lines(), (Lines{"ZOL.MAC"}));
    EXPECT_TRUE(exists(zol() + "/ZOL.MAC"));
    EXPECT_EQ(read_file(zol() + "/ZOL.MAC"), "");
}

TEST_F(Copy, MissingSourceIsReportedAndNothingIsCreated) {
    write_file(a + "/CALC.HLP", "help");
    copy_product_file("NOPE.HLP");
    copy_product_file("CALC.HLP");

    EXPECT_EQ(lines(), (Lines{"NOPE.HLP      ERROR: File not found", "", "CALC.HLP"}));
    EXPECT_EQ(files(zol()), (Lines{"CALC.HLP"}));
    EXPECT_EQ(memory_screen().bells, 1);
}

TEST_F(Copy, ReadOnlyTargetIsRefusedAndKept) {
    write_file(a + "/ZOLDEF.CF5", "new template");
    write_file(zol() + "/ZOLDEF.CF5", "old template");
    ASSERT_EQ(chmod((zol() + "/ZOLDEF.CF5").c_str(), 0444), 0);

    copy_product_file("ZOLDEF.CF5");
    copy_product_file("ZOLDEF.CF5");

    EXPECT_EQ(lines(), (Lines{"ZOLDEF.CF5    ERROR: Cannot create file C:\\ZOL\\ZOLDEF.CF5", "",
                              "ZOLDEF.CF5    ERROR: Cannot create file C:\\ZOL\\ZOLDEF.CF5"}));
    EXPECT_EQ(read_file(zol() + "/ZOLDEF.CF5"), "old template");
    EXPECT_EQ(files(zol()), (Lines{"ZOLDEF.CF5"}));
    EXPECT_EQ(memory_screen().bells, 2);
}

TEST_F(Copy, ShortWriteKeepsTheOldTargetAndTheListGoesOn) {
    big_source("SHEET.MOD", 3 * WORK_BUFFER_SIZE);
    write_file(zol() + "/SHEET.MOD", "the module that worked");
    write_file(a + "/TASKS.MOD", "tasks");
    // The first chunk is written, the second finds the disk full.
    fault_set(FAULT_WRITE, 1, ENOSPC);

    copy_product_file("SHEET.MOD");
    copy_product_file("TASKS.MOD");

    EXPECT_EQ(lines(), (Lines{"SHEET.MOD     ERROR: cannot write to file", "TASKS.MOD"}));
    EXPECT_EQ(read_file(zol() + "/SHEET.MOD"), "the module that worked");
    EXPECT_EQ(read_file(zol() + "/TASKS.MOD"), "tasks");
    EXPECT_EQ(files(zol()), (Lines{"SHEET.MOD", "TASKS.MOD"}));
    EXPECT_EQ(memory_screen().bells, 1);
}

TEST_F(Copy, ReadErrorLeavesNoPartialFile) {
    big_source("SHEET.MOD", 2 * WORK_BUFFER_SIZE);
    fault_set(FAULT_READ, 1, EIO);

    copy_product_file("SHEET.MOD");

    EXPECT_EQ(lines(), (Lines{"SHEET.MOD     ERROR: cannot read from file"}));
    EXPECT_EQ(files(zol()), Lines{});
    EXPECT_EQ(memory_screen().bells, 1);
}

TEST_F(Copy, FailedCommitKeepsTheOldTarget) {
    write_file(a + "/ZOL.COM", "new program");
    write_file(zol() + "/ZOL.COM", "old program");
    fault_set(FAULT_RENAME, 0, EIO);

    copy_product_file("ZOL.COM");

    EXPECT_EQ(lines(), (Lines{"ZOL.COM       ERROR: cannot write to file"}));
    EXPECT_EQ(read_file(zol() + "/ZOL.COM"), "old program");
    EXPECT_EQ(files(zol()), (Lines{"ZOL.COM"}));
}

TEST_F(Copy, CopyAsShowsTheTargetName) {
    write_file(a + "/ALARMIPX.COM", "alarm for Novell");
    copy_as("ALARMIPX.COM", "ZOLALARM.COM");
    EXPECT_EQ(lines(), (Lines{"ZOLALARM.COM"}));
    EXPECT_EQ(read_file(zol() + "/ZOLALARM.COM"), "alarm for Novell");
    EXPECT_EQ(files(zol()), (Lines{"ZOLALARM.COM"}));
}

TEST_F(Copy, CopyIfAbsentLeavesWhatIsThere) {
    write_file(a + "/ZOL.USR", "empty user base");
    write_file(a + "/MEMO.TP", "memo form");
    write_file(zol() + "/ZOL.USR", "the users");
    std::filesystem::create_directory(zol() + "/MEMO.TP");   // a directory counts too

    copy_if_absent("ZOL.USR");
    copy_if_absent("MEMO.TP");
    EXPECT_EQ(lines(), Lines{});
    EXPECT_EQ(read_file(zol() + "/ZOL.USR"), "the users");

    std::filesystem::remove(zol() + "/ZOL.USR");
    copy_if_absent("ZOL.USR");
    EXPECT_EQ(lines(), (Lines{"ZOL.USR"}));
    EXPECT_EQ(read_file(zol() + "/ZOL.USR"), "empty user base");
}

TEST_F(Copy, RootInstallDirectory) {
    std::strcpy(install_directory, "D:\\");
    write_file(a + "/NET.KER", "kernel");
    copy_product_file("NET.KER");
    EXPECT_EQ(lines(), (Lines{"NET.KER"}));
    EXPECT_EQ(read_file(d + "/NET.KER"), "kernel");
}

TEST_F(Copy, OldVersionWarning) {
    const struct {
        int major, minor;
        bool warned;
    } cases[] = {
        {0, 0, false},  {0, 5, false},  {3, 99, true},  {4, 10, true}, {4, -5, true},
        {-1, 50, true}, {4, 11, false}, {4, 90, false}, {5, 0, false},
    };
    for (const auto& v : cases) {
        memory_device_install();
        video_init();
        set_window(3, 19, 5, 73);
        installed_major = (int8_t)v.major;
        installed_minor = (int8_t)v.minor;
        warn_old_version();
        Lines expected;
        if (v.warned)
            expected = {"", "Cannot convert configuration for ZOL versions less", "than version 4.11",
                        "You must add users using user maintenance."};
        EXPECT_EQ(lines(), expected) << v.major << "." << v.minor;
    }
}

}  // namespace
