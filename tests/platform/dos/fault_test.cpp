// Every host error path of the file operations, through the
// fault-injecting table of host operations, and the real host limits that
// the faults stand for.
#include <sys/resource.h>
#include "tests/platform/dos/dos_fixture.h"

using DosFaults = DosFixture;

// Pins down the fault table that the other tests rely on: a fault names an operation, how many
// calls to let pass, the error, and how often to fail, with -1 for until cleared.
TEST_F(DosFaults, FaultsCountAndSkip) {
    make_file("F.DAT", "abcdef");
    uint16_t h;
    ASSERT_EQ(dos_open("F.DAT", DOS_READ, &h), DOS_OK);
    EXPECT_EQ(fault_calls(FAULT_OPEN), 1);
    // Two reads pass, the third fails, and the fourth passes again.
    fault_set(FAULT_READ, 2, EIO, 1);
    char c;
    unsigned done;
    EXPECT_EQ(dos_read(h, &c, 1, &done), DOS_OK);
    EXPECT_EQ(dos_read(h, &c, 1, &done), DOS_OK);
    EXPECT_EQ(dos_read(h, &c, 1, &done), DOS_ACCESS_DENIED);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(dos_read(h, &c, 1, &done), DOS_OK);
    // The failed read consumed nothing: after a and b, the next good read gives c.
    EXPECT_EQ(c, 'c');
    // Failed calls are counted too: two good, one failed, one good.
    EXPECT_EQ(fault_calls(FAULT_READ), 4);
    fault_set(FAULT_READ, 0, EIO, -1);
    for (int i = 0; i < 3; i++) EXPECT_EQ(dos_read(h, &c, 1, &done), DOS_ACCESS_DENIED);
    fault_clear();
    // Clearing drops the fault and also sets the counts back to zero.
    EXPECT_EQ(fault_calls(FAULT_READ), 0);
    EXPECT_EQ(dos_read(h, &c, 1, &done), DOS_OK);
    EXPECT_EQ(c, 'd');
    EXPECT_EQ(dos_close(h), DOS_OK);
}

// Each host error must map to its DOS code, the same for opening as for creating. Errors without a
// closer match, such as EIO, become DOS_ACCESS_DENIED.
TEST_F(DosFaults, OpenAndCreateFailures) {
    make_file("F.DAT", "x");
    struct Case {
        int err;
        int expected;
    } cases[] = {{EACCES, DOS_ACCESS_DENIED},  {EROFS, DOS_ACCESS_DENIED},
                 {EMFILE, DOS_TOO_MANY_FILES}, {ENFILE, DOS_TOO_MANY_FILES},
                 {ENOENT, DOS_FILE_NOT_FOUND}, {EIO, DOS_ACCESS_DENIED}};
    for (const Case& c : cases) {
        uint16_t h;
        fault_set(FAULT_OPEN, 0, c.err);
        EXPECT_EQ(dos_open("F.DAT", DOS_READ, &h), c.expected) << c.err;
        // Set again because a fault given without a count fires once, and the open above used it
        // up.
        fault_set(FAULT_OPEN, 0, c.err);
        EXPECT_EQ(dos_create("F.DAT", 0, DOS_WRITE, &h), c.expected) << c.err;
    }
    fault_clear();
    // The failed opens left no handle in use.
    uint16_t h;
    // The twelve failed calls must have given their handles back: one still held would make the
    // count less than 15.
    int count = 0;
    std::vector<uint16_t> open;
    while (dos_open("F.DAT", DOS_READ, &h) == DOS_OK) open.push_back(h), count++;
    EXPECT_EQ(count, 15);
    // Frees the handles, since the create below needs one and would otherwise fail for the wrong
    // reason.
    for (uint16_t x : open) EXPECT_EQ(dos_close(x), DOS_OK);
    // A new file that cannot be made: no file is left behind.
    fault_set(FAULT_OPEN, 0, ENOSPC);
    EXPECT_EQ(dos_create("NEW.DAT", 0, DOS_WRITE, &h), DOS_ACCESS_DENIED);
    EXPECT_FALSE(host_exists("NEW.DAT"));
}

// A write the host refuses still returns DOS_OK; the count alone tells the caller that bytes are
// missing.
TEST_F(DosFaults, WriteFailuresAreShortCounts) {
    uint16_t h;
    ASSERT_EQ(dos_create("W.DAT", 0, DOS_WRITE, &h), DOS_OK);
    // A starting value that no write here can give, so the zero below must have been stored by the
    // call.
    unsigned done = 99;
    for (int err : {ENOSPC, EFBIG, EIO}) {
        fault_set(FAULT_WRITE, 0, err);
        EXPECT_EQ(dos_write(h, "abcd", 4, &done), DOS_OK);
        EXPECT_EQ(done, 0u);
    }
    // The handle stays usable after three failures, and the file ends up with just these four
    // bytes, so the failed writes left no gap.
    EXPECT_EQ(dos_write(h, "abcd", 4, &done), DOS_OK);
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(dos_close(h), DOS_OK);
    EXPECT_EQ(host_contents("W.DAT"), "abcd");
}

TEST_F(DosFaults, TextWriteFailureCountsWholeCharacters) {
    uint16_t h;
    ASSERT_EQ(dos_create("T.TXT", 0, DOS_WRITE | DOS_TEXT, &h), DOS_OK);
    // 10000 line ends become 20000 bytes: two host writes of 8192 and a
    // third; the second fails.
    std::string text(10000, '\n');
    fault_set(FAULT_WRITE, 1, ENOSPC);
    unsigned done;
    EXPECT_EQ(dos_write(h, text.data(), unsigned(text.size()), &done), DOS_OK);
    // The count is in the caller's characters, not host bytes. The first 8192 bytes hold 8192 / 2
    // = 4096 CR LF pairs, so 4096 line ends were written.
    EXPECT_EQ(done, 4096u);
    EXPECT_EQ(dos_close(h), DOS_OK);
    // The rest is dropped with the failed write; closing does not try it again.
    EXPECT_EQ(host_contents("T.TXT").size(), 8192u);
}

TEST_F(DosFaults, ReadFailureAfterSomeBytesIsAShortCount) {
    make_file("T.TXT", "ab\r");
    uint16_t h;
    ASSERT_EQ(dos_open("T.TXT", DOS_READ | DOS_TEXT, &h), DOS_OK);
    // The CR at the end needs one more host read to know what follows.
    fault_set(FAULT_READ, 1, EIO);
    char buffer[8];
    unsigned done;
    // Three bytes were already in hand when the second host read failed, so the call succeeds with
    // them and the error is not returned.
    EXPECT_EQ(dos_read(h, buffer, 3, &done), DOS_OK);
    // With nothing known to follow it, the CR is passed on as an ordinary character.
    EXPECT_EQ(std::string(buffer, done), "ab\r");
    EXPECT_EQ(dos_close(h), DOS_OK);
}

// The kernel cuts a write that crosses the limit and refuses one that starts at it. The refusal
// also raises SIGXFSZ, which ends a process that neither ignores nor handles it.
TEST_F(DosFaults, RealFileSizeLimitIsAShortCount) {
    struct rlimit saved, limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    limit = saved;
    // Just the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    limit.rlim_cur = 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    uint16_t h;
    ASSERT_EQ(dos_create("BIG.DAT", 0, DOS_WRITE, &h), DOS_OK);
    unsigned done;
    // Results are kept and checked after the limit is restored, because the limit holds for the
    // whole process and could also cut a test report written to a file.
    int rc = dos_write(h, "0123456789ABCDEF", 16, &done);
    unsigned again;
    int rc2 = dos_write(h, "X", 1, &again);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(rc, DOS_OK);
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(rc2, DOS_OK);
    EXPECT_EQ(again, 0u);
    EXPECT_EQ(dos_close(h), DOS_OK);
}

// A failed or short transfer moves a binary handle's position by the bytes
// it moved, no more.
TEST_F(DosFaults, PositionsAfterFailedAndShortTransfers) {
    make_file("F.DAT", "0123456789");
    uint16_t h;
    ASSERT_EQ(dos_open("F.DAT", DOS_READWRITE, &h), DOS_OK);
    uint32_t pos;
    ASSERT_EQ(dos_seek(h, 2, DOS_SEEK_SET, &pos), DOS_OK);
    char buffer[8];
    unsigned done;
    // After a seek this binary handle reads and writes at a given offset, so the faults go on
    // FAULT_PREAD and FAULT_PWRITE. A handle never sought reads through FAULT_READ, as in
    // FaultsCountAndSkip.
    fault_set(FAULT_PREAD, 0, EIO);
    EXPECT_EQ(dos_read(h, buffer, 4, &done), DOS_ACCESS_DENIED);
    fault_set(FAULT_PWRITE, 0, ENOSPC);
    EXPECT_EQ(dos_write(h, "xyz", 3, &done), DOS_OK);
    EXPECT_EQ(done, 0u);
    ASSERT_EQ(dos_read(h, buffer, 4, &done), DOS_OK);
    // Neither failure moved the position from 2, so this read starts there and leaves it at 6.
    EXPECT_EQ(std::string(buffer, done), "2345");

    struct rlimit saved, limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    limit = saved;
    // With the position at 6 and a limit of 8, two of the four bytes fit, and the write after it
    // starts at the limit and moves none.
    limit.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    unsigned first, second;
    int rc = dos_write(h, "abcd", 4, &first);
    int rc2 = dos_write(h, "e", 1, &second);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(rc, DOS_OK);
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(rc2, DOS_OK);
    EXPECT_EQ(second, 0u);
    ASSERT_EQ(dos_seek(h, 0, DOS_SEEK_CUR, &pos), DOS_OK);
    // The position is 6 + 2 = 8, counting what was written and not the four bytes asked for.
    EXPECT_EQ(pos, 8u);
    ASSERT_EQ(dos_read(h, buffer, 8, &done), DOS_OK);
    // Eight bytes are asked for, but two are left before the end of the file.
    EXPECT_EQ(std::string(buffer, done), "89");
    EXPECT_EQ(dos_close(h), DOS_OK);
    EXPECT_EQ(host_contents("F.DAT"), "012345ab89");
}

// A record access of a binary file, a seek and a transfer, is one host
// call; text mode still reads at the host's offset.
TEST_F(DosFaults, ARecordAccessIsOneHostCall) {
    make_file("REC.DAT", std::string(128, 'r'));
    uint16_t h;
    ASSERT_EQ(dos_open("REC.DAT", DOS_READWRITE, &h), DOS_OK);
    // Resets the counts, so that the checks below see just the calls made after the open.
    fault_clear();
    uint32_t pos;
    char record[64];
    unsigned done;
    ASSERT_EQ(dos_seek(h, 64, DOS_SEEK_SET, &pos), DOS_OK);
    ASSERT_EQ(dos_read(h, record, 64, &done), DOS_OK);
    ASSERT_EQ(dos_seek(h, 0, DOS_SEEK_SET, &pos), DOS_OK);
    ASSERT_EQ(dos_write(h, record, 64, &done), DOS_OK);
    // Both seeks stay inside the layer; the offset travels with the transfer that follows.
    EXPECT_EQ(fault_calls(FAULT_SEEK), 0);
    EXPECT_EQ(fault_calls(FAULT_PREAD), 1);
    EXPECT_EQ(fault_calls(FAULT_PWRITE), 1);
    EXPECT_EQ(dos_close(h), DOS_OK);

    ASSERT_EQ(dos_open("REC.DAT", DOS_READ | DOS_TEXT, &h), DOS_OK);
    fault_clear();
    ASSERT_EQ(dos_seek(h, 64, DOS_SEEK_SET, &pos), DOS_OK);
    // The record has no CR or LF, so text mode has nothing to translate and one host read is
    // enough.
    ASSERT_EQ(dos_read(h, record, 64, &done), DOS_OK);
    EXPECT_EQ(fault_calls(FAULT_SEEK), 1);
    EXPECT_EQ(fault_calls(FAULT_PREAD), 0);
    EXPECT_EQ(fault_calls(FAULT_READ), 1);
    EXPECT_EQ(dos_close(h), DOS_OK);
}

TEST_F(DosFaults, SeekAndCloseFailures) {
    make_file("F.DAT", "x");
    uint16_t h;
    ASSERT_EQ(dos_open("F.DAT", DOS_READ, &h), DOS_OK);
    // The seek only moves the handle's position; the read at it fails.
    fault_set(FAULT_PREAD, 0, EIO);
    uint32_t pos;
    ASSERT_EQ(dos_seek(h, 0, DOS_SEEK_SET, &pos), DOS_OK);
    char c;
    unsigned done;
    EXPECT_EQ(dos_read(h, &c, 1, &done), DOS_ACCESS_DENIED);
    fault_set(FAULT_CLOSE, 0, EIO);
    // A failed close is reported once and still frees the handle, so a caller must not try it
    // again.
    EXPECT_EQ(dos_close(h), DOS_ACCESS_DENIED);
    // The handle is gone all the same.
    EXPECT_EQ(dos_close(h), DOS_INVALID_HANDLE);
}

// Each operation is made to fail with two different errors, and the host folder is then checked
// for both the old and the new name.
TEST_F(DosFaults, DeleteRenameMkdirFailuresChangeNothing) {
    make_file("F.DAT", "x");
    fault_set(FAULT_UNLINK, 0, EACCES);
    EXPECT_EQ(dos_delete("F.DAT"), DOS_ACCESS_DENIED);
    fault_set(FAULT_UNLINK, 0, EROFS);
    EXPECT_EQ(dos_delete("F.DAT"), DOS_ACCESS_DENIED);
    EXPECT_TRUE(host_exists("F.DAT"));

    fault_set(FAULT_RENAME, 0, EIO);
    EXPECT_EQ(dos_rename("F.DAT", "G.DAT"), DOS_ACCESS_DENIED);
    fault_set(FAULT_RENAME, 0, EXDEV);
    // EXDEV has a code of its own, so a caller can tell a move between file systems from a
    // refusal.
    EXPECT_EQ(dos_rename("F.DAT", "G.DAT"), DOS_NOT_SAME_DEVICE);
    EXPECT_TRUE(host_exists("F.DAT"));
    EXPECT_FALSE(host_exists("G.DAT"));

    fault_set(FAULT_MKDIR, 0, EACCES);
    EXPECT_EQ(dos_mkdir("ZOL"), DOS_ACCESS_DENIED);
    fault_set(FAULT_MKDIR, 0, ENOSPC);
    EXPECT_EQ(dos_mkdir("ZOL"), DOS_ACCESS_DENIED);
    EXPECT_FALSE(host_exists("ZOL"));
}

TEST_F(DosFaults, RenameWithoutNoReplaceSupportUsesLinkAndUnlink) {
    // A file system without RENAME_NOREPLACE answers EINVAL.
    make_file("A.DAT", "a");
    make_file("B.DAT", "b");
    // The fault stays on for the whole test, so that all three renames take the fallback. Firing
    // once, it would let the later ones use the host's rename.
    fault_set(FAULT_RENAME, 0, EINVAL, -1);
    EXPECT_EQ(dos_rename("A.DAT", "C.DAT"), DOS_OK);
    // The new name is linked before the old one is removed, so the file has a name at every
    // moment.
    EXPECT_EQ(host_contents("C.DAT"), "a");
    EXPECT_FALSE(host_exists("A.DAT"));
    // ... and still never replaces.
    EXPECT_EQ(dos_rename("C.DAT", "B.DAT"), DOS_ACCESS_DENIED);
    // Making a link fails when the new name exists, which is what protects B.DAT here.
    EXPECT_EQ(host_contents("B.DAT"), "b");
    EXPECT_EQ(host_contents("C.DAT"), "a");
    // The unlink of the old name failing: the new link is taken back.
    fault_set(FAULT_UNLINK, 0, EIO);
    // The fault fires once: removing C.DAT fails, then removing the new link D.DAT succeeds, which
    // leaves the file under its old name alone.
    EXPECT_EQ(dos_rename("C.DAT", "D.DAT"), DOS_ACCESS_DENIED);
    EXPECT_TRUE(host_exists("C.DAT"));
    EXPECT_FALSE(host_exists("D.DAT"));
}
