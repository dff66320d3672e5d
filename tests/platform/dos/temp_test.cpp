// File times on handles, and the all-at-once writes through temporary
// files.
#include <grp.h>
#include <sys/wait.h>
#include <vector>
#include "platform/host/host.h"
#include "tests/platform/dos/dos_fixture.h"

using DosTimes = DosFixture;
using DosTemp = DosFixture;

static time_t mtime_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

static const uint16_t TIME_1995 = (13 << 11) | (45 << 5) | 15; // 13:45:30
static const uint16_t DATE_1995 = ((1995 - 1980) << 9) | (6 << 5) | 17;

static time_t local_1995() {
    return local_time(1995, 6, 17, 13, 45, 30);
}

TEST_F(DosTimes, ASetTimeIsWhatTheFileCarriesAfterTheClose) {
    uint16_t h;
    unsigned done;
    ASSERT_EQ(dos_create("SET.DAT", 0, DOS_WRITE, &h), DOS_OK);
    ASSERT_EQ(dos_write(h, "data", 4, &done), DOS_OK);
    ASSERT_EQ(dos_set_file_time(h, TIME_1995, DATE_1995), DOS_OK);
    uint16_t t, d;
    ASSERT_EQ(dos_get_file_time(h, &t, &d), DOS_OK);
    EXPECT_EQ(t, TIME_1995);
    EXPECT_EQ(d, DATE_1995);
    ASSERT_EQ(dos_close(h), DOS_OK);
    EXPECT_EQ(mtime_of(host("SET.DAT")), local_1995());
    EXPECT_EQ(host_contents("SET.DAT"), "data");
}

TEST_F(DosTimes, AWriteAfterTheSetGivesTheTimeOfTheChange) {
    uint16_t h;
    unsigned done;
    ASSERT_EQ(dos_create("LATE.DAT", 0, DOS_WRITE, &h), DOS_OK);
    ASSERT_EQ(dos_set_file_time(h, TIME_1995, DATE_1995), DOS_OK);
    ASSERT_EQ(dos_write(h, "data", 4, &done), DOS_OK);
    ASSERT_EQ(dos_close(h), DOS_OK);
    EXPECT_GE(mtime_of(host("LATE.DAT")), time(nullptr) - 60);
}

TEST_F(DosTimes, GetFileTimeOfAnOpenFile) {
    make_file("OLD.DAT", "x");
    struct timespec times[2] = {{0, UTIME_OMIT}, {local_1995(), 999999999}};
    ASSERT_EQ(utimensat(AT_FDCWD, host("OLD.DAT").c_str(), times, 0), 0);
    uint16_t h, t, d;
    ASSERT_EQ(dos_open("OLD.DAT", DOS_READ, &h), DOS_OK);
    ASSERT_EQ(dos_get_file_time(h, &t, &d), DOS_OK);
    EXPECT_EQ(t, TIME_1995);
    EXPECT_EQ(d, DATE_1995);
    EXPECT_EQ(dos_close(h), DOS_OK);
    // Reading and closing changes nothing.
    EXPECT_EQ(mtime_of(host("OLD.DAT")), local_1995());
}

TEST_F(DosTimes, PackedFormsAtTheEndsOfTheRange) {
    make_file("EARLY.DAT", "x");
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}}; // 1970
    ASSERT_EQ(utimensat(AT_FDCWD, host("EARLY.DAT").c_str(), times, 0), 0);
    uint16_t h, t, d;
    ASSERT_EQ(dos_open("EARLY.DAT", DOS_READ, &h), DOS_OK);
    ASSERT_EQ(dos_get_file_time(h, &t, &d), DOS_OK);
    EXPECT_EQ(d, (1 << 5) | 1); // 1 January 1980
    EXPECT_EQ(t, 0);
    EXPECT_EQ(dos_close(h), DOS_OK);
}

TEST_F(DosTimes, CopyFileTimeFromASetTime) {
    uint16_t a, b;
    ASSERT_EQ(dos_create("A.DAT", 0, DOS_WRITE, &a), DOS_OK);
    ASSERT_EQ(dos_create("B.DAT", 0, DOS_WRITE, &b), DOS_OK);
    ASSERT_EQ(dos_set_file_time(a, TIME_1995, DATE_1995), DOS_OK);
    ASSERT_EQ(dos_copy_file_time(a, b), DOS_OK);
    EXPECT_EQ(dos_copy_file_time(a, 42), DOS_INVALID_HANDLE);
    EXPECT_EQ(dos_close(a), DOS_OK);
    EXPECT_EQ(dos_close(b), DOS_OK);
    EXPECT_EQ(mtime_of(host("B.DAT")), local_1995());
}

TEST_F(DosTemp, CommitReplacesTheTargetInOneStep) {
    make_file("ZOL.CF5", "old config", 0640);
    uint16_t h;
    ASSERT_EQ(dos_create_temp("ZOL.CF5", false, &h), DOS_OK);
    unsigned done;
    ASSERT_EQ(dos_write(h, "new config", 10, &done), DOS_OK);
    // While it is written, the target is untouched and the temporary file
    // is invisible to searches.
    EXPECT_EQ(host_contents("ZOL.CF5"), "old config");
    EXPECT_EQ(files(dir).size(), 2u);
    FindBlock block;
    ASSERT_EQ(dos_find_first("*.*", 0x31, &block), DOS_OK);
    EXPECT_STREQ(block.name, "ZOL.CF5");
    EXPECT_EQ(dos_find_next(&block), DOS_NO_MORE_FILES);
    ASSERT_EQ(dos_commit_temp(h), DOS_OK);
    EXPECT_EQ(host_contents("ZOL.CF5"), "new config");
    EXPECT_EQ(files(dir), std::vector<std::string>{"ZOL.CF5"});
    struct stat st;
    ASSERT_EQ(stat(host("ZOL.CF5").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dos_close(h), DOS_INVALID_HANDLE);
}

TEST_F(DosTemp, NewTargetAndCaseOfTheHostName) {
    uint16_t h;
    ASSERT_EQ(dos_create_temp("new.dat", false, &h), DOS_OK);
    ASSERT_EQ(dos_commit_temp(h), DOS_OK);
    EXPECT_EQ(files(dir), std::vector<std::string>{"NEW.DAT"});
    make_file("lower.usr", "lower");
    ASSERT_EQ(dos_create_temp("LOWER.USR", true, &h), DOS_OK);
    ASSERT_EQ(dos_commit_temp(h), DOS_OK);
    EXPECT_EQ(host_contents("lower.usr"), "lower");
    EXPECT_FALSE(host_exists("LOWER.USR"));
}

static mode_t mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// A new file takes the group's and others' read and write bits of another
// file of the folder, whatever the umask, never write for others and never
// an execute bit; a target that is there keeps its own permissions.
TEST_F(DosTemp, ANewFileTakesTheAccessOfAnotherFile) {
    struct Case {
        mode_t from, want;
    } cases[] = {
        {0640, 0640}, {0600, 0600}, {0604, 0604}, {0666, 0664}, {0777, 0664}, {0460, 0660},
    };
    for (const Case& c : cases) {
        make_file("MONTH.OLD", "x");
        ASSERT_EQ(chmod(host("MONTH.OLD").c_str(), c.from), 0);
        uint16_t from, h;
        ASSERT_EQ(dos_open("MONTH.OLD", DOS_READ, &from), DOS_OK);
        ASSERT_EQ(dos_create_temp("YEAR.NEW", false, &h), DOS_OK);
        EXPECT_EQ(dos_take_access_of(from, h), DOS_OK);
        ASSERT_EQ(dos_commit_temp(h), DOS_OK);
        EXPECT_EQ(mode_of(host("YEAR.NEW")), c.want) << std::oct << c.from;
        // Once there, the file keeps what it has.
        ASSERT_EQ(chmod(host("YEAR.NEW").c_str(), 0600), 0);
        ASSERT_EQ(dos_create_temp("YEAR.NEW", false, &h), DOS_OK);
        EXPECT_EQ(dos_take_access_of(from, h), DOS_OK);
        ASSERT_EQ(dos_commit_temp(h), DOS_OK);
        EXPECT_EQ(mode_of(host("YEAR.NEW")), 0600u);
        ASSERT_EQ(dos_close(from), DOS_OK);
        ASSERT_EQ(unlink(host("YEAR.NEW").c_str()), 0);
        ASSERT_EQ(chmod(host("MONTH.OLD").c_str(), 0600), 0);
    }
    uint16_t from;
    make_file("MONTH.OLD", "x");
    ASSERT_EQ(dos_open("MONTH.OLD", DOS_READ, &from), DOS_OK);
    EXPECT_EQ(dos_take_access_of(from, from), DOS_INVALID_HANDLE); // no all-at-once write
    ASSERT_EQ(dos_close(from), DOS_OK);
}

TEST_F(DosTemp, CopyExistingStartsWithTheTargetsContents) {
    make_file("ZOL.USR", "HEADERrecords");
    uint16_t h;
    ASSERT_EQ(dos_create_temp("ZOL.USR", true, &h), DOS_OK);
    char buffer[6];
    unsigned done;
    ASSERT_EQ(dos_read(h, buffer, 6, &done), DOS_OK);
    EXPECT_EQ(std::string(buffer, done), "HEADER");
    uint32_t pos;
    ASSERT_EQ(dos_seek(h, 0, DOS_SEEK_SET, &pos), DOS_OK);
    ASSERT_EQ(dos_write(h, "header", 6, &done), DOS_OK);
    ASSERT_EQ(dos_commit_temp(h), DOS_OK);
    EXPECT_EQ(host_contents("ZOL.USR"), "headerrecords");
    // An absent target is not an error: the file starts empty.
    ASSERT_EQ(dos_create_temp("ABSENT.USR", true, &h), DOS_OK);
    ASSERT_EQ(dos_read(h, buffer, 6, &done), DOS_OK);
    EXPECT_EQ(done, 0u);
    dos_discard_temp(h);
    EXPECT_FALSE(host_exists("ABSENT.USR"));
}

TEST_F(DosTemp, DiscardAndCloseLeaveTheTargetAsItWas) {
    make_file("T.DAT", "as it was");
    for (int way = 0; way < 2; way++) {
        uint16_t h;
        ASSERT_EQ(dos_create_temp("T.DAT", false, &h), DOS_OK);
        unsigned done;
        ASSERT_EQ(dos_write(h, "changed", 7, &done), DOS_OK);
        if (way == 0)
            dos_discard_temp(h);
        else
            EXPECT_EQ(dos_close(h), DOS_OK);
        EXPECT_EQ(host_contents("T.DAT"), "as it was");
        EXPECT_EQ(files(dir), std::vector<std::string>{"T.DAT"});
    }
}

TEST_F(DosTemp, RefusedTargets) {
    make_file("RO.DAT", "ro", 0444);
    make_dir("SUB");
    uint16_t h;
    EXPECT_EQ(dos_create_temp("RO.DAT", false, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_create_temp("SUB", false, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_create_temp("NODIR\\X.DAT", false, &h), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_create_temp("NUL", false, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_create_temp("Q:\\X.DAT", false, &h), DOS_INVALID_DRIVE);
    EXPECT_EQ(dos_commit_temp(3), DOS_INVALID_HANDLE);
    // An ordinary handle is not a temporary file.
    ASSERT_EQ(dos_create("PLAIN.DAT", 0, DOS_WRITE, &h), DOS_OK);
    EXPECT_EQ(dos_commit_temp(h), DOS_INVALID_HANDLE);
    dos_discard_temp(h);
    EXPECT_EQ(dos_close(h), DOS_OK);
    EXPECT_EQ(files(dir).size(), 3u);
}

TEST_F(DosTemp, ATargetMadeReadOnlyMeanwhileIsNotReplaced) {
    make_file("T.DAT", "keep");
    uint16_t h;
    ASSERT_EQ(dos_create_temp("T.DAT", false, &h), DOS_OK);
    ASSERT_EQ(chmod(host("T.DAT").c_str(), 0444), 0);
    EXPECT_EQ(dos_commit_temp(h), DOS_ACCESS_DENIED);
    EXPECT_EQ(host_contents("T.DAT"), "keep");
    EXPECT_EQ(files(dir), std::vector<std::string>{"T.DAT"});
}

// A new file's target made by another writer before the commit stays theirs.
TEST_F(DosTemp, ATargetMadeMeanwhileIsNotReplaced) {
    uint16_t h;
    unsigned done;
    ASSERT_EQ(dos_create_temp("NEW.DAT", false, &h), DOS_OK);
    ASSERT_EQ(dos_write(h, "ours", 4, &done), DOS_OK);
    make_file("NEW.DAT", "theirs");
    EXPECT_EQ(dos_commit_temp(h), DOS_ACCESS_DENIED);
    EXPECT_EQ(host_contents("NEW.DAT"), "theirs");
    EXPECT_EQ(files(dir), std::vector<std::string>{"NEW.DAT"});
}

// The hidden name of the one temporary file in folder.
static std::string temp_name_in(const std::string& folder) {
    for (const std::string& name : files(folder))
        if (name[0] == '.') return name;
    return "";
}

// Someone who can write the folder moves the temporary file away and puts
// her own entry under its name: a link to a file of root's, a file of hers,
// or nothing.  Her entry is neither renamed nor removed and the target is
// as it was; swapped in the moment before the rename (the host's rename
// makes the swap), the look after the rename says so.
TEST_F(DosTemp, ATemporaryFileSwappedBeforeItsCommitIsNeverRenamed) {
    make_file("SECRET", "secret", 0600);
    static std::string swap_dir, swap_kind;
    static const HostOps* real;
    real = ::host;
    static const auto swap = [] {
        std::string name = temp_name_in(swap_dir);
        ASSERT_NE(name, "");
        std::string path = swap_dir + "/" + name;
        ASSERT_EQ(::rename(path.c_str(), (swap_dir + "/MOVED").c_str()), 0);
        if (swap_kind == "link") {
            ASSERT_EQ(::symlink((swap_dir + "/SECRET").c_str(), path.c_str()), 0);
        } else if (swap_kind == "file") {
            ASSERT_EQ(::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0644)), 0);
        }
    };
    HostOps at_rename = *::host;
    at_rename.rename = [](int from_dir, const char* from, int to_dir, const char* to,
                          unsigned flags) {
        swap();
        return real->rename(from_dir, from, to_dir, to, flags);
    };
    swap_dir = dir;
    for (bool late : {false, true})
        for (bool existing : {false, true})
            for (const char* kind : {"link", "file", "gone"}) {
                SCOPED_TRACE(std::string(kind) + (existing ? " over T.DAT" : " new") +
                             (late ? ", at the rename" : ""));
                if (late && !std::strcmp(kind, "gone")) continue;
                if (existing) make_file("T.DAT", "old");
                swap_kind = kind;
                uint16_t h;
                unsigned done;
                ASSERT_EQ(dos_create_temp("T.DAT", false, &h), DOS_OK);
                ASSERT_EQ(dos_write(h, "ours", 4, &done), DOS_OK);
                std::string name = temp_name_in(dir);
                if (late)
                    ::host = &at_rename;
                else
                    swap();
                EXPECT_EQ(dos_commit_temp(h), DOS_ACCESS_DENIED);
                ::host = real;
                EXPECT_STREQ(dos_failure_text(DOS_ACCESS_DENIED),
                             "another file since it was written");
                EXPECT_EQ(host_contents("MOVED"), "ours");
                EXPECT_EQ(host_contents("SECRET"), "secret");
                // Her entry stays where she put it: under the temporary
                // name, or (renamed at the very last) under the target's.
                std::string hers = late ? "T.DAT" : name;
                struct stat st;
                EXPECT_EQ(::lstat(host(hers).c_str(), &st) == 0, std::strcmp(kind, "gone") != 0);
                if (!std::strcmp(kind, "link")) {
                    EXPECT_TRUE(S_ISLNK(st.st_mode));
                }
                if (!late) {
                    EXPECT_EQ(host_contents("T.DAT"), existing ? "old" : "<missing>");
                }
                for (const std::string& left : {std::string("T.DAT"), std::string("MOVED"), name})
                    ::unlink(host(left).c_str());
            }
    EXPECT_EQ(files(dir), std::vector<std::string>{"SECRET"});
}

TEST_F(DosTemp, CommitCarriesACopiedTime) {
    make_file("SRC.DAT", "s");
    struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, host("SRC.DAT").c_str(), times, 0), 0);
    uint16_t from, to;
    ASSERT_EQ(dos_open("SRC.DAT", DOS_READ, &from), DOS_OK);
    ASSERT_EQ(dos_create_temp("DST.DAT", false, &to), DOS_OK);
    unsigned done;
    ASSERT_EQ(dos_write(to, "s", 1, &done), DOS_OK);
    ASSERT_EQ(dos_copy_file_time(from, to), DOS_OK);
    ASSERT_EQ(dos_commit_temp(to), DOS_OK);
    EXPECT_EQ(dos_close(from), DOS_OK);
    struct stat st;
    ASSERT_EQ(stat(host("DST.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
}

TEST_F(DosTemp, FailedCommitsChangeNothing) {
    struct Case {
        FaultOp op;
        int err;
    } cases[] = {
        {FAULT_FSYNC, EIO}, {FAULT_CLOSE, EIO}, {FAULT_RENAME, EIO}, {FAULT_RENAME, ENOSPC}};
    make_file("T.DAT", "old");
    for (const Case& c : cases) {
        uint16_t h;
        ASSERT_EQ(dos_create_temp("T.DAT", false, &h), DOS_OK);
        unsigned done;
        ASSERT_EQ(dos_write(h, "new", 3, &done), DOS_OK);
        fault_set(c.op, 0, c.err);
        EXPECT_NE(dos_commit_temp(h), DOS_OK) << c.op;
        fault_clear();
        EXPECT_EQ(host_contents("T.DAT"), "old") << c.op;
        EXPECT_EQ(files(dir), std::vector<std::string>{"T.DAT"}) << c.op;
        EXPECT_EQ(dos_close(h), DOS_INVALID_HANDLE);
    }
    // The folder's flush failing after the rename: the new contents are in
    // place.
    uint16_t h;
    ASSERT_EQ(dos_create_temp("T.DAT", false, &h), DOS_OK);
    fault_set(FAULT_FSYNC, 1, EIO);
    EXPECT_EQ(dos_commit_temp(h), DOS_OK);
    EXPECT_EQ(fault_calls(FAULT_FSYNC), 2);
    EXPECT_EQ(host_contents("T.DAT"), "");
}

TEST_F(DosTemp, FailedCreation) {
    make_file("T.DAT", "old");
    uint16_t h;
    fault_set(FAULT_OPEN, 0, EACCES);
    EXPECT_EQ(dos_create_temp("T.DAT", false, &h), DOS_ACCESS_DENIED);
    fault_set(FAULT_READ, 0, EIO);
    EXPECT_EQ(dos_create_temp("T.DAT", true, &h), DOS_ACCESS_DENIED);
    fault_set(FAULT_WRITE, 0, ENOSPC);
    EXPECT_EQ(dos_create_temp("T.DAT", true, &h), DOS_ACCESS_DENIED);
    fault_clear();
    EXPECT_EQ(files(dir), std::vector<std::string>{"T.DAT"});
    EXPECT_EQ(host_contents("T.DAT"), "old");
}

TEST_F(DosTemp, FinishRemovesTemporaryFilesStillOpen) {
    make_file("T.DAT", "old");
    uint16_t a, b;
    ASSERT_EQ(dos_create_temp("T.DAT", true, &a), DOS_OK);
    ASSERT_EQ(dos_create_temp("U.DAT", false, &b), DOS_OK);
    EXPECT_EQ(files(dir).size(), 3u);
    dos_finish();
    EXPECT_EQ(files(dir), std::vector<std::string>{"T.DAT"});
    EXPECT_EQ(host_contents("T.DAT"), "old");
    EXPECT_EQ(dos_close(a), DOS_OK);
    EXPECT_EQ(dos_close(b), DOS_OK);
}

// Runs body in a child process as the user nobody (uid and gid 65534, root
// kept as the saved uid so that the body can act as root for a moment);
// the child's exit code, the body's result (100: it could not become
// nobody).
template <class Body>
static int as_nobody(Body body) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
            setresuid(65534, 65534, 0) != 0)
            _exit(100);
        _exit(body());
    }
    int status;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(DosTemp, FilesTheHostDeniesTheUserAreNotReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a part as another user";
    make_file("ROOTS.DAT", "root's", 0644);
    make_file("SHARED.DAT", "shared", 0666);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    std::string shared = host("SHARED.DAT");
    // The number of the first step that went wrong, or 0.
    int step = as_nobody([&shared] {
        uint16_t h;
        if (dos_open("ROOTS.DAT", DOS_WRITE, &h) != DOS_ACCESS_DENIED) return 1;
        if (dos_create("ROOTS.DAT", 0, DOS_WRITE, &h) != DOS_ACCESS_DENIED) return 2;
        if (dos_create_temp("ROOTS.DAT", false, &h) != DOS_ACCESS_DENIED) return 3;
        if (dos_create_temp("ROOTS.DAT", true, &h) != DOS_ACCESS_DENIED) return 4;
        // Writable when the write begins, denied to the user before the
        // commit.
        if (dos_create_temp("SHARED.DAT", false, &h) != DOS_OK) return 5;
        if (seteuid(0) != 0 || chmod(shared.c_str(), 0644) != 0 || seteuid(65534) != 0) return 6;
        if (dos_commit_temp(h) != DOS_ACCESS_DENIED) return 7;
        return 0;
    });
    if (step == 100) GTEST_SKIP() << "cannot act as the user nobody here";
    EXPECT_EQ(step, 0);
    EXPECT_EQ(host_contents("ROOTS.DAT"), "root's");
    EXPECT_EQ(host_contents("SHARED.DAT"), "shared");
    struct stat st;
    ASSERT_EQ(stat(host("ROOTS.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(files(dir), (std::vector<std::string>{"ROOTS.DAT", "SHARED.DAT"}));
}

// An all-at-once write never goes through a link: it is refused, and the
// link and the file it leads to stay as they were.
TEST_F(DosTemp, AnAllAtOnceWriteThroughASymbolicLinkIsRefused) {
    make_dir("DATA");
    make_file("DATA/REAL.ZOL", "old", 0640);
    ASSERT_EQ(symlink("DATA/REAL.ZOL", host("AP1990.ZOL").c_str()), 0);
    uint16_t h;
    EXPECT_EQ(dos_create_temp("C:\\AP1990.ZOL", true, &h), DOS_ACCESS_DENIED);
    struct stat st;
    ASSERT_EQ(lstat(host("AP1990.ZOL").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(host_contents("DATA/REAL.ZOL"), "old");
    EXPECT_EQ(files(dir), (std::vector<std::string>{"AP1990.ZOL", "DATA"}));
    EXPECT_EQ(files(host("DATA")), std::vector<std::string>{"REAL.ZOL"});
}

// The write-back of a temporary file starts as its data comes, a megabyte
// at a time; it is only a start, so its failure changes nothing.
TEST_F(DosTemp, WriteBackStartsAsTheDataComes) {
    std::string chunk(16384, 'w');
    for (bool failing : {false, true}) {
        fault_clear();
        if (failing) fault_set(FAULT_SYNC_FILE_RANGE, 0, EIO, -1);
        uint16_t h;
        ASSERT_EQ(dos_create_temp("BIG.DAT", false, &h), DOS_OK);
        unsigned done;
        for (int i = 0; i < 200; i++) { // 3.1 MiB
            ASSERT_EQ(dos_write(h, chunk.data(), unsigned(chunk.size()), &done), DOS_OK);
            ASSERT_EQ(done, chunk.size());
        }
        EXPECT_EQ(fault_calls(FAULT_SYNC_FILE_RANGE), 3) << failing;
        ASSERT_EQ(dos_commit_temp(h), DOS_OK) << failing;
        EXPECT_EQ(host_contents("BIG.DAT").size(), 200 * chunk.size()) << failing;
    }
}

// In a group of commits every file is flushed before it takes its target's
// place, and is there at once; each folder is flushed once, at the end.  A
// failed commit in the group leaves its target as it was.
TEST_F(DosTemp, AGroupOfCommitsFlushesEachFolderOnce) {
    make_dir("SUB");
    make_file("B.DAT", "old b");
    struct Case {
        const char* path;
        const char* host;
        bool fails; // the file's own flush
    } cases[] = {{"A.DAT", "A.DAT", false},
                 {"B.DAT", "B.DAT", true},
                 {"SUB\\C.DAT", "SUB/C.DAT", false},
                 {"D.DAT", "D.DAT", false}};
    dos_begin_commits();
    fault_clear();
    for (const Case& c : cases) {
        uint16_t h;
        ASSERT_EQ(dos_create_temp(c.path, false, &h), DOS_OK);
        unsigned done;
        ASSERT_EQ(dos_write(h, "new", 3, &done), DOS_OK);
        if (c.fails) fault_set(FAULT_FSYNC, 0, EIO);
        EXPECT_EQ(dos_commit_temp(h), c.fails ? DOS_ACCESS_DENIED : DOS_OK) << c.path;
        EXPECT_EQ(host_contents(c.host), c.fails ? "old b" : "new") << c.path;
    }
    EXPECT_EQ(fault_calls(FAULT_FSYNC), 4);
    dos_end_commits();
    EXPECT_EQ(fault_calls(FAULT_FSYNC), 6);
    EXPECT_EQ(files(dir), (std::vector<std::string>{"A.DAT", "B.DAT", "D.DAT", "SUB"}));
    EXPECT_EQ(files(host("SUB")), std::vector<std::string>{"C.DAT"});
    // After the group, a commit flushes its folder at once again.
    uint16_t h;
    ASSERT_EQ(dos_create_temp("E.DAT", false, &h), DOS_OK);
    ASSERT_EQ(dos_commit_temp(h), DOS_OK);
    EXPECT_EQ(fault_calls(FAULT_FSYNC), 8);
}

// Temporary files left by a run that was killed go the first time a run
// works in their folder, and only those no process still writes: a file
// of the layer's form that another open file holds under its lock stays,
// one of the old form (no lock) stays while a process of its pid runs.
TEST_F(DosTemp, LeftoversNoOneHoldsGoOncePerFolderAndRun) {
    pid_t gone = 0x7ffffff0; // beyond any pid this host gives
    std::string self = std::to_string(getpid());
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {".AP1990.ZOL." + std::to_string(gone) + ".0badf00d.tmp", true},
        {".ZOL.CF5." + self + ".12345678.tmp", true}, // not held: its writer is done
        {".HELD.ZOL." + self + ".0000beef.tmp", false},
        {".ZOL.USR." + std::to_string(gone) + ".3.tmp", true},
        {".ZOL.MAC." + self + ".7.tmp", false},
        {".hidden", false},
        {".X.tmp", false},
        {".long_name.1.0000beef.tmp", false},
        {"KEEP.TXT", false},
    };
    for (const Case& c : cases) make_file(c.name, "left");
    make_dir(".DIR.ZOL.1.0000beef.tmp");
    int held = ::open(host(cases[2].name).c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);

    uint16_t h;
    ASSERT_EQ(dos_create_temp("NEW.TXT", false, &h), DOS_OK);
    dos_discard_temp(h);
    for (const Case& c : cases) EXPECT_EQ(host_exists(c.name), !c.removed) << c.name;
    EXPECT_TRUE(host_exists(".DIR.ZOL.1.0000beef.tmp"));

    // Once per folder and run: a leftover made now stays until a new run.
    make_file(cases[0].name, "left");
    FindBlock block;
    EXPECT_EQ(dos_find_first_and_tidy("*.*", 0x31, &block), DOS_OK);
    EXPECT_TRUE(host_exists(cases[0].name));
    ::close(held);
    // A new run: a search alone removes nothing; one that tidies does.
    ASSERT_TRUE(dos_init());
    EXPECT_EQ(dos_find_first("*.*", 0x31, &block), DOS_OK);
    EXPECT_TRUE(host_exists(cases[0].name));
    EXPECT_EQ(dos_find_first_and_tidy("*.*", 0x31, &block), DOS_OK);
    EXPECT_FALSE(host_exists(cases[0].name));
    EXPECT_FALSE(host_exists(cases[2].name)); // its holder is gone
}

// A listing of the leftovers that fails leaves the folder untidied: the
// write goes on, and the next one tidies it.
TEST_F(DosTemp, AFailedListingOfLeftoversIsTriedAgain) {
    std::string left = ".123." + std::to_string(0x7ffffff0) + ".0badf00d.tmp";
    make_file(left, "left");
    uint16_t h;
    fault_set(FAULT_READDIR, 0, EIO);
    ASSERT_EQ(dos_create_temp("123", false, &h), DOS_OK);
    dos_discard_temp(h);
    EXPECT_EQ(fault_calls(FAULT_READDIR), 1);
    EXPECT_TRUE(host_exists(left));
    fault_clear();
    ASSERT_EQ(dos_create_temp("123", false, &h), DOS_OK);
    dos_discard_temp(h);
    EXPECT_FALSE(host_exists(left));
}
