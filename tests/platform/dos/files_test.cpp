// Files through the DOS layer on real host folders: open, create, read,
// write, seek, close, delete, rename, make directory, text mode.
#include <sys/stat.h>
#include "tests/platform/dos/dos_fixture.h"

using DosFiles = DosFixture;

// A file made through DOS calls is checked from both sides: by its host name on disk and through
// the DOS look-up again.
TEST_F(DosFiles, CreateWriteReadBack) {
    uint16_t h;
    ASSERT_EQ(dos_create("NEW.DAT", 0, DOS_WRITE, &h), DOS_OK);
    // File handles start at 5, because DOS keeps 0 to 4 for the standard devices.
    EXPECT_GE(h, 5);
    unsigned done;
    ASSERT_EQ(dos_write(h, "hello", 5, &done), DOS_OK);
    EXPECT_EQ(done, 5u);
    ASSERT_EQ(dos_close(h), DOS_OK);
    EXPECT_EQ(host_contents("NEW.DAT"), "hello");
    // One file answers to a name in another case, to a path with the drive letter, and to a
    // forward slash in place of the backslash.
    EXPECT_EQ(dos_contents("new.dat"), "hello");
    EXPECT_EQ(dos_contents("C:\\NEW.DAT"), "hello");
    EXPECT_EQ(dos_contents("C:/new.DAT"), "hello");
}

// Names given in lower case reach the host in upper case, whether they come from writing a new
// file, from dos_mkdir or from an open with DOS_OPEN_CREATE.
TEST_F(DosFiles, NewNamesAreUpperCase) {
    ASSERT_EQ(dos_put("lower.txt", "x"), DOS_OK);
    ASSERT_EQ(dos_mkdir("subdir"), DOS_OK);
    EXPECT_TRUE(host_exists("LOWER.TXT"));
    EXPECT_TRUE(host_exists("SUBDIR"));
    uint16_t h;
    // Only the new last part is folded and created here; the folder in front of it must exist
    // already.
    ASSERT_EQ(dos_open("SUBDIR\\made.new", DOS_WRITE | DOS_OPEN_CREATE, &h), DOS_OK);
    EXPECT_EQ(dos_close(h), DOS_OK);
    EXPECT_TRUE(host_exists("SUBDIR/MADE.NEW"));
}

// Both the folder and the file have to be matched without regard to case, since neither host
// spelling equals the DOS one.
TEST_F(DosFiles, LowerAndMixedCaseHostFilesOpenByDosName) {
    make_dir("Data");
    make_file("Data/report.txt", "lower");
    make_file("Data/MiXeD.Txt", "mixed");
    EXPECT_EQ(dos_contents("DATA\\REPORT.TXT"), "lower");
    EXPECT_EQ(dos_contents("data\\mixed.txt"), "mixed");
    EXPECT_EQ(dos_contents("C:\\DATA\\MIXED.TXT"), "mixed");
}

// A host spelling in mixed case is found in its folder's listing.  A
// listing that fails is an error, never an absent name: a create would
// otherwise make a second host file of the same DOS name.
TEST_F(DosFiles, AFailedListingIsNoAbsentName) {
    // The host spellings differ from the DOS names asked for, so the listing is needed to find
    // them. F.TXT is already upper case, so in its cases the fault strikes the look-up of the
    // folder before it.
    make_dir("SubDir");
    make_file("SubDir/F.TXT", "inside");
    make_file("Mixed.Txt", "mixed");
    // One injected fault: after skip successful calls of op, the next one fails with errno err.
    // Both the open and the create must then give the expected DOS error.
    struct Case {
        const char* path;
        FaultOp op;
        int skip, err;
        DosError expected;
    } cases[] = {
        {"MIXED.TXT", FAULT_READDIR, 0, EIO, DOS_ACCESS_DENIED},
        {"MIXED.TXT", FAULT_READDIR, 2, EIO, DOS_ACCESS_DENIED}, // after some names
        {"MIXED.TXT", FAULT_OPENDIR, 0, EMFILE, DOS_TOO_MANY_FILES},
        {"NONE.TXT", FAULT_READDIR, 0, EIO, DOS_ACCESS_DENIED},
        {"SUBDIR\\F.TXT", FAULT_READDIR, 0, EIO, DOS_ACCESS_DENIED}, // a folder on the way
        {"SUBDIR\\F.TXT", FAULT_OPENDIR, 0, EACCES, DOS_ACCESS_DENIED},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.path) + " " + fault_op_name(k.op));
        uint16_t h;
        fault_set(k.op, k.skip, k.err);
        EXPECT_EQ(dos_open(k.path, DOS_READ, &h), k.expected);
        // Armed again so that the create meets the fault at the same call as the open did, with
        // the full skip count.
        fault_set(k.op, k.skip, k.err);
        EXPECT_EQ(dos_create(k.path, 0, DOS_WRITE, &h), k.expected);
        fault_clear();
    }
    // No create left anything behind: neither NONE.TXT nor an upper-case MIXED.TXT beside
    // Mixed.Txt. The contents checked next show that the existing files were not truncated either.
    EXPECT_EQ(files(dir), (std::vector<std::string>{"Mixed.Txt", "SubDir"}));
    EXPECT_EQ(dos_contents("MIXED.TXT"), "mixed");
    EXPECT_EQ(dos_contents("SUBDIR\\F.TXT"), "inside");
}

// An absent name is decided from its folder's listing, read once per
// operation: a group of commits lists the folder it fills once, however
// many new names it makes there (and a rename lists it once for both).
TEST_F(DosFiles, AnOperationListsEachFolderOnce) {
    // The old names are in mixed case, so a look-up of their DOS names cannot be settled by the
    // exact spelling.
    for (int i = 0; i < 20; i++) make_file("Old" + std::to_string(i) + ".Txt", "x");
    uint16_t h;
    // The first temporary file in a folder sets off a tidy, which would add to the calls counted
    // below. Doing it here, before the counters are reset, keeps it out of the count.
    ASSERT_EQ(dos_create_temp("FIRST.DAT", false, &h), DOS_OK); // the folder's tidy
    dos_discard_temp(h);
    // This also puts the call counters back to zero, which the counts expected below rely on.
    fault_clear();
    dos_begin_commits();
    for (int i = 0; i < 10; i++) {
        // Each new name has to be checked against the folder under any spelling. Within the group
        // all ten commits share the one listing.
        ASSERT_EQ(dos_create_temp(("NEW" + std::to_string(i) + ".DAT").c_str(), false, &h), DOS_OK);
        ASSERT_EQ(dos_commit_temp(h), DOS_OK);
    }
    dos_end_commits();
    EXPECT_EQ(fault_calls(FAULT_OPENDIR), 1);
    // The 20 old files and the 10 committed ones; the discarded FIRST.DAT and the temporary files
    // leave no entry.
    EXPECT_EQ(listing_size(), 30u);
    // Outside a group each look-up of an absent name is an operation.
    fault_clear();
    ASSERT_EQ(dos_rename("NEW0.DAT", "MOVED.DAT"), DOS_OK);
    EXPECT_EQ(fault_calls(FAULT_OPENDIR), 1);
    EXPECT_EQ(dos_contents("OLD7.TXT"), "x");
    EXPECT_EQ(dos_contents("NONE.TXT"), "<unopened>");
    // One listing from the rename, one to find Old7.Txt for OLD7.TXT, and one to decide that
    // NONE.TXT is absent.
    EXPECT_EQ(fault_calls(FAULT_OPENDIR), 3);
}

// On a case-sensitive host several files can share one DOS name. The choice must be stable: the
// all upper-case spelling wins, and without it abc.txt is taken before Abc.txt.
TEST_F(DosFiles, CaseVariantsAlwaysResolveToTheSameOne) {
    make_file("abc.txt", "lower");
    make_file("Abc.txt", "mixed");
    EXPECT_EQ(dos_contents("ABC.TXT"), "lower");
    make_file("ABC.TXT", "upper");
    // The spelling the caller used has no weight: asking for abc.txt still gives the upper-case
    // file, although a host file of exactly that name exists.
    EXPECT_EQ(dos_contents("abc.txt"), "upper");
}

// The base is cut to eight characters and the extension to three, so LONGFILENAME.TEXT becomes
// LONGFILE.TEX. LONGFILEXYZ.TEXXX is cut to the same name and so opens the same file.
TEST_F(DosFiles, DosCutsLongNames) {
    ASSERT_EQ(dos_put("LONGFILENAME.TEXT", "x"), DOS_OK);
    EXPECT_TRUE(host_exists("LONGFILE.TEX"));
    EXPECT_EQ(dos_contents("LONGFILEXYZ.TEXXX"), "x");
}

// Search and the file operations agree on the last part of a path: it is
// its DOS name, cut to 8.3, and never a longer host name.
TEST_F(DosFiles, TheLastPartIsFoundByItsDosNameOnly) {
    make_dir("ProgramFiles");
    make_file("verylongname.txt", "keep");
    FindBlock block;
    uint16_t h;
    // As a last part PROGRAMFILES is cut to PROGRAMF, and no host entry has that name yet. The
    // uncut host name must not be accepted in its place.
    EXPECT_EQ(dos_find_first("C:\\PROGRAMFILES", 0x31, &block), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_open("C:\\PROGRAMFILES", DOS_READ, &h), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_find_first("VERYLONGNAME.TXT", 0x31, &block), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_open("VERYLONGNAME.TXT", DOS_READ, &h), DOS_FILE_NOT_FOUND);
    ASSERT_EQ(dos_put("VERYLONGNAME.TXT", "new"), DOS_OK);
    // The write went to VERYLONG.TXT, the cut name. Had the look-up matched the long host name,
    // this file would have been overwritten.
    EXPECT_EQ(host_contents("verylongname.txt"), "keep");
    EXPECT_EQ(host_contents("VERYLONG.TXT"), "new");
    // A directory before the last part may have the longer host name, as a
    // working directory's path does.
    ASSERT_EQ(dos_put("C:\\PROGRAMFILES\\X.TXT", "x"), DOS_OK);
    EXPECT_EQ(host_contents("ProgramFiles/X.TXT"), "x");
    // The same text that led into ProgramFiles just now names a new directory when it stands last,
    // so PROGRAMF is made beside the longer one instead of being refused as existing.
    ASSERT_EQ(dos_mkdir("C:\\PROGRAMFILES"), DOS_OK);
    EXPECT_TRUE(host_exists("PROGRAMF"));
    ASSERT_EQ(dos_find_first("C:\\PROGRAMFILES", 0x31, &block), DOS_OK);
    EXPECT_STREQ(block.name, "PROGRAMF");

    make_dir("my dir");
    ASSERT_EQ(chdir(host("my dir").c_str()), 0);
    // The DOS current directory is taken from the host's working directory during dos_init, so it
    // has to run again after the chdir.
    ASSERT_TRUE(dos_init());
    char cwd[64];
    ASSERT_EQ(dos_current_directory(0, cwd), DOS_OK);
    ASSERT_STREQ(cwd, "MY DIR");
    ASSERT_EQ(dos_put("C:\\MY DIR\\F.TXT", "f"), DOS_OK);
    EXPECT_EQ(host_contents("my dir/F.TXT"), "f");
    // MY DIR is short enough for 8.3, but it holds a space. It serves as a folder on the way, as
    // the write above shows, yet is not found as a last part.
    EXPECT_EQ(dos_find_first("C:\\MY DIR", 0x31, &block), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_open("C:\\MY DIR", DOS_READ, &h), DOS_FILE_NOT_FOUND);
}

// The error tells which part of the path failed: a missing last part is DOS_FILE_NOT_FOUND, while
// a folder before it that is missing, or is really a file, is DOS_PATH_NOT_FOUND.
TEST_F(DosFiles, OpenErrors) {
    make_dir("SUB");
    make_file("RO.TXT", "r", 0444);
    uint16_t h;
    EXPECT_EQ(dos_open("MISSING.TXT", DOS_READ, &h), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_open("NODIR\\A.TXT", DOS_READ, &h), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_open("RO.TXT\\A.TXT", DOS_READ, &h), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_open("SUB", DOS_READ, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_open("RO.TXT", DOS_WRITE, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_open("RO.TXT", DOS_READWRITE, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_open("Q:\\A.TXT", DOS_READ, &h), DOS_INVALID_DRIVE);
    // The trailing backslash makes SUB a folder on the way and leaves the last part empty, so this
    // is a path error and not the refusal that plain SUB gets.
    EXPECT_EQ(dos_open("SUB\\", DOS_READ, &h), DOS_PATH_NOT_FOUND);
    // The read-only file still opens for reading; the refusals above depend on the access asked
    // for.
    ASSERT_EQ(dos_open("RO.TXT", DOS_READ, &h), DOS_OK);
    EXPECT_EQ(dos_close(h), DOS_OK);
}

// A \"..\" may go back up through folders named earlier in the path, but a step above the drive's
// root is a path error and is not quietly held at the root.
TEST_F(DosFiles, DotDotStaysInsideTheDrive) {
    make_dir("SUB");
    make_file("TOP.TXT", "top");
    EXPECT_EQ(dos_contents("SUB\\..\\TOP.TXT"), "top");
    EXPECT_EQ(dos_contents("SUB\\.\\..\\.\\TOP.TXT"), "top");
    uint16_t h;
    // The current directory is the root here, so the first step up already leaves the drive.
    EXPECT_EQ(dos_open("..\\TOP.TXT", DOS_READ, &h), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_open("C:\\..\\TOP.TXT", DOS_READ, &h), DOS_PATH_NOT_FOUND);
    // The first \"..\" returns from SUB to the root and the second would leave it, so the depth
    // has to be followed part by part.
    EXPECT_EQ(dos_open("SUB\\..\\..\\TOP.TXT", DOS_READ, &h), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_create("..\\OUT.TXT", 0, DOS_WRITE, &h), DOS_PATH_NOT_FOUND);
}

TEST_F(DosFiles, SymbolicLinksAreFollowed) {
    make_dir("REAL");
    make_file("REAL/F.TXT", "via link");
    // The target is relative, so the host resolves it from the folder that holds the link.
    ASSERT_EQ(symlink("REAL", host("LINK").c_str()), 0);
    EXPECT_EQ(dos_contents("LINK\\F.TXT"), "via link");
    // A link that leads nowhere is no file, and a link to a directory is a
    // directory.
    ASSERT_EQ(symlink("NOWHERE", host("DANGLING.TXT").c_str()), 0);
    uint16_t h;
    EXPECT_EQ(dos_open("DANGLING.TXT", DOS_READ, &h), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_delete("DANGLING.TXT"), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_delete("LINK"), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_open("LINK", DOS_READ, &h), DOS_ACCESS_DENIED);
}

TEST_F(DosFiles, CreateTruncatesAndRefusesReadOnlyAndDirectories) {
    make_file("OLD.TXT", "old contents");
    // The new text is shorter than the old, so a create that failed to truncate would leave a tail
    // of the old contents.
    ASSERT_EQ(dos_put("OLD.TXT", "new"), DOS_OK);
    EXPECT_EQ(host_contents("OLD.TXT"), "new");

    // Refused by the mode bits, also when the tests run as root.
    make_file("RO.TXT", "keep", 0444);
    make_dir("SUB");
    uint16_t h;
    EXPECT_EQ(dos_create("RO.TXT", 0, DOS_WRITE, &h), DOS_ACCESS_DENIED);
    // The refusal must come before the truncation, or the contents would be lost even though the
    // call failed.
    EXPECT_EQ(host_contents("RO.TXT"), "keep");
    EXPECT_EQ(dos_create("SUB", 0, DOS_WRITE, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_create("NODIR\\X.TXT", 0, DOS_WRITE, &h), DOS_PATH_NOT_FOUND);
    // A character that DOS does not allow in a name, here the plus sign, is reported as a path
    // error even for the last part.
    EXPECT_EQ(dos_create("A+B.TXT", 0, DOS_WRITE, &h), DOS_PATH_NOT_FOUND);
}

// The read-only attribute binds later operations on the name, not the handle that the create
// itself returns. Otherwise a program could not fill a read-only file it has just made.
TEST_F(DosFiles, CreateReadOnlyGivesAWritableHandle) {
    uint16_t h;
    ASSERT_EQ(dos_create("MADE.RO", DOS_ATTR_READONLY, DOS_WRITE, &h), DOS_OK);
    unsigned done;
    EXPECT_EQ(dos_write(h, "abc", 3, &done), DOS_OK);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(dos_close(h), DOS_OK);
    struct stat st;
    ASSERT_EQ(stat(host("MADE.RO").c_str(), &st), 0);
    // On the host the attribute is kept as a missing owner write bit, and dos_delete then refuses
    // the file.
    EXPECT_FALSE(st.st_mode & S_IWUSR);
    EXPECT_EQ(dos_delete("MADE.RO"), DOS_ACCESS_DENIED);
}

// DOS_OPEN_CREATE makes a file only when it is absent. An existing one is opened untouched, so its
// end is still at 10.
TEST_F(DosFiles, OpenCreateKeepsAnExistingFile) {
    make_file("KEEP.DAT", "0123456789");
    uint16_t h;
    ASSERT_EQ(dos_open("KEEP.DAT", DOS_READWRITE | DOS_OPEN_CREATE, &h), DOS_OK);
    uint32_t pos;
    ASSERT_EQ(dos_seek(h, 0, DOS_SEEK_END, &pos), DOS_OK);
    EXPECT_EQ(pos, 10u);
    EXPECT_EQ(dos_close(h), DOS_OK);
    EXPECT_EQ(host_contents("KEEP.DAT"), "0123456789");
}

// The file itself may be read and written, so each refusal comes from the mode its handle was
// opened with.
TEST_F(DosFiles, AccessModesAreEnforced) {
    make_file("F.DAT", "data");
    uint16_t h;
    unsigned done;
    char buffer[8];
    ASSERT_EQ(dos_open("F.DAT", DOS_READ, &h), DOS_OK);
    EXPECT_EQ(dos_write(h, "x", 1, &done), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_close(h), DOS_OK);
    ASSERT_EQ(dos_open("F.DAT", DOS_WRITE, &h), DOS_OK);
    EXPECT_EQ(dos_read(h, buffer, 4, &done), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_close(h), DOS_OK);
}

TEST_F(DosFiles, SeekAndReadWrite) {
    make_file("REC.DAT", "AAAABBBBCCCC");
    uint16_t h;
    ASSERT_EQ(dos_open("REC.DAT", DOS_READWRITE, &h), DOS_OK);
    uint32_t pos;
    ASSERT_EQ(dos_seek(h, 4, DOS_SEEK_SET, &pos), DOS_OK);
    EXPECT_EQ(pos, 4u);
    unsigned done;
    ASSERT_EQ(dos_write(h, "xxxx", 4, &done), DOS_OK);
    // The seek to 4 and the write of 4 bytes leave the position at 8, and going back 2 gives 6.
    // Reads and writes share this one position.
    ASSERT_EQ(dos_seek(h, -2, DOS_SEEK_CUR, &pos), DOS_OK);
    EXPECT_EQ(pos, 6u);
    char buffer[16];
    ASSERT_EQ(dos_read(h, buffer, 16, &done), DOS_OK);
    EXPECT_EQ(std::string(buffer, done), "xxCCCC");
    // Reading at the end is no error: the call succeeds with a count of zero, and callers must
    // look at the count.
    ASSERT_EQ(dos_read(h, buffer, 16, &done), DOS_OK);
    EXPECT_EQ(done, 0u);
    // Seeking past the end is allowed and does not change the file. The write at 20 then grows it
    // from 12 to 21 bytes, with zeros in the 8 bytes from 12 to 19.
    ASSERT_EQ(dos_seek(h, 20, DOS_SEEK_SET, &pos), DOS_OK);
    ASSERT_EQ(dos_write(h, "E", 1, &done), DOS_OK);
    // From position 21 this would lead to -79. A target before the start is refused, and so is an
    // origin that is none of the three known ones.
    EXPECT_EQ(dos_seek(h, -100, DOS_SEEK_CUR, &pos), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_seek(h, 0, 7, &pos), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_close(h), DOS_OK);
    EXPECT_EQ(host_contents("REC.DAT"), std::string("AAAAxxxxCCCC") + std::string(8, '\0') + "E");
}

// A binary handle keeps its own position: after every kind of seek and
// short read, and after writes past the end, it stands where a host
// descriptor's offset stands after the same calls, and the files agree.
TEST_F(DosFiles, PositionsFollowTheHostOffset) {
    // One call made on both sides, the DOS handle and the host descriptor; origin has a meaning
    // only for seeks.
    struct Step {
        char op;       // 's' seek, 'r' read, 'w' write
        int32_t value; // the seek's offset, or the bytes to move
        int origin;
    };
    // The order matters, as each step starts where the last one ended. For example, the write of
    // 26 bytes at 1 makes the file 27 long; from its end the seek by -30 would give -3 and is
    // refused, so the last read starts at 27 and gets nothing.
    const Step steps[] = {
        {'r', 5, 0},
        {'s', 4, DOS_SEEK_SET},
        {'w', 3, 0},
        {'s', -2, DOS_SEEK_CUR},
        {'r', 100, 0}, // short: to the end
        {'r', 4, 0},   // at the end
        {'s', -3, DOS_SEEK_END},
        {'r', 2, 0},
        {'s', 0, DOS_SEEK_CUR},
        {'s', 6, DOS_SEEK_END}, // beyond the end
        {'r', 4, 0},
        {'w', 2, 0}, // the gap reads as zeros
        {'s', -1, DOS_SEEK_SET},
        {'s', -100, DOS_SEEK_CUR},
        {'s', -100, DOS_SEEK_END}, // refused
        {'r', 3, 0},
        {'s', 1, DOS_SEEK_SET},
        {'w', 26, 0}, // grows the file
        {'s', 0, DOS_SEEK_END},
        {'s', -30, DOS_SEEK_CUR},
        {'r', 64, 0},
    };
    // Two files with equal contents, so that neither side sees the other's writes and the results
    // can be compared at the end.
    make_file("REF.DAT", "0123456789AB");
    make_file("DOS.DAT", "0123456789AB");
    int fd = ::open(host("REF.DAT").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    uint16_t h;
    ASSERT_EQ(dos_open("DOS.DAT", DOS_READWRITE, &h), DOS_OK);
    // A write step may move at most these 26 letters; a longer one would read past the text.
    const char data[] = "abcdefghijklmnopqrstuvwxyz";
    for (size_t i = 0; i < std::size(steps); i++) {
        const Step& s = steps[i];
        char want[128], got[128]; // room for the largest step
        unsigned done = 0;
        if (s.op == 's') {
            // The origins are translated by name, so the DOS values need not equal the host's
            // constants.
            int whence = s.origin == DOS_SEEK_SET   ? SEEK_SET
                         : s.origin == DOS_SEEK_CUR ? SEEK_CUR
                                                    : SEEK_END;
            off_t r = ::lseek(fd, s.value, whence);
            uint32_t pos = 12345;
            int rc = dos_seek(h, s.value, s.origin, &pos);
            EXPECT_EQ(rc, r < 0 ? DOS_ACCESS_DENIED : DOS_OK) << i;
            // After a refused seek the value in pos is not checked; the check at the end of the
            // loop shows instead that the position did not move.
            if (r >= 0) {
                EXPECT_EQ(pos, uint32_t(r)) << i;
            }
        } else if (s.op == 'r') {
            ssize_t n = ::read(fd, want, size_t(s.value));
            ASSERT_EQ(dos_read(h, got, unsigned(s.value), &done), DOS_OK) << i;
            EXPECT_EQ(std::string(got, done), std::string(want, size_t(n))) << i;
        } else {
            ssize_t n = ::write(fd, data, size_t(s.value));
            ASSERT_EQ(dos_write(h, data, unsigned(s.value), &done), DOS_OK) << i;
            EXPECT_EQ(done, unsigned(n)) << i;
        }
        uint32_t pos;
        // A seek by zero from the current position reports it without moving, so it can follow
        // each step without disturbing the next.
        ASSERT_EQ(dos_seek(h, 0, DOS_SEEK_CUR, &pos), DOS_OK);
        EXPECT_EQ(pos, uint32_t(::lseek(fd, 0, SEEK_CUR))) << i;
    }
    ::close(fd);
    EXPECT_EQ(dos_close(h), DOS_OK);
    // Compared after the close, so all that was written through the handle must have reached the
    // host file by now.
    EXPECT_EQ(host_contents("DOS.DAT"), host_contents("REF.DAT"));
}

TEST_F(DosFiles, InvalidHandles) {
    unsigned done;
    uint32_t pos;
    char buffer[4];
    uint16_t tm, dt;
    // Values below the file handles, both ends of their range while nothing is open, and values
    // beyond it. Each call has to check the handle before it uses it.
    for (uint16_t h :
         {uint16_t(0), uint16_t(2), uint16_t(5), uint16_t(19), uint16_t(20), uint16_t(999)}) {
        EXPECT_EQ(dos_read(h, buffer, 4, &done), DOS_INVALID_HANDLE) << h;
        EXPECT_EQ(dos_write(h, "x", 1, &done), DOS_INVALID_HANDLE) << h;
        EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_SET, &pos), DOS_INVALID_HANDLE) << h;
        EXPECT_EQ(dos_close(h), DOS_INVALID_HANDLE) << h;
        EXPECT_EQ(dos_get_file_time(h, &tm, &dt), DOS_INVALID_HANDLE) << h;
    }
    uint16_t h;
    ASSERT_EQ(dos_create("ONCE.TXT", 0, DOS_WRITE, &h), DOS_OK);
    ASSERT_EQ(dos_close(h), DOS_OK);
    // The first close frees the handle, so a second one must fail like any other use of a handle
    // that is not open.
    EXPECT_EQ(dos_close(h), DOS_INVALID_HANDLE);
}

TEST_F(DosFiles, TooManyOpenFiles) {
    make_file("F.DAT", "x");
    std::vector<uint16_t> open;
    uint16_t h;
    int rc;
    while ((rc = dos_open("F.DAT", DOS_READ, &h)) == DOS_OK) open.push_back(h);
    EXPECT_EQ(rc, DOS_TOO_MANY_FILES);
    // Handles 5 to 19 make 15 open files, even when all of them are the same file.
    EXPECT_EQ(open.size(), 15u);
    EXPECT_EQ(dos_create("G.DAT", 0, DOS_WRITE, &h), DOS_TOO_MANY_FILES);
    for (uint16_t x : open) EXPECT_EQ(dos_close(x), DOS_OK);
    // The closed handles can be given out again, so the limit is on files open at one time.
    ASSERT_EQ(dos_open("F.DAT", DOS_READ, &h), DOS_OK);
    EXPECT_EQ(dos_close(h), DOS_OK);
}

TEST_F(DosFiles, DeleteRules) {
    make_file("GONE.TXT", "x");
    make_file("RO.TXT", "x", 0444);
    make_dir("SUB");
    make_file("lower.txt", "x");
    EXPECT_EQ(dos_delete("GONE.TXT"), DOS_OK);
    EXPECT_FALSE(host_exists("GONE.TXT"));
    // A second delete finds the name gone, while a missing folder in the next check is a path
    // error.
    EXPECT_EQ(dos_delete("GONE.TXT"), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_delete("NODIR\\GONE.TXT"), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_delete("RO.TXT"), DOS_ACCESS_DENIED);
    EXPECT_TRUE(host_exists("RO.TXT"));
    EXPECT_EQ(dos_delete("SUB"), DOS_ACCESS_DENIED);
    EXPECT_TRUE(host_exists("SUB"));
    EXPECT_EQ(dos_delete("LOWER.TXT"), DOS_OK);
    EXPECT_FALSE(host_exists("lower.txt"));
    // RO.TXT is still there and would match, but dos_delete does not expand wildcards: the pattern
    // is treated as a name that is not found.
    EXPECT_EQ(dos_delete("*.TXT"), DOS_FILE_NOT_FOUND);
}

// The host's own rename replaces an existing target without a word, so the DOS layer has to look
// for the target first.
TEST_F(DosFiles, RenameNeverReplaces) {
    make_file("EMAIL.ZOL", "old mailbox");
    make_file("EMMAIL.MBX", "existing");
    EXPECT_EQ(dos_rename("EMAIL.ZOL", "EMMAIL.MBX"), DOS_ACCESS_DENIED);
    EXPECT_EQ(host_contents("EMAIL.ZOL"), "old mailbox");
    EXPECT_EQ(host_contents("EMMAIL.MBX"), "existing");
    // Also when the existing target has another case on the host.
    make_file("other.mbx", "other");
    // The host would see OTHER.MBX as a free name and make a second file of the same DOS name, so
    // the target too must be looked up without regard to case.
    EXPECT_EQ(dos_rename("EMAIL.ZOL", "OTHER.MBX"), DOS_ACCESS_DENIED);
    EXPECT_EQ(host_contents("other.mbx"), "other");
    ASSERT_EQ(::unlink(host("EMMAIL.MBX").c_str()), 0);
    EXPECT_EQ(dos_rename("EMAIL.ZOL", "EMMAIL.MBX"), DOS_OK);
    EXPECT_EQ(host_contents("EMMAIL.MBX"), "old mailbox");
    EXPECT_FALSE(host_exists("EMAIL.ZOL"));
}

// Source and target paths are each checked with the same split between file and path errors as in
// an open.
TEST_F(DosFiles, RenameErrors) {
    make_dir("SUB");
    make_file("A.TXT", "a");
    EXPECT_EQ(dos_rename("MISSING.TXT", "B.TXT"), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_rename("NODIR\\A.TXT", "B.TXT"), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_rename("A.TXT", "NODIR\\B.TXT"), DOS_PATH_NOT_FOUND);
    // An existing directory counts as a taken name; the file is not moved into it.
    EXPECT_EQ(dos_rename("A.TXT", "SUB"), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_rename("A.TXT", "Q:\\B.TXT"), DOS_INVALID_DRIVE);
    // A rename may move a file to another folder of the same drive, and directories can be renamed
    // with their contents.
    EXPECT_EQ(dos_rename("A.TXT", "SUB\\B.TXT"), DOS_OK);
    EXPECT_EQ(host_contents("SUB/B.TXT"), "a");
    EXPECT_EQ(dos_rename("SUB", "NEWSUB"), DOS_OK);
    EXPECT_TRUE(host_exists("NEWSUB/B.TXT"));
}

TEST_F(DosFiles, RenameAcrossDrives) {
    std::string other = host("other");
    make_dir("other");
    // Drives are set up from the environment in dos_init, so the variable has to be set before
    // that call.
    setenv("DOSDRIVE_D", other.c_str(), 1);
    ASSERT_TRUE(dos_init());
    make_file("A.TXT", "a");
    // D: is a folder on the same host file system, where a host rename could succeed. The refusal
    // therefore has to come from comparing the drives.
    EXPECT_EQ(dos_rename("C:\\A.TXT", "D:\\A.TXT"), DOS_NOT_SAME_DEVICE);
    // Taken out again so that a later dos_init in this process does not find the drive.
    unsetenv("DOSDRIVE_D");
}

TEST_F(DosFiles, MakeDirectory) {
    EXPECT_EQ(dos_mkdir("ZOL"), DOS_OK);
    EXPECT_EQ(dos_mkdir("C:\\ZOL\\SUB"), DOS_OK);
    struct stat st;
    ASSERT_EQ(stat(host("ZOL/SUB").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // A name that is taken is refused, in either case and whether a directory or a file holds it.
    EXPECT_EQ(dos_mkdir("ZOL"), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_mkdir("zol"), DOS_ACCESS_DENIED);
    make_file("FILE", "x");
    EXPECT_EQ(dos_mkdir("FILE"), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_mkdir("NOPARENT\\SUB"), DOS_PATH_NOT_FOUND);
    // The root has no last part to create, so this is a path error and not an existing directory.
    EXPECT_EQ(dos_mkdir("C:\\"), DOS_PATH_NOT_FOUND);
}

TEST_F(DosFiles, TextModeReadTranslatesAndStopsAtCtrlZ) {
    // The literal is split after \\x1a because a hex escape takes in every hex digit that follows,
    // and \"after\" begins with one.
    make_file("T.TXT", std::string("one\r\ntwo\rthree\r\n\r\nend\x1a"
                                   "after\r\n"));
    // CR LF becomes LF, a CR without LF stays, and the Ctrl-Z and what follows it are not
    // returned. The binary read below returns every byte.
    EXPECT_EQ(dos_contents("T.TXT", DOS_READ | DOS_TEXT), "one\ntwo\rthree\n\nend");
    EXPECT_EQ(dos_contents("T.TXT"), std::string("one\r\ntwo\rthree\r\n\r\nend\x1a"
                                                 "after\r\n"));
}

TEST_F(DosFiles, TextModeReadSplitsCrLfAcrossReads) {
    // Reads of one byte each: every CR LF falls across two reads.
    make_file("T.TXT", "a\r\nb\r\r\nc\r");
    uint16_t h;
    ASSERT_EQ(dos_open("T.TXT", DOS_READ | DOS_TEXT, &h), DOS_OK);
    std::string out;
    char c;
    unsigned got;
    while (dos_read(h, &c, 1, &got) == DOS_OK && got == 1) out += c;
    EXPECT_EQ(out, "a\nb\r\nc\r");
    // After the end, still the end; a seek to the start reads again.
    EXPECT_EQ(dos_read(h, &c, 1, &got), DOS_OK);
    EXPECT_EQ(got, 0u);
    uint32_t pos;
    // The seek has to drop the end state and any byte taken ahead, or the next read would not
    // begin with the first letter.
    ASSERT_EQ(dos_seek(h, 0, DOS_SEEK_SET, &pos), DOS_OK);
    ASSERT_EQ(dos_read(h, &c, 1, &got), DOS_OK);
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(dos_close(h), DOS_OK);
}

TEST_F(DosFiles, TextModePositionCountsBytesTakenAhead) {
    make_file("T.TXT",
              "ab\r\ncd\x1a"
              "zz");
    uint16_t h;
    ASSERT_EQ(dos_open("T.TXT", DOS_READ | DOS_TEXT, &h), DOS_OK);
    char buffer[3];
    unsigned got;
    ASSERT_EQ(dos_read(h, buffer, 3, &got), DOS_OK); // "ab\r" from the host, CR held
    EXPECT_EQ(std::string(buffer, got), "ab\n");
    uint32_t pos;
    ASSERT_EQ(dos_seek(h, 0, DOS_SEEK_CUR, &pos), DOS_OK);
    // Three characters were returned, but they stand for four host bytes: a, b, CR and LF. The
    // position counts host bytes, so a later seek to it lands on the c.
    EXPECT_EQ(pos, 4u);
    ASSERT_EQ(dos_read(h, buffer, 3, &got), DOS_OK);
    EXPECT_EQ(std::string(buffer, got), "cd");
    ASSERT_EQ(dos_seek(h, 0, DOS_SEEK_CUR, &pos), DOS_OK);
    // The two letters move the position from 4 to 6. The Ctrl-Z ends the read without being
    // passed, so it stays the next byte.
    EXPECT_EQ(pos, 6u); // at the Ctrl-Z
    EXPECT_EQ(dos_close(h), DOS_OK);
}

TEST_F(DosFiles, TextModeWriteGivesCrLf) {
    ASSERT_EQ(dos_put("OUT.TXT", "line 1\nline 2\n\n", DOS_WRITE | DOS_TEXT), DOS_OK);
    EXPECT_EQ(host_contents("OUT.TXT"), "line 1\r\nline 2\r\n\r\n");
    // Only line feeds, the case of greatest growth: 20000 bytes become 40000 on the host, so the
    // translation must cope with output twice the size of its input.
    std::string big(20000, '\n');
    ASSERT_EQ(dos_put("BIG.TXT", big, DOS_WRITE | DOS_TEXT), DOS_OK);
    EXPECT_EQ(host_contents("BIG.TXT").size(), 40000u);
    EXPECT_EQ(dos_contents("BIG.TXT", DOS_READ | DOS_TEXT), big);
}

// Two handles on one file may both write, and each has its own position: b still reads from the
// start after a has moved to 2.
TEST_F(DosFiles, DenyNoneSharing) {
    make_file("USR.DAT", "0000");
    uint16_t a, b;
    ASSERT_EQ(dos_open("USR.DAT", DOS_READWRITE, &a), DOS_OK);
    ASSERT_EQ(dos_open("USR.DAT", DOS_READWRITE, &b), DOS_OK);
    unsigned done;
    ASSERT_EQ(dos_write(a, "11", 2, &done), DOS_OK);
    char buffer[4];
    // The bytes written through a must be visible here before a is closed, so a write cannot wait
    // in a buffer private to its handle.
    ASSERT_EQ(dos_read(b, buffer, 4, &done), DOS_OK);
    EXPECT_EQ(std::string(buffer, done), "1100");
    EXPECT_EQ(dos_close(a), DOS_OK);
    EXPECT_EQ(dos_close(b), DOS_OK);
}
