// Output files by host path (the log, a file written whole): the walk
// that follows only root's links in root's folders, and the checks on an
// existing file.  Each refused case leaves every file as it was and is
// never opened for writing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include "platform/dos/dos.h"
#include "platform/host/hostio.h"
#include "platform/host/host.h"
#include "platform/dos/testing/fault.h"
#include "tests/support/drive_fixture.h"

namespace {

enum : uid_t { OTHER_UID = 65534 };
enum : gid_t { ORDINARY_GID = 2000 };

class HostOutput : public DriveTest {
  protected:
    std::string open_text(const std::string& path, HostOutputResult* r) {
        *r = host_open_output(path.c_str(), 0600);
        if (r->fd < 0) return r->problem ? r->problem : "?";
        return "";
    }
};

TEST_F(HostOutput, CreatesOrAppendsThisUsersOrdinaryFile) {
    HostOutputResult r;
    ASSERT_EQ(open_text(host("new.log"), &r), "");
    EXPECT_TRUE(r.created);
    host_keep_output(&r);
    ASSERT_TRUE(host_write(r.fd, "one\n", 4));
    host_close(r.fd);
    struct stat st;
    ASSERT_EQ(::stat(host("new.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ASSERT_EQ(open_text(host("new.log"), &r), "");
    EXPECT_FALSE(r.created);
    host_keep_output(&r);
    ASSERT_TRUE(host_write(r.fd, "two\n", 4));
    host_close(r.fd);
    EXPECT_EQ(read_file(host("new.log")), "one\ntwo\n");

    // A created file that the start then refuses is taken away again.
    r = host_open_output(host("gone.log").c_str(), 0600);
    ASSERT_GE(r.fd, 0);
    host_discard_output(&r);
    EXPECT_FALSE(exists(host("gone.log")));
}

// Each row plants something and names the path to open and the reason.
struct Refusal {
    const char* name;
    bool needs_root;
    std::function<void(const std::string& dir)> plant;
    const char* path; // below dir
    const char* problem;
};

TEST_F(HostOutput, RefusesWhatAnotherUserCouldHavePlanted) {
    const Refusal rows[] = {
        {"a hard link", false,
         [](const std::string& d) {
             write_file(d + "/secret", "secret", 0600);
             ASSERT_EQ(::link((d + "/secret").c_str(), (d + "/run.log").c_str()), 0);
         },
         "run.log", "it has more than one link"},
        {"a symbolic link as the file", false,
         [](const std::string& d) {
             write_file(d + "/secret", "secret", 0600);
             ASSERT_EQ(::symlink("secret", (d + "/run.log").c_str()), 0);
         },
         "run.log", "it is a symbolic link"},
        {"a FIFO", false,
         [](const std::string& d) { ASSERT_EQ(::mkfifo((d + "/run.log").c_str(), 0600), 0); },
         "run.log", "not an ordinary file"},
        {"a folder", false,
         [](const std::string& d) { ASSERT_EQ(::mkdir((d + "/run.log").c_str(), 0700), 0); },
         "run.log", "not an ordinary file"},
        {"another user's file", true,
         [](const std::string& d) {
             write_file(d + "/run.log", "hers", 0666);
             ASSERT_EQ(::chown((d + "/run.log").c_str(), OTHER_UID, OTHER_UID), 0);
         },
         "run.log", "it belongs to another user"},
        {"a folder all may write", false,
         [](const std::string& d) {
             ASSERT_EQ(::mkdir((d + "/open").c_str(), 0777), 0);
             ASSERT_EQ(::chmod((d + "/open").c_str(), 0777), 0);
             write_file(d + "/open/run.log", "mine", 0600);
         },
         "open/run.log", "its folder can be written by others"},
        {"a folder an ordinary group may write", true,
         [](const std::string& d) {
             ASSERT_EQ(::mkdir((d + "/group").c_str(), 0775), 0);
             ASSERT_EQ(::chown((d + "/group").c_str(), 0, ORDINARY_GID), 0);
             ASSERT_EQ(::chmod((d + "/group").c_str(), 0775), 0);
             write_file(d + "/group/run.log", "mine", 0600);
         },
         "group/run.log", "its folder can be written by others"},
        {"another user's link on the way", true,
         [](const std::string& d) {
             ASSERT_EQ(::mkdir((d + "/target").c_str(), 0700), 0);
             ASSERT_EQ(::symlink("target", (d + "/LOGS").c_str()), 0);
             ASSERT_EQ(::lchown((d + "/LOGS").c_str(), OTHER_UID, OTHER_UID), 0);
         },
         "LOGS/run.log",
         "a symbolic link on the way that is not root's in a folder only root can write"},
        {"root's link in a folder all may write", true,
         [](const std::string& d) {
             ASSERT_EQ(::mkdir((d + "/open").c_str(), 0777), 0);
             ASSERT_EQ(::chmod((d + "/open").c_str(), 01777), 0);
             ASSERT_EQ(::mkdir((d + "/target").c_str(), 0700), 0);
             ASSERT_EQ(::symlink("../target", (d + "/open/LOGS").c_str()), 0);
         },
         "open/LOGS/run.log",
         "a symbolic link on the way that is not root's in a folder only root can write"},
        {"a missing folder", false, [](const std::string&) {}, "none/run.log",
         "No such file or directory"},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needs_root && geteuid() != 0) continue;
        std::string d = host(std::string("case") + std::to_string(&row - rows));
        ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
        row.plant(d);
        Lines before = files(d);
        std::string secret = exists(d + "/secret") ? read_file(d + "/secret") : "";
        HostOutputResult r;
        EXPECT_EQ(open_text(d + "/" + row.path, &r), row.problem);
        EXPECT_LT(r.fd, 0);
        EXPECT_EQ(files(d), before);
        if (!secret.empty()) {
            EXPECT_EQ(read_file(d + "/secret"), secret);
        }
        EXPECT_FALSE(exists(d + "/target/run.log"));
    }
}

// Links that only root could have made, in folders only root (and a
// system group) can write, are followed: /var/log/zol as a link stays usable.
TEST_F(HostOutput, FollowsRootsLinksInRootsFolders) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    std::string d = host("root");
    ASSERT_EQ(::mkdir(d.c_str(), 0775), 0);
    ASSERT_EQ(::chown(d.c_str(), 0, 4), 0); // a system group may write it
    ASSERT_EQ(::chmod(d.c_str(), 0775), 0);
    ASSERT_EQ(::mkdir(host("elsewhere").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(host("elsewhere").c_str(), (d + "/zol").c_str()), 0);
    HostOutputResult r;
    ASSERT_EQ(open_text(d + "/zol/run.log", &r), "");
    host_keep_output(&r);
    host_close(r.fd);
    EXPECT_TRUE(exists(host("elsewhere/run.log")));
}

// The walk and the checks alone, as a writer that replaces its file by a
// renamed temporary one takes them: the folder comes back held, the other
// user's link on the way does not, and an existing name is judged.
TEST_F(HostOutput, FolderWalkAndChecksAlone) {
    ASSERT_EQ(::mkdir(host("out").c_str(), 0700), 0);
    HostFolderResult folder = host_open_folder(host("out").c_str());
    ASSERT_GE(folder.fd, 0) << folder.problem;
    EXPECT_EQ(host_output_refusal(folder.fd, "new.ics", nullptr), nullptr);
    write_file(host("out/old.ics"), "old", 0600);
    struct stat st = {};
    EXPECT_EQ(host_output_refusal(folder.fd, "old.ics", &st), nullptr);
    EXPECT_EQ(st.st_size, 3);
    ASSERT_EQ(::link(host("out/old.ics").c_str(), host("out/second.ics").c_str()), 0);
    EXPECT_STREQ(host_output_refusal(folder.fd, "old.ics", nullptr), "it has more than one link");
    host_close(folder.fd);
    if (geteuid() != 0) return;
    ASSERT_EQ(::symlink("out", host("LINK").c_str()), 0);
    ASSERT_EQ(::lchown(host("LINK").c_str(), OTHER_UID, OTHER_UID), 0);
    folder = host_open_folder(host("LINK").c_str());
    EXPECT_LT(folder.fd, 0);
    EXPECT_STREQ(folder.problem,
                 "a symbolic link on the way that is not root's in a folder only root can write");
}

// Every host call of the open failed in turn: a refusal with a reason,
// and no file left behind.
TEST_F(HostOutput, EveryFailedCallIsARefusalThatLeavesNothing) {
    ASSERT_EQ(::mkdir(host("logs").c_str(), 0700), 0);
    for (bool existing : {false, true}) {
        if (existing) write_file(host("logs/run.log"), "old\n", 0600);
        for (FaultOp op : {FAULT_OPENPATH, FAULT_FSTAT, FAULT_OPEN, FAULT_STAT, FAULT_SETFL}) {
            for (int skip = 0; skip < 4; skip++) {
                SCOPED_TRACE(std::string(fault_op_name(op)) + " " + std::to_string(skip) +
                             (existing ? " existing" : " new"));
                fault_clear();
                fault_set(op, skip, EIO);
                HostOutputResult r = host_open_output(host("logs/run.log").c_str(), 0600);
                bool failed = fault_calls(op) > skip;
                fault_clear();
                if (r.fd >= 0) {
                    EXPECT_FALSE(failed) << "a failed call went unseen";
                    host_discard_output(&r);
                } else {
                    EXPECT_TRUE(failed);
                    EXPECT_NE(r.problem, nullptr);
                }
                EXPECT_EQ(exists(host("logs/run.log")), existing);
                if (existing) {
                    EXPECT_EQ(read_file(host("logs/run.log")), "old\n");
                }
            }
        }
    }
}

// A file written whole: new ones 0600, an existing one's mode kept, the
// old bytes until the commit; a discard leaves everything as it was.
TEST_F(HostOutput, AWholeFileTakesItsPlaceAtItsCommit) {
    ASSERT_EQ(::mkdir(host("out").c_str(), 0700), 0);
    auto write_whole = [&](int folder, const char* path, const std::string& bytes, bool commit) {
        HostFileResult f = host_create_file(folder, path);
        if (!f.problem && host_write(f.fd, bytes.data(), bytes.size()) && commit)
            return std::string(host_commit_file(&f) ? "commit failed" : "");
        host_discard_file(&f);
        return std::string(f.problem ? f.problem : "");
    };
    EXPECT_EQ(write_whole(-1, host("out/a.ics").c_str(), "one", true), "");
    struct stat st;
    ASSERT_EQ(::stat(host("out/a.ics").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::chmod(host("out/a.ics").c_str(), 0640), 0);

    HostFolderResult walked = host_open_folder(host("out/").c_str());
    ASSERT_GE(walked.fd, 0) << walked.problem;
    int folder = walked.fd;
    EXPECT_EQ(write_whole(folder, "a.ics", "two", false), "");
    EXPECT_EQ(read_file(host("out/a.ics")), "one");
    EXPECT_EQ(write_whole(folder, "a.ics", "two", true), "");
    EXPECT_EQ(read_file(host("out/a.ics")), "two");
    ASSERT_EQ(::stat(host("out/a.ics").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    for (const char* name : {"", ".", "..", "x/y"})
        EXPECT_NE(write_whole(folder, name, "x", true), "") << name;
    host_close(folder);
    EXPECT_EQ(files(host("out")), Lines{"a.ics"});
}

// The temporary file moved away and another entry (a link to a file of
// root's, or nothing) put under its name before the commit: nothing is
// renamed or removed, the old file stays; swapped at the rename itself, the
// look after it says so.
TEST_F(HostOutput, ASwappedTemporaryFileIsNeverRenamed) {
    ASSERT_EQ(::mkdir(host("out").c_str(), 0700), 0);
    write_file(host("SECRET"), "secret", 0600);
    static std::string out, temp;
    static bool as_link;
    static const HostOps* real;
    real = ::host;
    out = host("out");
    static const auto swap = [] {
        ASSERT_EQ(::rename((out + "/" + temp).c_str(), (out + "/moved").c_str()), 0);
        if (as_link) {
            ASSERT_EQ(::symlink((out + "/../SECRET").c_str(), (out + "/" + temp).c_str()), 0);
        }
    };
    HostOps at_rename = *::host;
    at_rename.rename = [](int from_dir, const char* from, int to_dir, const char* to,
                          unsigned flags) {
        swap();
        return real->rename(from_dir, from, to_dir, to, flags);
    };
    for (bool late : {false, true})
        for (bool link : {true, false}) {
            SCOPED_TRACE(std::string(link ? "a link" : "nothing") + (late ? " at the rename" : ""));
            if (late && !link) continue;
            write_file(host("out/a.ics"), "old", 0600);
            HostFileResult f = host_create_file(-1, host("out/a.ics").c_str());
            ASSERT_EQ(f.problem, nullptr);
            ASSERT_TRUE(host_write(f.fd, "new", 3));
            temp = f.temp, as_link = link;
            if (late)
                ::host = &at_rename;
            else
                swap();
            const char* problem = host_commit_file(&f);
            ::host = real;
            EXPECT_STREQ(problem, "another file since it was written");
            EXPECT_EQ(read_file(host("out/moved")), "new");
            EXPECT_EQ(read_file(host("SECRET")), "secret");
            struct stat st;
            if (late) {
                EXPECT_TRUE(::lstat(host("out/a.ics").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
            } else {
                EXPECT_EQ(::lstat(host("out/" + temp).c_str(), &st) == 0, link);
                EXPECT_EQ(read_file(host("out/a.ics")), "old");
            }
            for (const std::string& name : {std::string("a.ics"), std::string("moved"), temp})
                ::unlink(host("out/" + name).c_str());
        }
    EXPECT_EQ(files(host("out")), Lines{});
}

TEST_F(HostOutput, EveryFailedCallOfAWholeFileLeavesTheOldOne) {
    ASSERT_EQ(::mkdir(host("out").c_str(), 0700), 0);
    for (bool existing : {false, true}) {
        if (existing) write_file(host("out/a.ics"), "old", 0600);
        for (FaultOp op : {FAULT_OPENPATH, FAULT_FSTAT, FAULT_STAT, FAULT_OPEN, FAULT_WRITE,
                           FAULT_FCHMOD, FAULT_FSYNC, FAULT_CLOSE, FAULT_RENAME}) {
            for (int skip = 0; skip < 3; skip++) {
                SCOPED_TRACE(std::string(fault_op_name(op)) + " " + std::to_string(skip) +
                             (existing ? " existing" : " new"));
                fault_clear();
                fault_set(op, skip, EIO);
                HostFileResult f = host_create_file(-1, host("out/a.ics").c_str());
                bool written = !f.problem && host_write(f.fd, "new", 3);
                const char* problem = f.problem ? f.problem : !written ? "write" : nullptr;
                if (written) problem = host_commit_file(&f);
                host_discard_file(&f);
                bool failed = fault_calls(op) > skip;
                fault_clear();
                // A failure reported comes from the failed call; only the
                // folder's flush after the rename (its open and fsync), the
                // look at the renamed file and closes of folders may fail
                // unseen.
                if (problem) {
                    EXPECT_TRUE(failed);
                }
                bool hint = op == FAULT_CLOSE ||
                            ((op == FAULT_OPEN || op == FAULT_FSYNC) && skip > 0) ||
                            (op == FAULT_STAT && skip == 2);
                if (!hint) {
                    EXPECT_EQ(problem != nullptr, failed);
                }
                // The old file or none, and no temporary file.
                EXPECT_EQ(exists(host("out/a.ics")), existing || !problem);
                EXPECT_EQ(read_file(host("out/a.ics")), problem ? (existing ? "old" : "") : "new");
                EXPECT_EQ(files(host("out")), existing || !problem ? Lines{"a.ics"} : Lines{});
                if (existing)
                    write_file(host("out/a.ics"), "old", 0600);
                else
                    ::unlink(host("out/a.ics").c_str());
            }
        }
    }
}

// A folder of files written file by file (a vdir): made private, refused
// where it is a link or others can write it; a file read only where it is
// an ordinary one of one link; removed only while it is the file read; the
// leftovers of a killed run swept once for every name.
TEST_F(HostOutput, AFolderOfFilesWrittenOneByOne) {
    HostFolderResult top = host_open_folder(dir.c_str());
    ASSERT_GE(top.fd, 0);
    HostFolderResult sub = host_open_subfolder(top.fd, "ANNA");
    ASSERT_GE(sub.fd, 0) << sub.problem;
    struct stat st;
    ASSERT_EQ(::stat(host("ANNA").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::symlink("ANNA", host("LINK").c_str()), 0);
    EXPECT_STREQ(host_open_subfolder(top.fd, "LINK").problem, "it is a symbolic link");
    ASSERT_EQ(::mkdir(host("OPEN").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(host("OPEN").c_str(), 0777), 0);
    EXPECT_STREQ(host_open_subfolder(top.fd, "OPEN").problem, "it can be written by others");

    write_file(host("ANNA/a.ics"), "event a", 0600);
    write_file(host("ANNA/b.ics"), "event b", 0600);
    ASSERT_EQ(::link(host("ANNA/b.ics").c_str(), host("ANNA/c.ics").c_str()), 0);
    write_file(host("ANNA/.a.ics.123.0badf00d.tmp"), "left", 0600);
    char buffer[64];
    HostFileLook look{}, b_look{};
    EXPECT_EQ(host_read_file(sub.fd, "a.ics", buffer, sizeof buffer, &look), 7);
    EXPECT_EQ(std::string(buffer, 7), "event a");
    EXPECT_EQ(host_read_file(sub.fd, "b.ics", buffer, sizeof buffer, &b_look), -1);
    EXPECT_EQ(host_read_file(sub.fd, "a.ics", buffer, 7, nullptr), -1); // too large
    // a.ics replaced meanwhile: the file read is no longer there.
    write_file(host("ANNA/new"), "event a, another", 0600);
    ASSERT_EQ(::rename(host("ANNA/new").c_str(), host("ANNA/a.ics").c_str()), 0);
    EXPECT_STREQ(host_remove_file(sub.fd, "a.ics", look), "it was replaced meanwhile");
    ASSERT_EQ(host_read_file(sub.fd, "a.ics", buffer, sizeof buffer, &look), 16);
    EXPECT_EQ(host_remove_file(sub.fd, "a.ics", look), nullptr);

    host_sweep_folder(sub.fd);
    EXPECT_FALSE(exists(host("ANNA/.a.ics.123.0badf00d.tmp")));
    EXPECT_EQ(files(host("ANNA")), (Lines{"b.ics", "c.ics"}));
    HostFileResult f = host_create_swept_file(sub.fd, "d.ics");
    ASSERT_EQ(f.problem, nullptr);
    ASSERT_TRUE(host_write(f.fd, "d", 1));
    EXPECT_EQ(host_commit_file(&f), nullptr);
    EXPECT_EQ(read_file(host("ANNA/d.ics")), "d");
    host_close(sub.fd);
    host_close(top.fd);
}

} // namespace
