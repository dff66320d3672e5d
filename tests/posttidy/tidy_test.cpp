// The two passes of the mail cleanup on the memory device, in a fixture
// folder mapped as drive C:.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>
#include "console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/testing/fault.h"
#include "platform/bios/plain.h"
#include "platform/bios/testing/memory_device.h"
#include "posttidy/tidy.h"
#include "site/formats.h"
#include "tests/support/drive_fixture.h"

namespace {

struct Record {
    int32_t number;
    uint8_t status;
};

// A mailbox file's bytes: the header with entry_count, then the records.
// The bytes the cleanup does not read are filled with 0xFF.
std::string mailbox_bytes(const std::vector<Record>& records, unsigned entry_count) {
    std::string bytes(MAILBOX_HEADER_SIZE, '\xFF');
    bytes[MAILBOX_COUNT_AT] = char(entry_count & 0xFF);
    bytes[MAILBOX_COUNT_AT + 1] = char(entry_count >> 8);
    for (const Record& r : records) {
        std::string rec(MAILBOX_RECORD_SIZE, '\xFF');
        uint32_t n = uint32_t(r.number);
        for (int i = 0; i < 4; i++) rec[MAILBOX_NUMBER_AT + i] = char(n >> (8 * i));
        rec[MAILBOX_STATUS_AT] = char(r.status);
        bytes += rec;
    }
    return bytes;
}

void write_mailbox(const std::string& name, const std::vector<Record>& records) {
    write_file(name, mailbox_bytes(records, unsigned(records.size())));
}

// Records numbered first..last, all in use.
std::vector<Record> numbers(int32_t first, int32_t last) {
    std::vector<Record> records;
    for (int32_t n = first; n <= last; n++) records.push_back({n, 0});
    return records;
}

class Tidy : public DriveTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DriveTest::SetUp());
        fresh_screen();
        set_window(3, 19, 4, 72); // the title bar's work window
        message_list.count = 0;
        message_list.incomplete = false;
    }

    // The host names in the folder, sorted.
    Lines files() const { return ::files(dir); }

    // The work window's rows up to the last one written, blanks trimmed.
    static Lines lines() { return screen_lines(3, 21, 4, 72); }
};

TEST_F(Tidy, KeepsMessagesInUseAndDeletesTheOthers) {
    // 124 is held only by records with bit 7 set; 126 by one with 0xFF.
    write_mailbox("EMMAIL.MBX", {{123, 0x00}, {124, 0x80}, {125, 0x7F}, {126, 0xFF}});
    write_mailbox("EM000002.MBX", {{124, 0x80}, {127, 0x00}, {123, 0x00}});
    for (const char* n : {"EM000123.ZOL", "EM000124.ZOL", "EM000125.ZOL", "EM000126.ZOL",
                          "EM000127.ZOL", "EM000128.ZOL"})
        write_file(n, "message");

    tidy_mail_directory();

    EXPECT_EQ(lines(),
              (Lines{"Scanning mailbox EM000002.MBX", "Scanning mailbox EMMAIL.MBX", "",
                     "Deleting message 124", "Deleting message 126", "Deleting message 128"}));
    EXPECT_EQ(files(), (Lines{"EM000002.MBX", "EM000123.ZOL", "EM000125.ZOL", "EM000127.ZOL",
                              "EMMAIL.MBX"}));
    // One entry for every record in use, in the order read.
    ASSERT_EQ(message_list.count, 4u);
    EXPECT_EQ(message_list.number[0], 127);
    EXPECT_EQ(message_list.number[1], 123);
    EXPECT_EQ(message_list.number[2], 123);
    EXPECT_EQ(message_list.number[3], 125);
    EXPECT_EQ(memory_screen().bells, 0);
}

TEST_F(Tidy, WithoutMailboxEveryMessageFileGoes) {
    for (const char* n : {"EM000002.ZOL", "EM000001.ZOL", "OTHER.ZOL", "EM000003.TXT"})
        write_file(n, "");

    tidy_mail_directory();

    EXPECT_EQ(lines(), (Lines{"", "Deleting message 1", "Deleting message 2"}));
    EXPECT_EQ(files(), (Lines{"EM000003.TXT", "OTHER.ZOL"}));
}

TEST_F(Tidy, NumberOfANameIsItsDigitsAfterEM) {
    // 65536 + 45: compared as a whole 32-bit value, it does not protect 45.
    write_mailbox("EMMAIL.MBX", {{123, 0}, {65581, 0}, {7, 0}, {-1, 0}});
    for (const char* n :
         {"EM000123.ZOL", "EM0123.ZOL", "EM123.ZOL", "EM00123X.ZOL", "EM000045.ZOL", "EM065581.ZOL",
          "EM0.ZOL", "EM7A1.ZOL", "EM999999.ZOL", "EMAIL.ZOL", "EMX1.ZOL"})
        write_file(n, "");

    tidy_mail_directory();

    // Names without a digit after EM are no message files: they stay, silently;
    // EM0.ZOL is message 0.
    EXPECT_EQ(lines(), (Lines{"Scanning mailbox EMMAIL.MBX", "", "Deleting message 0",
                              "Deleting message 45", "Deleting message 999999"}));
    EXPECT_EQ(files(), (Lines{"EM000123.ZOL", "EM00123X.ZOL", "EM0123.ZOL", "EM065581.ZOL",
                              "EM123.ZOL", "EM7A1.ZOL", "EMAIL.ZOL", "EMMAIL.MBX", "EMX1.ZOL"}));
}

TEST_F(Tidy, MailboxWithoutEntriesContributesNothing) {
    // The record after a header that counts none is not read.
    write_file("EM000001.MBX", mailbox_bytes({{5, 0}}, 0));
    write_file("EM000005.ZOL", "");

    tidy_mail_directory();

    EXPECT_EQ(lines(), (Lines{"Scanning mailbox EM000001.MBX", "", "Deleting message 5"}));
    EXPECT_EQ(files(), (Lines{"EM000001.MBX"}));
    EXPECT_EQ(memory_screen().bells, 0);
}

TEST_F(Tidy, HostFilesInLowerCase) {
    write_mailbox("emmail.mbx", {{123, 0}});
    for (const char* n : {"em000123.zol", "em000124.zol", "Em000125.Zol"}) write_file(n, "");

    tidy_mail_directory();

    EXPECT_EQ(lines(), (Lines{"Scanning mailbox EMMAIL.MBX", "", "Deleting message 124",
                              "Deleting message 125"}));
    EXPECT_EQ(files(), (Lines{"em000123.zol", "emmail.mbx"}));
}

// A mailbox that is not read in full leaves numbers unknown: the other
// mailboxes are still read, and then no message file is deleted.
TEST_F(Tidy, MailboxNotReadInFullDeletesNothing) {
    struct Case {
        const char* what;
        const char* error;
        unsigned numbers_kept; // from the broken mailbox
    };
    const Case cases[] = {
        {"directory", "  ERROR: cannot open file EM000001.MBX", 0},
        // A mailbox name that is no readable file is never passed over.
        {"fifo", "  ERROR: cannot open file EM000001.MBX", 0},
        {"link leading nowhere", "  ERROR: cannot open file EM000001.MBX", 0},
        {"link out of the drive", "  ERROR: cannot open file EM000001.MBX", 0},
        {"short header", "  ERROR: cannot read header of file EM000001.MBX", 0},
        {"short record", "  ERROR: cannot read record in file EM000001.MBX", 2},
        {"read error", "  ERROR: cannot read record in file EM000001.MBX", 1},
        // One byte past the largest mailbox (16 + 65,535 x 66 bytes), a
        // hole: its records are not all that it claims to hold.
        {"larger than a mailbox", "  ERROR: file EM000001.MBX is not a mailbox", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::string what = c.what;
        if (what == "directory") {
            ASSERT_EQ(mkdir("EM000001.MBX", 0755), 0);
        } else if (what == "fifo") {
            ASSERT_EQ(mkfifo("EM000001.MBX", 0666), 0);
        } else if (what == "link leading nowhere") {
            ASSERT_EQ(symlink("EM000009.MBX", "EM000001.MBX"), 0);
        } else if (what == "link out of the drive") {
            ASSERT_EQ(symlink("/etc/passwd", "EM000001.MBX"), 0);
        } else if (what == "short header") {
            write_file("EM000001.MBX", mailbox_bytes({}, 0).substr(0, 10));
        } else if (what == "short record") {
            // Three records promised, two and a part of the third there.
            write_file("EM000001.MBX",
                       mailbox_bytes({{10, 0}, {11, 0}, {99, 0}}, 3)
                           .substr(0, MAILBOX_HEADER_SIZE + 2 * MAILBOX_RECORD_SIZE + 30));
        } else if (what == "larger than a mailbox") {
            write_mailbox("EM000001.MBX", {{10, 0}});
            ASSERT_EQ(truncate("EM000001.MBX", MAILBOX_MAX_SIZE + 1), 0);
        } else {
            write_mailbox("EM000001.MBX", {{10, 0}, {11, 0}, {99, 0}});
            // The header, the look past the largest mailbox and the first
            // record come; the second record's read fails.
            fault_set(FAULT_READ, 3, EIO);
        }
        write_mailbox("EM000002.MBX", {{12, 0}});
        write_file("EM000012.ZOL", "");
        write_file("EM000099.ZOL", "");
        Lines before = files();
        reset_error_lines();

        tidy_mail_directory();
        fault_clear();

        EXPECT_EQ(lines(),
                  (Lines{"Scanning mailbox EM000001.MBX", c.error, "Scanning mailbox EM000002.MBX",
                         "", "  ERROR: mailbox not read in full, no message deleted"}));
        EXPECT_EQ(memory_screen().bells, 2);
        // One failure, one error line counted: the screen's summing up is
        // none.
        EXPECT_EQ(error_lines_shown(), 1u);
        EXPECT_EQ(files(), before);
        // The numbers read before the failure stay in the list.
        ASSERT_EQ(message_list.count, c.numbers_kept + 1);
        for (unsigned i = 0; i < c.numbers_kept; i++)
            EXPECT_EQ(message_list.number[i], int32_t(10 + i));
        EXPECT_EQ(message_list.number[c.numbers_kept], 12);
    }
}

// A mailbox of the largest size the format can address is still one.
TEST_F(Tidy, LargestMailboxIsReadInFull) {
    write_mailbox("EM000001.MBX", {{10, 0}});
    ASSERT_EQ(truncate("EM000001.MBX", 16 + 65535 * 66), 0);
    write_file("EM000010.ZOL", "");
    write_file("EM000011.ZOL", "");
    tidy_mail_directory();
    EXPECT_FALSE(message_list.incomplete);
    EXPECT_EQ(files(), (Lines{"EM000001.MBX", "EM000010.ZOL"}));
}

// A mailbox search that fails is no end of the listing: the mailboxes it
// did not list are unknown, so no message file is deleted.  Two host names
// that DOS shows as one (EMMAIL.MBX, emmail.mbx) hide one of the files.
TEST_F(Tidy, MailboxSearchFailureOrNameClashDeletesNothing) {
    struct Case {
        const char* what;
        FaultOp op;
        int skip, err;
        const char* error;
    };
    const Case cases[] = {
        {"folder not opened", FAULT_OPENDIR, 0, EMFILE,
         "  ERROR: cannot read the directory (too many files), no message deleted"},
        {"first read fails", FAULT_READDIR, 0, EIO,
         "  ERROR: cannot read the directory (not readable), no message deleted"},
        {"a later read fails", FAULT_READDIR, 3, EIO,
         "  ERROR: cannot read the directory (not readable), no message deleted"},
        // The search looks at its first entry, the open looks it up, and
        // the search's look at the next one fails.
        {"next entry not read", FAULT_STAT, 2, EIO,
         "  ERROR: cannot read the directory (not readable), no message deleted"},
        {"name clash", FAULT_OP_COUNT, 0, 0,
         "  ERROR: EMMAIL.MBX and emmail.mbx are one DOS name, no message deleted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        write_mailbox("EM000001.MBX", {{10, 0}});
        write_mailbox("EMMAIL.MBX", {{11, 0}});
        if (c.op == FAULT_OP_COUNT) write_mailbox("emmail.mbx", {{12, 0}});
        for (const char* n : {"EM000010.ZOL", "EM000011.ZOL", "EM000012.ZOL", "EM000013.ZOL"})
            write_file(n, "");
        Lines before = files();
        if (c.op != FAULT_OP_COUNT) fault_set(c.op, c.skip, c.err);

        tidy_mail_directory();
        fault_clear();

        Lines shown = lines();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), c.error);
        EXPECT_EQ(files(), before);
    }
}

// A failed message search stops the deletions; those made stay made.
TEST_F(Tidy, MessageSearchFailureIsReported) {
    write_mailbox("EMMAIL.MBX", {{11, 0}});
    for (const char* n : {"EM000010.ZOL", "EM000011.ZOL", "EM000012.ZOL"}) write_file(n, "");
    // The mailbox search's entry and the open's lookup of it pass, then the
    // message search's first entry and the deletion's lookup; the message
    // search's second fails.
    fault_set(FAULT_STAT, 4, EIO);

    tidy_mail_directory();
    fault_clear();

    EXPECT_EQ(lines(), (Lines{"Scanning mailbox EMMAIL.MBX", "", "Deleting message 10",
                              "  ERROR: cannot read the directory (not readable)"}));
    EXPECT_EQ(files(), (Lines{"EM000011.ZOL", "EM000012.ZOL", "EMMAIL.MBX"}));
}

TEST_F(Tidy, EntryCountIsUnsigned) {
    // 0x8002 records: as a signed count it would be negative and read none.
    std::vector<Record> records(0x8001, Record{5, 0x80});
    records.push_back({5, 0});
    write_file("EMMAIL.MBX", mailbox_bytes(records, 0x8002));
    write_file("EM000005.ZOL", "");
    write_file("EM000006.ZOL", "");

    tidy_mail_directory();

    EXPECT_EQ(lines(), (Lines{"Scanning mailbox EMMAIL.MBX", "", "Deleting message 6"}));
    EXPECT_EQ(files(), (Lines{"EM000005.ZOL", "EMMAIL.MBX"}));
    EXPECT_EQ(message_list.count, 1u);
}

// Two mailboxes with the same 1024 numbers: 2048 entries, the limit.
void write_full_list() {
    std::vector<Record> first = numbers(1, 1024);
    first.insert(first.begin() + 500, 100, Record{3000, 0x80}); // not in use, not counted
    write_mailbox("EM000001.MBX", first);
    write_mailbox("EM000002.MBX", numbers(1, 1024));
    write_file("EM001024.ZOL", "");
    write_file("EM001025.ZOL", "");
}

TEST_F(Tidy, ExactlyTheLimitOfNumbersPasses) {
    write_full_list();

    tidy_mail_directory();

    EXPECT_EQ(message_list.count, 2048u);
    EXPECT_EQ(lines(), (Lines{"Scanning mailbox EM000001.MBX", "Scanning mailbox EM000002.MBX", "",
                              "Deleting message 1025"}));
    EXPECT_EQ(files(), (Lines{"EM000001.MBX", "EM000002.MBX", "EM001024.ZOL"}));
}

TEST_F(Tidy, NumberPastTheLimitEndsTheProgramBeforeAnyDeletion) {
    write_full_list();
    write_mailbox("EM000003.MBX", {{1025, 0x80}, {2000, 0}});
    Lines before = files();

    // The screen's top row goes to standard error as the process ends.
    EXPECT_EXIT(
        {
            print_top_row_at_exit();
            tidy_mail_directory();
        },
        ::testing::ExitedWithCode(1), "\\[Maximum # messages exceeded *\\]");

    EXPECT_EQ(files(), before);
}

TEST_F(Tidy, FailedDeletionIsReportedAndTheCleanupGoesOn) {
    for (const char* n : {"EM000001.ZOL", "EM000002.ZOL", "EM000003.ZOL"}) write_file(n, "");
    // Refused by the layer even for root.
    ASSERT_EQ(chmod("EM000001.ZOL", 0444), 0);
    // The host's own refusal of the next one.
    fault_set(FAULT_UNLINK, 0, EACCES);

    tidy_mail_directory();

    EXPECT_EQ(lines(), (Lines{"", "Deleting message 1", "  ERROR: cannot delete file EM000001.ZOL",
                              "Deleting message 2", "  ERROR: cannot delete file EM000002.ZOL",
                              "Deleting message 3"}));
    EXPECT_EQ(memory_screen().bells, 2);
    EXPECT_EQ(files(), (Lines{"EM000001.ZOL", "EM000002.ZOL"}));
}

// The transcript (and the log) tell a deletion once it happened: a failed
// one is its error line alone, with the reason in the log's note.
static Lines transcript;
static void take_transcript_line(const char* text, size_t length) {
    size_t note_length;
    const char* note = transcript_line_note(&note_length);
    transcript.emplace_back(std::string(text, length) + std::string(note, note_length));
}

TEST_F(Tidy, TheTranscriptTellsDeletionsDone) {
    for (const char* n : {"EM000001.ZOL", "EM000002.ZOL", "EM000003.ZOL"}) write_file(n, "");
    ASSERT_EQ(chmod("EM000002.ZOL", 0444), 0);
    transcript.clear();
    transcript_tee_install(take_transcript_line);

    tidy_mail_directory();
    transcript_flush();

    EXPECT_EQ(transcript, (Lines{"Deleted message 1", "  ERROR: cannot delete file EM000002.ZOL",
                                 "Deleted message 3"}));
    EXPECT_EQ(lines(), (Lines{"", "Deleting message 1", "Deleting message 2",
                              "  ERROR: cannot delete file EM000002.ZOL", "Deleting message 3"}));
}

// --min-age: the run's start placed so that every file made so far is
// older than the run's start less the age, and every file made from now on
// newer (the file system's clock is coarser than the process's).
class MinAge : public Tidy {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Tidy::SetUp());
        tidy_dry_run = false;
        messages_deleted = messages_kept = messages_too_new = 0;
    }
    void TearDown() override {
        tidy_min_age = 0;
        tidy_dry_run = false;
        Tidy::TearDown();
    }
    static void cutoff_now() {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        tidy_min_age = 3600;
        tidy_run_start = now;
        tidy_run_start.tv_sec += tidy_min_age;
        for (int i = 0; i < 20000; i++) {
            write_file("PROBE", "");
            struct stat st;
            ASSERT_EQ(stat("PROBE", &st), 0);
            if (st.st_ctim.tv_sec > now.tv_sec ||
                (st.st_ctim.tv_sec == now.tv_sec && st.st_ctim.tv_nsec > now.tv_nsec))
                return (void)unlink("PROBE");
            usleep(100);
        }
        FAIL() << "the file system's clock did not move on";
    }
};

TEST_F(MinAge, FreshMessagesStayAndAreCountedTooNew) {
    write_mailbox("EMMAIL.MBX", {{1, 0}});
    for (const char* n : {"EM000001.ZOL", "EM000002.ZOL", "EM000003.ZOL"}) write_file(n, "old");
    write_file("EM000004.ZOL", "old");
    ASSERT_NO_FATAL_FAILURE(cutoff_now());
    ASSERT_EQ(chmod("EM000003.ZOL", 0644), 0); // a change of its inode
    // Its modification time set back: the change time still counts.
    write_file("EM000005.ZOL", "new");
    struct timespec past[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "EM000005.ZOL", past, 0), 0);

    tidy_dry_run = true;
    tidy_mail_directory();
    tidy_dry_run = false;
    Lines dry = lines();
    std::sort(dry.begin() + 2, dry.end());
    EXPECT_EQ(dry,
              (Lines{"Scanning mailbox EMMAIL.MBX", "", "Would delete message 2 (EM000002.ZOL)",
                     "Would delete message 4 (EM000004.ZOL)",
                     "Would keep message 3 (EM000003.ZOL): too new",
                     "Would keep message 5 (EM000005.ZOL): too new"}));
    EXPECT_EQ(messages_too_new, 2u);

    messages_too_new = 0;
    tidy_mail_directory();
    EXPECT_EQ(files(), (Lines{"EM000001.ZOL", "EM000003.ZOL", "EM000005.ZOL", "EMMAIL.MBX"}));
    EXPECT_EQ(messages_too_new, 2u);
    EXPECT_EQ(memory_screen().bells, 0);
}

// A mailbox changed after it was read, however it changed: no message goes
// from then on, and the folder's pass ends with the error line.
TEST_F(MinAge, MailboxChangedAfterReadingStopsTheDeletions) {
    const struct {
        const char* what;
        void (*change)();
    } changes[] = {
        {"a record added",
         [] {
             write_mailbox("EMMAIL.MBX", {{1, 0}, {2, 0}});
         }},
        {"rewritten in place, same size",
         [] {
             write_mailbox("EMMAIL.MBX", {{2, 0}});
         }},
        {"replaced by a rename",
         [] {
             write_mailbox("NEW.MBX", {{1, 0}});
             rename("NEW.MBX", "EMMAIL.MBX");
         }},
        {"removed", [] { unlink("EMMAIL.MBX"); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        fresh_screen();
        set_window(3, 19, 4, 72);
        message_list.count = 0;
        write_mailbox("EMMAIL.MBX", {{1, 0}});
        write_file("EM000002.ZOL", "old");
        ASSERT_NO_FATAL_FAILURE(cutoff_now());
        tidy_folder_begin();
        read_mailbox("EMMAIL.MBX");
        c.change();
        FindBlock block;
        ASSERT_TRUE(find_file(&block, "EM000002.ZOL"));

        EXPECT_FALSE(check_message_file(&block));
        EXPECT_EQ(lines(),
                  (Lines{"Scanning mailbox EMMAIL.MBX",
                         "  ERROR: mailbox EMMAIL.MBX changed, no further message deleted"}));
        EXPECT_TRUE(exists("EM000002.ZOL"));
        unlink("EMMAIL.MBX");
    }
}

} // namespace

// Attributes as a Samba server keeps them (user.DOSATTRIB, version 5): a
// hidden or system mailbox is read all the same; a hidden message is not
// seen, a read-only one stays with its error line.
TEST_F(Tidy, HiddenMailboxesAreReadHiddenMessagesLeftAlone) {
    auto mark = [](const char* name, uint8_t attrib) {
        char value[24] = {0, 0, 5, 0, 5, 0, 0, 0, 0x11};
        value[12] = char(attrib);
        return setxattr(name, "user.DOSATTRIB", value, sizeof value, 0) == 0;
    };
    write_mailbox("EM000001.MBX", {{1, 0}});
    write_mailbox("EM000002.MBX", {{2, 0}});
    for (const char* n : {"EM000001.ZOL", "EM000002.ZOL", "EM000003.ZOL", "EM000004.ZOL"})
        write_file(n, "message");
    if (!mark("EM000001.MBX", 0x22)) GTEST_SKIP() << "no user extended attributes here";
    ASSERT_TRUE(mark("EM000002.MBX", 0x24));
    ASSERT_TRUE(mark("EM000003.ZOL", 0x22));
    ASSERT_TRUE(mark("EM000004.ZOL", 0x21));

    tidy_mail_directory();

    EXPECT_EQ(lines(), (Lines{"Scanning mailbox EM000001.MBX", "Scanning mailbox EM000002.MBX", "",
                              "Deleting message 4", "  ERROR: cannot delete file EM000004.ZOL"}));
    EXPECT_EQ(files().size(), 6u);
}
