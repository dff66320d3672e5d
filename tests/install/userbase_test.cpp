// The user base walk, its upgrade of the old format and the two directory
// actions, on the memory device in a fixture folder mapped as drive C:.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "console/console.h"
#include "site/folders.h"
#include "install/config.h"
#include "install/state.h"
#include "install/userbase.h"
#include "site/users.h"
#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/dos/testing/fault.h"
#include "platform/bios/testing/memory_device.h"
#include "tests/install/screen_texts.h"
#include "tests/support/drive_fixture.h"

namespace {

using Bytes = std::string;

uint8_t buffer[WORK_BUFFER_SIZE];
Lines visited;

void record_visit(const char* directory) {
    visited.push_back(directory);
}

Bytes le16(unsigned v) {
    return Bytes{char(v & 0xFF), char(v >> 8 & 0xFF)};
}

// A 128-byte user record.  Behind each string's NUL, and in bytes 112-127,
// a filler that the old format's cleaning turns into zeros.
struct User {
    std::string name, directory, aux;
};

Bytes field(const std::string& text, unsigned width, char filler) {
    Bytes f(width, filler);
    f.replace(0, std::min<size_t>(text.size() + 1, width), (text + '\0').substr(0, width));
    return f;
}

Bytes record(const User& u, char filler) {
    return field(u.name, 16, filler) + field(u.directory, 64, filler) + field(u.aux, 32, filler) +
           Bytes(16, filler);
}

// A user base: header (magic, count, the words at 4 and 6, then 8 or 24
// bytes) and records.
Bytes userbase(bool old_format, const std::vector<User>& users, char filler = '\xEE') {
    Bytes b =
        le16(old_format ? USERBASE_MAGIC_OLD : USERBASE_MAGIC_NEW) + le16(unsigned(users.size())) +
        le16(0x1234) + le16(0xBEEF) +
        Bytes((old_format ? USERBASE_HEADER_OLD : USERBASE_HEADER_NEW) - USERBASE_FIXED_AT, '\x77');
    for (const User& u : users) b += record(u, filler);
    return b;
}

class Userbase : public DriveTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DriveTest::SetUp());
        fresh_screen();
        work_buffer = buffer;
        std::filesystem::create_directory(dir + "/ZOL");
        std::snprintf(install_directory, sizeof install_directory, "C:\\ZOL\\");
        visited.clear();
    }

    // A fresh memory screen, the whole of it the window.
    void fresh_screen() {
        ::fresh_screen();
        set_window(0, 25, 0, 80);
    }

    std::string usr() { return dir + "/ZOL/ZOL.USR"; }

    // Rows first to last of the screen, columns col to col + width - 1,
    // blanks trimmed, up to the last row written.
    static Lines lines(int first = 0, int last = 24, int col = 0, int width = 80) {
        return screen_lines(first, last, col, width);
    }
};

TEST_F(Userbase, WithoutUserBaseOnlyTheGlobalDirectory) {
    walk_userbase(record_visit);
    EXPECT_EQ(lines(), (Lines{"No userbase file ZOL.USR found", "", "Checking global directory"}));
    EXPECT_EQ(visited, Lines{"C:\\ZOL\\"});
    EXPECT_FALSE(std::filesystem::exists(usr()));
}

const std::vector<User> unsorted = {
    {"MARY", "C:\\USERS\\MARY\\", "Mary"},       {"BOB", "C:\\USERS\\BOB\\", "first Bob"},
    {"ALICE", "C:\\USERS\\ALICE\\", ""},         {"Bob", "C:\\USERS\\BOB2\\", "lower case"},
    {"BO", "C:\\USERS\\BO\\", "prefix"},         {"BOB", "C:\\USERS\\BOB3\\", "second BOB"},
    {"\xC4X", "C:\\USERS\\HIGH\\", "high byte"}, {"", "C:\\USERS\\NONAME\\", "empty name"},
};

// Sorted as unsigned byte strings; equal names keep their stored order.
const std::vector<User> sorted = {unsorted[7], unsorted[2], unsorted[4], unsorted[1],
                                  unsorted[5], unsorted[3], unsorted[0], unsorted[6]};

Lines sorted_dirs() {
    Lines d;
    for (const User& u : sorted) d.push_back(u.directory);
    d.push_back("C:\\ZOL\\");
    return d;
}

TEST_F(Userbase, OldFormatIsVisitedInNameOrderAndUpgraded) {
    write_file(usr(), userbase(true, unsorted) + "TRAILER BEHIND THE RECORDS");
    walk_userbase(record_visit);

    EXPECT_EQ(visited, sorted_dirs());
    Lines want = {"", "Reading user-base file ZOL.USR"};
    for (const User& u : sorted) {
        want.push_back("");
        std::string row = "Checking user " + u.name;
        row.erase(row.find_last_not_of(' ') + 1);
        want.push_back(row);
    }
    want.push_back("");
    want.push_back("Checking global directory");
    EXPECT_EQ(lines(), want);

    // New header, the sorted records cleaned; the old file's last bytes
    // stay where an overwrite in place leaves them.
    Bytes upgraded = le16(USERBASE_MAGIC_NEW) + le16(8) + le16(0) + le16(0xBEEF) + Bytes(24, '\0');
    for (const User& u : sorted) upgraded += record(u, '\0');
    Bytes old = userbase(true, unsorted) + "TRAILER BEHIND THE RECORDS";
    upgraded += old.substr(upgraded.size());
    EXPECT_TRUE(read_file(usr()) == upgraded);
    EXPECT_EQ(files(dir + "/ZOL"), Lines{"ZOL.USR"});
    EXPECT_EQ(memory_screen().bells, 0);

    // The upgraded file is only read by a second walk.
    visited.clear();
    fresh_screen();
    walk_userbase(record_visit);
    EXPECT_EQ(visited, sorted_dirs());
    EXPECT_TRUE(read_file(usr()) == upgraded);
}

TEST_F(Userbase, NewFormatIsVisitedInNameOrderAndNotWritten) {
    Bytes base = userbase(false, unsorted);
    write_file(usr(), base);
    struct stat before;
    ASSERT_EQ(stat(usr().c_str(), &before), 0);
    walk_userbase(record_visit);
    EXPECT_EQ(visited, sorted_dirs());
    EXPECT_TRUE(read_file(usr()) == base);
    struct stat after;
    ASSERT_EQ(stat(usr().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// The folders of an unattended run over a user base (--users): a relative
// directory, the user's or the one given, means the same folder as from
// where the run began, whichever folder was entered before it.
TEST_F(Userbase, UserFoldersAreNamedFromWhereTheRunBegan) {
    for (const char* d : {"ZOL/ANNA", "ZOL/ANNA/BERT", "BERT", "ZOL/ZOL"})
        std::filesystem::create_directories(dir + "/" + d);
    write_file(usr(), userbase(false, {{"BERT", "BERT\\", ""}, {"ANNA", "C:\\ZOL\\ANNA\\", ""}}));
    auto entered = [](const char* directory) {
        run_in_dos_folder(directory, [] {
            char current[DOS_DIRECTORY_SIZE];
            ASSERT_EQ(dos_current_directory(0, current), DOS_OK);
            visited.push_back(current);
        });
    };
    for (const char* given : {"C:\\ZOL", "ZOL", "C:ZOL\\"}) {
        SCOPED_TRACE(given);
        visited.clear();
        walk_user_folders(given, entered);
        EXPECT_EQ(visited, (Lines{"ZOL\\ANNA", "BERT", "ZOL"}));
        ASSERT_EQ(dos_enter_folder(dir.c_str()), DOS_OK);
    }
}

// A directory that leaves the drive map is skipped with a line naming it;
// one that is merely missing is visited as before.
TEST_F(Userbase, DirectoriesOutsideTheDriveMapAreSkipped) {
    std::string outside = dir + "-outside";
    std::filesystem::create_directory(outside);
    std::filesystem::create_directory(dir + "/ANNA");
    ASSERT_EQ(symlink(outside.c_str(), (dir + "/ANNA/LNK").c_str()), 0);
    write_file(usr(), userbase(false, {{"A", "C:\\ANNA\\LNK\\", ""},
                                       {"B", "Q:\\USERS\\B\\", ""},
                                       {"C", "C:\\..\\C\\", ""},
                                       {"D", "C:\\MISSING\\", ""},
                                       {"E", "C:\\ANNA\\", ""}}));
    walk_userbase(record_visit);
    EXPECT_EQ(lines(),
              (Lines{"", "Reading user-base file ZOL.USR", "", "Checking user A",
                     "  ERROR: directory C:\\ANNA\\LNK\\ is outside the drive map, skipped", "",
                     "Checking user B",
                     "  ERROR: directory Q:\\USERS\\B\\ is outside the drive map, skipped", "",
                     "Checking user C",
                     "  ERROR: directory C:\\..\\C\\ is outside the drive map, skipped", "",
                     "Checking user D", "", "Checking user E", "", "Checking global directory"}));
    EXPECT_EQ(memory_screen().bells, 3);
    EXPECT_EQ(visited, (Lines{"C:\\MISSING\\", "C:\\ANNA\\", "C:\\ZOL\\"}));
    std::filesystem::remove_all(outside);
}

TEST_F(Userbase, OldFormatWithoutUsers) {
    write_file(usr(), userbase(true, {}));
    walk_userbase(record_visit);
    EXPECT_EQ(lines(),
              (Lines{"", "Reading user-base file ZOL.USR", "", "Checking global directory"}));
    EXPECT_EQ(visited, Lines{"C:\\ZOL\\"});
    EXPECT_TRUE(read_file(usr()) ==
                le16(USERBASE_MAGIC_NEW) + le16(0) + le16(0) + le16(0xBEEF) + Bytes(24, '\0'));
}

// Bytes behind the records of an old user base: the upgrade is 16 bytes
// longer than the old header and records, so it covers the first 16 of
// them; the rest stay, as an overwrite in place leaves them.
TEST_F(Userbase, OldFormatWithBytesBehindTheRecords) {
    const std::vector<User> two = {{"ZED", "C:\\USERS\\ZED\\", "z"},
                                   {"ANN", "C:\\USERS\\ANN\\", "a"}};
    Bytes upgraded = le16(USERBASE_MAGIC_NEW) + le16(2) + le16(0) + le16(0xBEEF) + Bytes(24, '\0') +
                     record(two[1], '\0') + record(two[0], '\0');
    ASSERT_EQ(upgraded.size(), 32u + 2 * 128);
    // The last: the largest user base the format holds.
    for (size_t trailing : {size_t(5), size_t(16), size_t(17), size_t(40),
                            USERBASE_MAX_SIZE - (USERBASE_HEADER_OLD + 2 * USER_RECORD_SIZE)}) {
        Bytes behind;
        for (size_t i = 0; i < trailing; i++) behind += char('a' + i % 26);
        Bytes old = userbase(true, two) + behind;
        write_file(usr(), old);
        fresh_screen();
        walk_userbase(record_visit);

        Bytes want = upgraded;
        if (trailing > 16) want += behind.substr(16);
        EXPECT_EQ(want.size(), std::max(old.size(), upgraded.size())) << trailing;
        EXPECT_TRUE(read_file(usr()) == want) << trailing;
        EXPECT_EQ(files(dir + "/ZOL"), Lines{"ZOL.USR"});
    }
}

// Every failure of the user base is reported, the file stays as it was and
// the global directory is still visited.
TEST_F(Userbase, UnreadableUserBases) {
    Bytes many = userbase(true, {});
    many[2] = 0x00;
    many[3] = 0x02; // 512 users
    Bytes huge = userbase(false, {});
    huge[2] = huge[3] = '\xFF';
    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    };
    const Case cases[] = {
        {"empty", "", "ERROR: cannot read userbase header"},
        {"one byte", "\xD5", "ERROR: cannot read userbase header"},
        {"bad magic", le16(0x5DD6) + Bytes(30, '\0'), "ERROR: Invalid userbase header"},
        {"magic bytes swapped", le16(0xD55D) + Bytes(30, '\0'), "ERROR: Invalid userbase header"},
        {"old header short", userbase(true, {}).substr(0, 15),
         "ERROR: cannot read userbase header"},
        {"new header short", userbase(false, {}).substr(0, 31),
         "ERROR: cannot read userbase header"},
        {"512 users", many + Bytes(512 * 128, 'x'), "ERROR: Not enough memory for user file"},
        {"65535 users", huge, "ERROR: Not enough memory for user file"},
        {"old records short", userbase(true, {{"A", "C:\\A\\", ""}}).substr(0, 143),
         "ERROR: cannot read userbase file"},
        {"new records short",
         userbase(false, {{"A", "C:\\A\\", ""}, {"B", "C:\\B\\", ""}}).substr(0, 200),
         "ERROR: cannot read userbase file"},
        // One byte past the largest user base: none, and not copied.
        {"past the largest",
         userbase(true, {{"A", "C:\\A\\", ""}}) + Bytes(USERBASE_MAX_SIZE - 143, 'x'),
         "ERROR: Invalid userbase header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(usr(), c.file);
        visited.clear();
        fresh_screen();
        walk_userbase(record_visit);
        EXPECT_EQ(lines(), (Lines{"", "Reading user-base file ZOL.USR", c.message, "",
                                  "Checking global directory"}));
        EXPECT_EQ(memory_screen().bells, 1);
        EXPECT_EQ(visited, Lines{"C:\\ZOL\\"});
        EXPECT_TRUE(read_file(usr()) == c.file);
    }
}

// An upgrade that fails at any write, at the flush or at the rename
// leaves the old user base as it was and no temporary file; the walk
// itself has visited every directory.
TEST_F(Userbase, FailedUpgradeLeavesTheOldUserBase) {
    const Bytes old = userbase(true, unsorted);
    // How many host writes a whole upgrade makes: the last two are the
    // header and the records.
    write_file(usr(), old);
    fault_clear();
    walk_userbase(record_visit);
    long writes = fault_calls(FAULT_WRITE);
    ASSERT_GE(writes, 2);

    struct Case {
        const char* what;
        FaultOp op;
        int skip;
        const char* message;
    };
    const Case cases[] = {
        {"temporary copy", FAULT_WRITE, 0, "ERROR: cannot write userbase header"},
        {"header", FAULT_WRITE, int(writes) - 2, "ERROR: cannot write userbase header"},
        {"records", FAULT_WRITE, int(writes) - 1, "ERROR: cannot write userbase file"},
        {"flush", FAULT_FSYNC, 0, "ERROR: cannot write userbase file"},
        {"rename", FAULT_RENAME, 0, "ERROR: cannot write userbase file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(usr(), old);
        visited.clear();
        fresh_screen();
        fault_set(c.op, c.skip, ENOSPC);
        walk_userbase(record_visit);
        EXPECT_GE(fault_calls(c.op), c.skip + 1);
        fault_clear();
        EXPECT_EQ(visited, sorted_dirs());
        EXPECT_EQ(lines(17, 24),
                  (Lines{"Checking user \xC4X", c.message, "", "Checking global directory"}));
        EXPECT_TRUE(read_file(usr()) == old);
        EXPECT_EQ(files(dir + "/ZOL"), Lines{"ZOL.USR"});
    }
}

// Fields without a NUL: the name is shown with its 16 bytes, the action
// gets at most 63 characters of the directory, and the cleaning leaves such
// fields as they are.
TEST_F(Userbase, FieldsWithoutNul) {
    Bytes rec = Bytes(16, 'N') + Bytes(64, 'D') + Bytes(32, 'X') + Bytes(16, '\x55');
    Bytes base = userbase(true, {}) + rec;
    base[2] = 1;
    write_file(usr(), base);
    walk_userbase(record_visit);
    EXPECT_EQ(visited, (Lines{std::string(63, 'D'), "C:\\ZOL\\"}));
    EXPECT_EQ(lines()[3], "Checking user " + std::string(16, 'N'));
    Bytes want = le16(USERBASE_MAGIC_NEW) + le16(1) + le16(0) + le16(0xBEEF) + Bytes(24, '\0') +
                 Bytes(16, 'N') + Bytes(64, 'D') + Bytes(32, 'X') + Bytes(16, '\0');
    EXPECT_TRUE(read_file(usr()) == want);
}

TEST_F(Userbase, MailboxGetsItsNewNameOnlyWhenFree) {
    std::filesystem::create_directory(dir + "/U");
    write_file(dir + "/U/EMAIL.ZOL", "old mail");
    rename_mailbox("C:\\U\\");
    EXPECT_EQ(files(dir + "/U"), Lines{"EMMAIL.MBX"});
    EXPECT_EQ(read_file(dir + "/U/EMMAIL.MBX"), "old mail");

    write_file(dir + "/U/EMAIL.ZOL", "older mail");
    rename_mailbox("C:\\U\\");
    EXPECT_EQ(read_file(dir + "/U/EMMAIL.MBX"), "old mail");
    EXPECT_EQ(read_file(dir + "/U/EMAIL.ZOL"), "older mail");

    // A hidden EMMAIL.MBX takes the name as well.
    if (set_dos_attributes(dir + "/U/EMMAIL.MBX", 0x22)) {
        rename_mailbox("C:\\U\\");
        EXPECT_EQ(read_file(dir + "/U/EMAIL.ZOL"), "older mail");
    }
    rename_mailbox("C:\\NOWHERE\\");
    EXPECT_EQ(lines(), Lines{});
    EXPECT_EQ(memory_screen().bells, 0);

    // Any other failure is reported: the mailbox keeps its old name.
    std::filesystem::remove(dir + "/U/EMMAIL.MBX");
    fault_set(FAULT_RENAME, 0, EIO);
    fault_set(FAULT_LINK, 0, EIO);
    rename_mailbox("C:\\U\\");
    fault_clear();
    EXPECT_EQ(lines(), Lines{"  ERROR: cannot rename EMAIL.ZOL to EMMAIL.MBX"});
    EXPECT_EQ(files(dir + "/U"), Lines{"EMAIL.ZOL"});
}

TEST_F(Userbase, OldModulesAndConfigurationAreRemoved) {
    std::filesystem::create_directory(dir + "/U");
    for (const char* n : {"B.BIN", "A.BIN", "C.BIN", "ZOL.CFG", "ZOL.CF5", "KEEP.TXT", "BIN"})
        write_file(dir + "/U/" + n, n);
    std::filesystem::create_directory(dir + "/U/SUB.BIN");
    chmod((dir + "/U/B.BIN").c_str(), 0444);
    remove_old_modules("C:\\U\\");
    EXPECT_EQ(lines(), (Lines{"  Deleting old module A.BIN", "  Deleting old module B.BIN",
                              "  ERROR: cannot delete file", "  Deleting old module C.BIN",
                              "  Deleting old module SUB.BIN", "  ERROR: cannot delete file",
                              "  Deleting old configuration"}));
    EXPECT_EQ(memory_screen().bells, 2);
    EXPECT_EQ(files(dir + "/U"), (Lines{"B.BIN", "BIN", "KEEP.TXT", "SUB.BIN", "ZOL.CF5"}));

    fresh_screen();
    write_file(dir + "/U/ZOL.CFG", "cfg");
    chmod((dir + "/U/ZOL.CFG").c_str(), 0444);
    chmod((dir + "/U/B.BIN").c_str(), 0644);
    std::filesystem::remove(dir + "/U/SUB.BIN");
    remove_old_modules("C:\\U\\");
    EXPECT_EQ(lines(), (Lines{"  Deleting old module B.BIN", "  Deleting old configuration",
                              "  ERROR: cannot delete ZOL.CFG"}));
    EXPECT_EQ(files(dir + "/U"), (Lines{"BIN", "KEEP.TXT", "ZOL.CF5", "ZOL.CFG"}));

    fresh_screen();
    remove_old_modules("C:\\NOWHERE\\");
    EXPECT_EQ(lines(), Lines{});
}

TEST_F(Userbase, UpgradeRenamesMailboxAndConvertsConfiguration) {
    Bytes t(CF5_FILE_SIZE, '\x5A');
    write_file(dir + "/ZOL/ZOLDEF.CF5", t);
    load_default_config();
    std::filesystem::create_directory(dir + "/U");
    write_file(dir + "/U/EMAIL.ZOL", "mail");
    upgrade_directory("C:\\U\\");
    EXPECT_EQ(lines(), Lines{"  Creating new configure file"});
    EXPECT_EQ(files(dir + "/U"), (Lines{"EMMAIL.MBX", "ZOL.CF5"}));
    EXPECT_EQ(read_file(dir + "/U/ZOL.CF5").size(), CF5_FILE_SIZE);
}

// Choice 2: the title bar, the walk with the removal, the pause; an old
// user base is upgraded on the way.
TEST_F(Userbase, RemoveOldVersion) {
    set_screen_texts(&test_install_texts);
    std::filesystem::create_directory(dir + "/U");
    write_file(dir + "/U/OLD.BIN", "");
    write_file(dir + "/ZOL/ZOL.CFG", "");
    write_file(usr(), userbase(true, {{"ANN", "C:\\U\\", ""}}));
    memory_push_key(KEY_ENTER);
    remove_old_version();
    EXPECT_EQ(memory_keys_left(), 0);
    EXPECT_EQ(memory_text(0, 0, 16), "ZOL Install 4.90");
    EXPECT_EQ(lines(3, 21, 5, 73),
              (Lines{"Removing old ZOL files...", "", "", "Reading user-base file ZOL.USR", "",
                     "Checking user ANN", "  Deleting old module OLD.BIN", "",
                     "Checking global directory", "  Deleting old configuration"}));
    EXPECT_EQ(files(dir + "/U"), Lines{});
    EXPECT_EQ(files(dir + "/ZOL"), Lines{"ZOL.USR"});
    EXPECT_EQ(read_file(usr()).substr(0, 2), le16(USERBASE_MAGIC_NEW));
}

} // namespace
