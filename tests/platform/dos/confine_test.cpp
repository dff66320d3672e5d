// Paths stay beneath their drive: links followed only inside it, the last
// part never written through a link, only regular files opened, folders
// held from the start, new and temporary files' permissions, the folder
// owner's rights, and host text in messages.
#include <grp.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <tuple>
#include <vector>
#include "platform/dos/internal.h"
#include "platform/dos/testing/fault.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

using Names = std::vector<std::string>;

// Drive C: is the folder c of the fixture, the working directory its
// root; the folder outside beside it holds a secret no path may reach.
class Confine : public DosFixture {
  protected:
    std::string c, outside;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DosFixture::SetUp());
        c = host("c");
        outside = host("outside");
        ASSERT_EQ(::mkdir(c.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
        write_file(outside + "/SECRET", "secret");
        ASSERT_EQ(::mkdir((c + "/SUB").c_str(), 0755), 0);
        write_file(c + "/SUB/F.TXT", "inside");
        setenv("DOSDRIVE_C", c.c_str(), 1);
        ASSERT_EQ(chdir(c.c_str()), 0);
        ASSERT_TRUE(dos_init());
    }

    void link(const std::string& target, const std::string& name) {
        ASSERT_EQ(::symlink(target.c_str(), (c + "/" + name).c_str()), 0) << name;
    }

    std::string type_of(const std::string& path) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) return "missing";
        if (S_ISLNK(st.st_mode)) return "link";
        if (S_ISREG(st.st_mode)) return "file:" + read_file(path);
        if (S_ISDIR(st.st_mode)) return "dir";
        return "special";
    }
};

Names all(const char* pattern) {
    Names names;
    FindBlock block;
    for (int rc = dos_find_first(pattern, 0x31, &block); rc == DOS_OK; rc = dos_find_next(&block))
        names.push_back(block.name);
    return names;
}

// The attribute a search shows for one name, or -1.
int attribute_of(const char* name) {
    FindBlock block;
    return dos_find_first(name, 0x31, &block) == DOS_OK ? block.attribute : -1;
}

// dos_init's message on standard error.
std::string init_message() {
    fflush(stderr);
    int saved = dup(2);
    char path[] = "/tmp/zol-confine-stderr.XXXXXX";
    int fd = mkstemp(path);
    dup2(fd, 2);
    EXPECT_FALSE(dos_init());
    dup2(saved, 2);
    close(saved);
    std::string message = read_file(path);
    close(fd);
    unlink(path);
    return message;
}

TEST_F(Confine, LinksAreFollowedOnlyWhileTheyStayInsideTheDrive) {
    std::string alias = host("alias");
    ASSERT_EQ(::symlink(c.c_str(), alias.c_str()), 0);
    struct Case {
        const char* name;
        std::string target;
        const char* path; // read through the link
        std::string expected;
    } cases[] = {
        {"REL.TXT", "SUB/F.TXT", "REL.TXT", "inside"},
        {"ABS.TXT", c + "/SUB/F.TXT", "ABS.TXT", "inside"},
        {"DOT.TXT", host("./c/SUB/../SUB/F.TXT"), "DOT.TXT", "inside"}, // by device and inode
        {"CHAIN.TXT", "REL.TXT", "CHAIN.TXT", "inside"},
        {"LSUB", "./SUB/", "LSUB\\F.TXT", "inside"},
        {"UP.TXT", "../outside/SECRET", "UP.TXT", "<3>"},
        {"OUT.TXT", outside + "/SECRET", "OUT.TXT", "<3>"},
        {"LOUT", "../outside", "LOUT\\SECRET", "<3>"},
        {"LOUT2", outside, "LOUT2\\SECRET", "<3>"},
        {"BACK.TXT", "../c/SUB/F.TXT", "BACK.TXT", "<3>"}, // out and in again: out
        {"LOOP.TXT", "LOOP.TXT", "LOOP.TXT", "<2>"},
        {"NONE.TXT", "MISSING.TXT", "NONE.TXT", "<2>"},
    };
    for (const Case& k : cases) link(k.target, k.name);
    // Spelled as the setting gives the root, which is itself a link.
    setenv("DOSDRIVE_C", alias.c_str(), 1);
    ASSERT_TRUE(dos_init());
    link(alias + "/SUB/F.TXT", "ALIAS.TXT");
    EXPECT_EQ(dos_contents("ALIAS.TXT"), "inside");
    for (const Case& k : cases) {
        uint16_t h;
        int rc = dos_open(k.path, DOS_READ, &h);
        std::string got = rc == DOS_OK ? "" : "<" + std::to_string(rc) + ">";
        if (rc == DOS_OK) {
            got = dos_contents(k.path);
            EXPECT_EQ(dos_close(h), DOS_OK);
        }
        EXPECT_EQ(got, k.expected) << k.name;
    }
    EXPECT_EQ(type_of(outside + "/SECRET"), "file:secret");
}

TEST_F(Confine, TheLastPartIsNeverWrittenThroughALink) {
    const char* const names[] = {"IN.TXT", "OUT.TXT"};
    for (int round = 0; round < 2; round++) {
        link("SUB/F.TXT", "IN.TXT");
        link(outside + "/SECRET", "OUT.TXT");
        for (const char* name : names) {
            SCOPED_TRACE(name);
            uint16_t h;
            EXPECT_EQ(dos_open(name, DOS_WRITE, &h), DOS_ACCESS_DENIED);
            EXPECT_EQ(dos_open(name, DOS_READWRITE | DOS_OPEN_CREATE, &h), DOS_ACCESS_DENIED);
            EXPECT_EQ(dos_create(name, 0, DOS_WRITE, &h), DOS_ACCESS_DENIED);
            EXPECT_EQ(dos_create_temp(name, false, &h), DOS_ACCESS_DENIED);
            EXPECT_EQ(dos_create_temp(name, true, &h), DOS_ACCESS_DENIED);
            EXPECT_EQ(dos_rename(name, "NEW.TXT"), DOS_ACCESS_DENIED);
            EXPECT_EQ(dos_rename("SUB\\F.TXT", name), DOS_ACCESS_DENIED);
            EXPECT_EQ(dos_mkdir(name), DOS_ACCESS_DENIED);
            EXPECT_EQ(type_of(c + "/" + name), "link");
        }
        // A link itself may be deleted; what it leads to stays.
        for (const char* name : names) EXPECT_EQ(dos_delete(name), DOS_OK) << name;
        for (const char* name : names) EXPECT_EQ(type_of(c + "/" + name), "missing");
        EXPECT_EQ(type_of(c + "/SUB/F.TXT"), "file:inside");
        EXPECT_EQ(type_of(outside + "/SECRET"), "file:secret");
        EXPECT_EQ(files(c), (Names{"SUB"}));
    }
}

TEST_F(Confine, OnlyRegularFilesAreOpened) {
    ASSERT_EQ(::mkfifo((c + "/FIFO.DAT").c_str(), 0666), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/SOCK.DAT", c.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::vector<std::string> names = {"FIFO.DAT", "SOCK.DAT"};
    if (geteuid() == 0 && ::mknod((c + "/NULL.DAT").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        names.push_back("NULL.DAT");
    link("FIFO.DAT", "TOFIFO.DAT");
    names.push_back("TOFIFO.DAT");
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        const char* name = n.c_str();
        uint16_t h;
        // Never opened, never waited on: a FIFO without a writer would
        // block an open for reading.
        EXPECT_EQ(dos_open(name, DOS_READ, &h), DOS_ACCESS_DENIED);
        EXPECT_EQ(dos_open(name, DOS_WRITE, &h), DOS_ACCESS_DENIED);
        EXPECT_EQ(dos_create(name, 0, DOS_WRITE, &h), DOS_ACCESS_DENIED);
        EXPECT_EQ(dos_create_temp(name, true, &h), DOS_ACCESS_DENIED);
        // Listed, as a read-only file.
        EXPECT_EQ(attribute_of(name), DOS_ATTR_ARCHIVE | DOS_ATTR_READONLY);
    }
    for (const std::string& n : names) {
        if (n == "TOFIFO.DAT") continue; // a link itself may go
        EXPECT_EQ(dos_delete(n.c_str()), DOS_ACCESS_DENIED) << n;
    }
    ::close(sock);
    for (const std::string& n : names) EXPECT_NE(type_of(c + "/" + n), "missing") << n;
    EXPECT_EQ(files(c).size(), names.size() + 1);
}

TEST_F(Confine, SearchesListLinksThatCannotBeRead) {
    link("SUB/F.TXT", "IN.ZOL");
    link("SUB", "DIR.ZOL");
    link(outside + "/SECRET", "OUT.ZOL");
    link("MISSING", "NONE.ZOL");
    EXPECT_EQ(all("*.ZOL"), (Names{"DIR.ZOL", "IN.ZOL", "NONE.ZOL", "OUT.ZOL"}));
    EXPECT_EQ(attribute_of("DIR.ZOL"), DOS_ATTR_DIRECTORY);
    EXPECT_EQ(attribute_of("IN.ZOL"), DOS_ATTR_ARCHIVE);
    FindBlock block;
    ASSERT_EQ(dos_find_first("C:\\IN.ZOL", 0x31, &block), DOS_OK);
    EXPECT_EQ(block.size, 6u);
    ASSERT_EQ(dos_find_first("OUT.ZOL", 0x31, &block), DOS_OK);
    EXPECT_EQ(block.size, 0u);
}

// Every host path of the start is held: a folder swapped for a link
// later, even one leading to another folder of the drive, changes nothing.
TEST_F(Confine, FoldersSwappedForLinksAfterTheStartChangeNothing) {
    for (const char* folder : {"ANNA", "MARY", "CARL"}) {
        ASSERT_EQ(::mkdir((c + "/" + folder).c_str(), 0755), 0);
        write_file(c + "/" + folder + "/EM000001.ZOL", folder);
    }
    ASSERT_EQ(chdir((c + "/ANNA").c_str()), 0);
    ASSERT_TRUE(dos_init());
    ASSERT_EQ(dos_begin_folder("C:\\CARL\\"), DOS_OK);
    for (const char* folder : {"ANNA", "CARL"}) {
        std::string old = c + "/" + folder + ".OLD";
        ASSERT_EQ(::rename((c + "/" + folder).c_str(), old.c_str()), 0);
        ASSERT_EQ(::symlink("MARY", (c + "/" + folder).c_str()), 0);
    }
    EXPECT_EQ(dos_contents("EM000001.ZOL"), "ANNA");
    EXPECT_EQ(dos_contents("C:\\CARL\\EM000001.ZOL"), "CARL");
    EXPECT_EQ(dos_delete("EM000001.ZOL"), DOS_OK);
    EXPECT_EQ(dos_put("C:\\CARL\\EM000001.ZOL", "new"), DOS_OK);
    EXPECT_EQ(all("*.ZOL"), Names{});
    dos_end_folder();
    // Paths that are not held go by the host as it is now.
    EXPECT_EQ(dos_contents("C:\\CARL\\EM000001.ZOL"), "MARY");
    EXPECT_EQ(type_of(c + "/MARY/EM000001.ZOL"), "file:MARY");
    EXPECT_EQ(type_of(c + "/ANNA.OLD/EM000001.ZOL"), "missing");
    EXPECT_EQ(type_of(c + "/CARL.OLD/EM000001.ZOL"), "file:new");
    // A folder of a run over several folders, entered by its host path, is
    // held the same way.
    ASSERT_EQ(dos_enter_folder((c + "/MARY").c_str()), DOS_OK);
    ASSERT_EQ(::rename((c + "/MARY").c_str(), (c + "/MARY.OLD").c_str()), 0);
    ASSERT_EQ(::symlink("CARL.OLD", (c + "/MARY").c_str()), 0);
    EXPECT_EQ(dos_contents("EM000001.ZOL"), "MARY");
    char current[DOS_DIRECTORY_SIZE];
    ASSERT_EQ(dos_current_directory(0, current), DOS_OK);
    EXPECT_STREQ(current, "MARY");
}

TEST_F(Confine, EnteringAFolder) {
    link(outside, "LOUT");
    write_file(c + "/FILE", "x");
    struct Case {
        const char* path;
        int expected;
    } cases[] = {
        {"C:\\SUB\\", DOS_OK},
        {"C:\\SUB", DOS_OK},
        {"SUB\\..\\SUB\\", DOS_OK},
        {"C:\\", DOS_OK},
        {"Q:\\USERS\\ANNA\\", DOS_INVALID_DRIVE},
        {"C:\\LOUT\\", DOS_PATH_NOT_FOUND},
        {"C:\\LOUT\\ANNA\\", DOS_PATH_NOT_FOUND},
        {"C:\\..\\", DOS_PATH_NOT_FOUND},
        {"C:\\MISSING\\", DOS_FILE_NOT_FOUND},
        {"C:\\FILE\\", DOS_FILE_NOT_FOUND},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(dos_begin_folder(k.path), k.expected) << k.path;
        dos_end_folder();
    }
    // A folder missing at the begin stays missing until the end, whatever
    // appears there meanwhile.
    EXPECT_EQ(dos_begin_folder("C:\\LATER\\"), DOS_FILE_NOT_FOUND);
    link("SUB", "LATER");
    uint16_t h;
    EXPECT_EQ(dos_open("C:\\LATER\\F.TXT", DOS_READ, &h), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_put("C:\\LATER\\NEW.TXT", "new"), DOS_PATH_NOT_FOUND);
    dos_end_folder();
    EXPECT_EQ(dos_contents("C:\\LATER\\F.TXT"), "inside");
    EXPECT_EQ(files(c + "/SUB"), Names{"F.TXT"});
}

// A folder of a run over several folders named by a DOS path becomes the
// current directory as the walk beneath the drive finds it.
TEST_F(Confine, EnteringAFolderOfARunByItsDosPath) {
    link(outside, "LOUT");
    link("SUB", "LSUB");
    struct Case {
        const char* path;
        DosError expected;
        const char* current; // the current directory then
        std::string host;
    } cases[] = {
        {"C:\\SUB\\", DOS_OK, "SUB", c + "/SUB"},
        {"C:\\LSUB", DOS_OK, "SUB", c + "/SUB"},
        {"..\\", DOS_OK, "", c},
        {"SUB", DOS_OK, "SUB", c + "/SUB"},
        {"C:\\LOUT\\", DOS_PATH_NOT_FOUND, "SUB", ""},
        {"Q:\\", DOS_INVALID_DRIVE, "SUB", ""},
        {"C:\\MISSING\\", DOS_PATH_NOT_FOUND, "SUB", ""},
    };
    for (const Case& k : cases) {
        char host_path[4096] = "";
        EXPECT_EQ(dos_enter_dos_folder(k.path, host_path, sizeof host_path), k.expected) << k.path;
        EXPECT_EQ(host_path, k.host) << k.path;
        char current[DOS_DIRECTORY_SIZE];
        ASSERT_EQ(dos_current_directory(0, current), DOS_OK);
        EXPECT_STREQ(current, k.current) << k.path;
    }
    EXPECT_EQ(dos_contents("F.TXT"), "inside");
    // The current directory is held: its old path swapped for a link.
    ASSERT_EQ(::rename((c + "/SUB").c_str(), (c + "/SUB2").c_str()), 0);
    link("LOUT", "SUB");
    EXPECT_EQ(dos_contents("F.TXT"), "inside");
}

// A folder that cannot be listed: out of descriptors is error 4, not a
// folder denied, by host path and by DOS path alike.
TEST_F(Confine, AFolderUnlistedForWantOfDescriptorsIsError4) {
    const struct {
        int err;
        DosError expected;
    } cases[] = {
        {EMFILE, DOS_TOO_MANY_FILES}, {ENFILE, DOS_TOO_MANY_FILES}, {EACCES, DOS_ACCESS_DENIED}};
    for (const auto& k : cases) {
        char host_path[4096];
        fault_set(FAULT_OPENDIR, 0, k.err);
        EXPECT_EQ(dos_enter_dos_folder("C:\\SUB\\", host_path, sizeof host_path), k.expected)
            << k.err;
        fault_set(FAULT_OPENDIR, 0, k.err);
        EXPECT_EQ(dos_enter_folder((c + "/SUB").c_str()), k.expected) << k.err;
        fault_clear();
    }
}

TEST_F(Confine, NewAndReplacedFilesGetTheirPermissionsAtTheCommit) {
    mode_t old_mask = umask(027);
    ASSERT_TRUE(dos_init());
    write_file(c + "/SETID.EXE", "old", 06755);
    write_file(c + "/SOURCE.EXE", "program", 0755);
    uint16_t h, from;
    ASSERT_EQ(dos_create_temp("SETID.EXE", false, &h), DOS_OK);
    ASSERT_EQ(dos_commit_temp(h), DOS_OK);
    ASSERT_EQ(dos_create_temp("NEW.DAT", false, &h), DOS_OK);
    // Until the commit, only its owner may read the temporary file.
    Names names = files(c);
    ASSERT_EQ(names.size(), 4u);
    std::string temp = names[0];
    EXPECT_TRUE(std::regex_match(temp, std::regex("\\.NEW\\.DAT\\.[0-9]+\\.[0-9a-f]{8}\\.tmp")))
        << temp;
    struct stat st;
    ASSERT_EQ(::stat((c + "/" + temp).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(dos_commit_temp(h), DOS_OK);
    // A copy keeps its source's execute bits, and never gets wider
    // permissions than its source, new or replacing a file.
    write_file(c + "/PRIVATE.DAT", "private", 0600);
    write_file(c + "/WIDE.DAT", "old", 0644);
    for (auto [source, target] : {std::pair{"SOURCE.EXE", "COPY.EXE"},
                                  {"PRIVATE.DAT", "NEWCOPY.DAT"},
                                  {"PRIVATE.DAT", "WIDE.DAT"}}) {
        ASSERT_EQ(dos_open(source, DOS_READ, &from), DOS_OK);
        ASSERT_EQ(dos_create_temp(target, false, &h), DOS_OK);
        ASSERT_EQ(dos_copy_file_time(from, h), DOS_OK);
        ASSERT_EQ(dos_commit_temp(h), DOS_OK);
        EXPECT_EQ(dos_close(from), DOS_OK);
    }
    umask(old_mask);
    struct Case {
        const char* name;
        mode_t mode;
    } cases[] = {{"SETID.EXE", 0755},
                 {"NEW.DAT", 0640},
                 {"COPY.EXE", 0750},
                 {"NEWCOPY.DAT", 0600},
                 {"WIDE.DAT", 0600}};
    for (const Case& k : cases) {
        ASSERT_EQ(::stat((c + "/" + k.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, k.mode) << k.name;
    }
}

// The walk goes through the host table, so that its failures can be
// made: each host call of a resolution failing gives a DOS error, never a
// file outside.
TEST_F(Confine, FailuresOfTheWalk) {
    link("SUB", "LSUB");
    struct Case {
        FaultOp op;
        int err;
        const char* path;
        int expected;
    } cases[] = {
        {FAULT_OPENPATH, EACCES, "C:\\SUB\\F.TXT", DOS_ACCESS_DENIED},
        {FAULT_OPENPATH, ENOENT, "C:\\SUB\\F.TXT", DOS_PATH_NOT_FOUND},
        {FAULT_READLINK, EIO, "C:\\LSUB\\F.TXT", DOS_ACCESS_DENIED},
        // A look that fails tells nothing of the name: no "not found".
        {FAULT_STAT, EIO, "C:\\SUB\\F.TXT", DOS_ACCESS_DENIED},
        {FAULT_FSTAT, EIO, "C:\\SUB\\F.TXT", DOS_ACCESS_DENIED},
        {FAULT_SETFL, EINVAL, "C:\\SUB\\F.TXT", DOS_ACCESS_DENIED},
    };
    for (const Case& k : cases) {
        fault_set(k.op, 0, k.err, -1);
        uint16_t h;
        EXPECT_EQ(dos_open(k.path, DOS_READ, &h), k.expected) << fault_op_name(k.op);
        fault_clear();
    }
    EXPECT_EQ(dos_contents("C:\\LSUB\\F.TXT"), "inside");
    EXPECT_EQ(fault_calls(FAULT_READLINK), 1);
    // Without random bytes the temporary file still gets a name of its own.
    fault_set(FAULT_GETRANDOM, 0, ENOSYS, -1);
    uint16_t a, b;
    ASSERT_EQ(dos_create_temp("T.DAT", false, &a), DOS_OK);
    ASSERT_EQ(dos_create_temp("T.DAT", false, &b), DOS_OK);
    dos_discard_temp(a);
    dos_discard_temp(b);
}

// Host text in a message on standard error: every byte that could drive
// the terminal is written as \xNN, printable UTF-8 stays.
TEST_F(Confine, MessagesShowHostTextThatIsNotPrintableAsCodes) {
    struct Case {
        std::string value, shown;
    } cases[] = {
        {"\x1b[2J", "\\x1b[2J"},
        {"\x9b"
         "31m",
         "\\x9b31m"}, // C1 as one byte
        {"\xc2\x9b"
         "1m",
         "\\xc2\\x9b1m"},                           // ... and in UTF-8
        {"\xc2\x85\xc2\xa0", "\\xc2\\x85\xc2\xa0"}, // NEL, then a printable no-break space
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        {"\xff\xc3", "\\xff\\xc3"},          // no valid UTF-8
        {"\xe0\x80\x9b", "\\xe0\\x80\\x9b"}, // an overlong form
        {"\x7f\t", "\\x7f\\x09"},
    };
    for (const Case& k : cases) {
        setenv("DOSDRIVE_D", k.value.c_str(), 1);
        std::string message = init_message();
        std::string want = "DOSDRIVE_D=" + k.shown + ": not the absolute path";
        EXPECT_EQ(message.substr(0, want.size()), want);
    }
    unsetenv("DOSDRIVE_D");
    // The same for the programs' own messages, cut short to fit.
    char out[8];
    host_show_text(
        "a\x9b"
        "b\xc2\xa0",
        out, sizeof out);
    EXPECT_STREQ(out, "a\\x9bb"); // never half a character
    host_show_text("x", out, 1);
    EXPECT_STREQ(out, "");
}

// Runs body in a child process; its exit code (the number of the first
// step that went wrong, or 0).
template <class Body>
int in_child(Body body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(Confine, WorkInAFolderIsDoneWithItsOwnersRights) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    struct Case {
        uid_t uid;
        gid_t gid;
        bool switched;
        const char* setting;
    } cases[] = {
        {65534, 65534, true, nullptr}, // nobody: its passwd entry's ids
        {54321, 54322, true, nullptr}, // no passwd entry: the folder's group
        {65534, 65534, false, "off"},  // the test builds' switch
        {0, 0, false, nullptr},        // root's own folder
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.uid);
        std::string folder = c + "/USER";
        std::filesystem::remove_all(folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder.c_str(), k.uid, k.gid), 0);
        write_file(folder + "/ROOTS.DAT", "root's", 0644);
        int step = in_child([&] {
            if (k.setting) dos_owner_switch_off(true); // as the test builds set it
            if (!dos_init()) return 1;
            if (dos_begin_folder("C:\\USER\\") != DOS_OK) return 2;
            uid_t r, e, s;
            getresuid(&r, &e, &s);
            gid_t groups[8];
            int count = getgroups(8, groups);
            uid_t want = k.switched ? k.uid : 0;
            if (r != 0 || s != 0 || e != want) return 3;
            if (k.switched && getegid() != k.gid) return 4;
            if (k.uid == 54321 && count != 0) return 5;
            if (k.uid == 65534 && k.switched && (count < 1 || groups[0] != 65534)) return 6;
            if (dos_put("C:\\USER\\NEW.DAT", "new") != DOS_OK) return 7;
            uint16_t h;
            int refused = k.switched ? DOS_ACCESS_DENIED : DOS_OK;
            if (dos_create_temp("C:\\USER\\ROOTS.DAT", false, &h) != refused) return 8;
            if (refused == DOS_OK) dos_discard_temp(h);
            if (dos_open("C:\\USER\\ROOTS.DAT", DOS_WRITE, &h) != refused) return 9;
            if (refused == DOS_OK && dos_close(h) != DOS_OK) return 11;
            dos_end_folder();
            getresuid(&r, &e, &s);
            if (e != 0 || getegid() != 0) return 10;
            return 0;
        });
        EXPECT_EQ(step, 0);
        struct stat st;
        ASSERT_EQ(::stat((folder + "/NEW.DAT").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, k.switched ? k.uid : 0);
        EXPECT_EQ(read_file(folder + "/ROOTS.DAT"), "root's");
    }
}

// Run as root, a file to copy from a folder of another user is opened with
// that user's rights (a file of root's there is not read for her), and a
// second name of a file there is refused whatever the ids; root's folders
// are read as root.  The ids are root's again after each open.
TEST_F(Confine, SourcesAreReadWithTheirFoldersOwnersRights) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    std::string user = c + "/USER";
    ASSERT_EQ(::mkdir(user.c_str(), 0755), 0);
    write_file(user + "/MINE.TXT", "mine", 0600);
    write_file(user + "/ROOTS.TXT", "root's", 0600);
    write_file(c + "/SUB/ROOTS.TXT", "root's", 0600);
    ASSERT_EQ(::link((c + "/SUB/ROOTS.TXT").c_str(), (user + "/H.TXT").c_str()), 0);
    for (const char* name : {"", "/MINE.TXT"})
        ASSERT_EQ(::chown((user + name).c_str(), 65534, 65534), 0);
    int step = in_child([] {
        struct Case {
            const char* path;
            int rc;
        } cases[] = {
            {"USER\\MINE.TXT", DOS_OK},
            {"USER\\ROOTS.TXT", DOS_ACCESS_DENIED},
            {"USER\\H.TXT", DOS_ACCESS_DENIED},
            {"SUB\\ROOTS.TXT", DOS_OK},
            {"USER\\NONE.TXT", DOS_FILE_NOT_FOUND},
        };
        int step = 1;
        for (const Case& k : cases) {
            uint16_t h;
            int rc = dos_open_source(k.path, &h);
            if (rc == DOS_OK && dos_close(h) != DOS_OK) return 100;
            if (rc != k.rc || geteuid() != 0 || getegid() != 0) return step;
            step++;
        }
        return 0;
    });
    EXPECT_EQ(step, 0);
}

// Run as root, a link that a user made leads only to that user's folders:
// in the middle of a path and as its last part alike.  Root's links lead
// anywhere inside the drive.
TEST_F(Confine, AUsersLinksLeadOnlyToThatUsersFolders) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    ASSERT_EQ(::mkdir((c + "/USER").c_str(), 0755), 0);
    write_file(c + "/USER/MINE.TXT", "mine");
    ASSERT_EQ(::mkdir((c + "/USER/OWN").c_str(), 0755), 0);
    write_file(c + "/USER/OWN/G.TXT", "own");
    struct Case {
        const char* name; // USER/...: the user's link; SUB/...: root's
        const char* target;
        const char* path;
        std::string expected;
    } cases[] = {
        {"USER/LSUB", "../SUB", "USER\\LSUB\\F.TXT", "<5>"},
        {"USER/LF.TXT", "../SUB/F.TXT", "USER\\LF.TXT", "<5>"},
        {"USER/LL.TXT", "LF.TXT", "USER\\LL.TXT", "<5>"},
        {"USER/LM.TXT", "MINE.TXT", "USER\\LM.TXT", "mine"},
        {"USER/LOWN", "OWN", "USER\\LOWN\\G.TXT", "own"},
        {"USER/LG.TXT", "OWN/G.TXT", "USER\\LG.TXT", "own"},
        {"SUB/R.TXT", "../USER/LM.TXT", "SUB\\R.TXT", "mine"},
        {"SUB/RF.TXT", "F.TXT", "SUB\\RF.TXT", "inside"},
    };
    for (const Case& k : cases) {
        link(k.target, k.name);
        if (std::string(k.name).starts_with("USER/")) {
            ASSERT_EQ(::lchown((c + "/" + k.name).c_str(), 65534, 65534), 0);
        }
    }
    for (const char* mine : {"USER", "USER/MINE.TXT", "USER/OWN", "USER/OWN/G.TXT"})
        ASSERT_EQ(::chown((c + "/" + mine).c_str(), 65534, 65534), 0);
    ASSERT_TRUE(dos_init());
    for (const Case& k : cases) {
        uint16_t h;
        int rc = dos_open(k.path, DOS_READ, &h);
        std::string got = "<" + std::to_string(rc) + ">";
        if (rc == DOS_OK) {
            EXPECT_EQ(dos_close(h), DOS_OK);
            got = dos_contents(k.path);
        }
        EXPECT_EQ(got, k.expected) << k.name;
    }
}

// Run as root, in a folder that others can write (a group share), a link
// made by someone other than root and the folder's owner is judged by its
// maker: it leads only into the maker's folders and is never followed for
// a write.  A file with more than one link there, or behind such a link,
// is neither read nor written; a member's own file is, and the planted
// name may go.
TEST_F(Confine, ASharedFoldersLinksAreJudgedByTheirMakers) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    const uid_t member = 65534, owner = 54321;
    auto own = [&](const std::string& name, uid_t uid) {
        ASSERT_EQ(::lchown((c + "/" + name).c_str(), uid, uid), 0) << name;
    };
    for (const char* folder : {"SHARE", "OWNED", "USER", "OTHER", "ACL"})
        ASSERT_EQ(::mkdir((c + "/" + folder).c_str(), 0755), 0);
    ASSERT_EQ(::chmod((c + "/SHARE").c_str(), 02775), 0); // root's group share
    ASSERT_EQ(::chmod((c + "/OWNED").c_str(), 02775), 0); // ... and one of a user's
    write_file(c + "/USER/MINE.TXT", "mine");
    write_file(c + "/OTHER/O.TXT", "other's");
    write_file(c + "/SHARE/M.TXT", "member's");
    write_file(c + "/SUB/G.TXT", "root's");
    ASSERT_EQ(::link((c + "/SUB/F.TXT").c_str(), (c + "/SHARE/H.TXT").c_str()), 0);
    ASSERT_EQ(::link((c + "/SUB/F.TXT").c_str(), (c + "/USER/H.TXT").c_str()), 0);
    for (const char* name : {"USER", "USER/MINE.TXT", "SHARE/M.TXT"}) own(name, member);
    for (const char* name : {"OWNED", "OTHER", "OTHER/O.TXT"}) own(name, owner);
    struct Link {
        const char* name;
        const char* target;
        uid_t maker;
    } links[] = {
        {"SHARE/LMINE.TXT", "../USER/MINE.TXT", member}, {"SHARE/LF.TXT", "../SUB/F.TXT", member},
        {"SHARE/LO.TXT", "../OTHER/O.TXT", member},      {"SHARE/LUSER", "../USER", member},
        {"SHARE/LH.TXT", "../USER/H.TXT", member},       {"SHARE/RG.TXT", "../SUB/G.TXT", 0},
        {"OWNED/LO.TXT", "../OTHER/O.TXT", member},      {"OWNED/OO.TXT", "../OTHER/O.TXT", owner},
        {"ACL/LF.TXT", "../SUB/F.TXT", member},
    };
    for (const Link& l : links) {
        link(l.target, l.name);
        own(l.name, l.maker);
    }
    // An ACL entry that grants the member write (version 2; user::rwx,
    // user:65534:rwx, group::r-x, mask::rwx, other::r-x).
    std::string acl("\x02\0\0\0", 4);
    for (auto [tag, perm, id] :
         {std::tuple{1, 7, ~0u}, {2, 7, member}, {4, 5, ~0u}, {0x10, 7, ~0u}, {0x20, 5, ~0u}}) {
        uint16_t entry[2] = {uint16_t(tag), uint16_t(perm)};
        acl.append(reinterpret_cast<const char*>(entry), sizeof entry);
        acl.append(reinterpret_cast<const char*>(&id), sizeof id);
    }
    bool acl_set =
        ::setxattr((c + "/ACL").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    ASSERT_TRUE(dos_init());
    enum Op { READ, WRITE, CREATE, COPY, DELETE, FOUND_DELETE, RENAME_FROM, RENAME_TO, MKDIR };
    struct Case {
        const char* path;
        Op op;
        const char* expected; // contents read, "ok", or "<DOS error>"
    } cases[] = {
        {"SHARE\\LMINE.TXT", READ, "mine"}, // into its maker's folder
        {"SHARE\\LUSER\\MINE.TXT", READ, "mine"},
        {"SHARE\\LF.TXT", READ, "<5>"},           // into root's
        {"SHARE\\LO.TXT", READ, "<5>"},           // into another user's
        {"OWNED\\LO.TXT", READ, "<5>"},           // ... that user's own share
        {"OWNED\\OO.TXT", READ, "other's"},       // the share's owner's own link
        {"SHARE\\RG.TXT", READ, "root's"},        // root's link
        {"SHARE\\LUSER\\NEW.TXT", CREATE, "<5>"}, // never for a write
        {"SHARE\\LUSER\\MINE.TXT", WRITE, "<5>"},
        {"SHARE\\LUSER\\MINE.TXT", COPY, "<5>"},
        {"SHARE\\LUSER\\MINE.TXT", DELETE, "<5>"},
        {"SHARE\\LUSER\\MINE.TXT", FOUND_DELETE, "<5>"}, // not by a search's folder
        {"SHARE\\LUSER\\MINE.TXT", RENAME_FROM, "<5>"},
        {"SHARE\\LUSER\\MOVED.TXT", RENAME_TO, "<5>"},
        {"SHARE\\LUSER\\NEWDIR", MKDIR, "<5>"},
        {"SHARE\\H.TXT", READ, "<5>"}, // a second name of root's file
        {"SHARE\\H.TXT", WRITE, "<5>"},
        {"SHARE\\H.TXT", COPY, "<5>"},
        {"SHARE\\LH.TXT", READ, "<5>"}, // ... in the maker's folder
        {"SHARE\\LUSER\\H.TXT", READ, "<5>"},
        {"USER\\H.TXT", READ, "<5>"},       // ... in another user's folder, shared or not
        {"SHARE\\M.TXT", READ, "member's"}, // a member's own file
        {"SHARE\\M.TXT", WRITE, "ok"},
        {"SHARE\\M.TXT", COPY, "ok"},
        {"SHARE\\NEW.TXT", CREATE, "ok"},
        {"ACL\\LF.TXT", READ, acl_set ? "<5>" : "inside"}, // without ACLs: not shared
        {"SHARE\\H.TXT", DELETE, "ok"},                    // the planted name goes
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        uint16_t h;
        int rc = DOS_OK;
        FindBlock block;
        switch (k.op) {
            case READ:
                rc = dos_open(k.path, DOS_READ, &h);
                if (rc == DOS_OK) {
                    EXPECT_EQ(dos_close(h), DOS_OK);
                    EXPECT_EQ(dos_contents(k.path), k.expected);
                    continue;
                }
                break;
            case WRITE:
                rc = dos_open(k.path, DOS_READWRITE, &h);
                if (rc == DOS_OK) {
                    EXPECT_EQ(dos_close(h), DOS_OK);
                }
                break;
            case CREATE: rc = dos_put(k.path, "new"); break;
            case COPY:
                rc = dos_create_temp(k.path, true, &h);
                if (rc == DOS_OK) dos_discard_temp(h);
                break;
            case DELETE: rc = dos_delete(k.path); break;
            case FOUND_DELETE:
                EXPECT_EQ(dos_find_first(k.path, 0, &block), DOS_OK);
                rc = dos_delete_entry(&block);
                break;
            case RENAME_FROM: rc = dos_rename(k.path, "SHARE\\MOVED.TXT"); break;
            case RENAME_TO: rc = dos_rename("SHARE\\M.TXT", k.path); break;
            case MKDIR: rc = dos_mkdir(k.path); break;
        }
        EXPECT_EQ(rc == DOS_OK ? "ok" : "<" + std::to_string(rc) + ">", k.expected);
    }
    EXPECT_EQ(read_file(c + "/SUB/F.TXT"), "inside");
    EXPECT_EQ(read_file(c + "/USER/MINE.TXT"), "mine");
    for (const char* name : {"USER/NEW.TXT", "USER/MOVED.TXT", "USER/NEWDIR", "SHARE/H.TXT"})
        EXPECT_FALSE(std::filesystem::exists(c + "/" + name)) << name;
}

// Run as root, a link's owner and its text come from one look at the
// link: a member of a group share who swaps root's link for her own
// between the two gets root's text, not hers judged as root's.
TEST_F(Confine, ALinkSwappedAfterItsLookIsReadAsLooked) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    const uid_t member = 65534, other = 54321;
    for (const char* folder : {"SHARE", "OTHER"})
        ASSERT_EQ(::mkdir((c + "/" + folder).c_str(), 0755), 0);
    ASSERT_EQ(::chmod((c + "/SHARE").c_str(), 02775), 0);
    write_file(c + "/OTHER/O.TXT", "other's");
    for (const char* name : {"OTHER", "OTHER/O.TXT"})
        ASSERT_EQ(::chown((c + "/" + name).c_str(), other, other), 0);
    struct Case {
        const char* root_link; // root's, and the member's text for the swap
        const char* target;
        const char* swap;
        const char* path;
        const char* expected;
    } cases[] = {
        {"SHARE/R.TXT", "../SUB/F.TXT", "../OTHER/O.TXT", "SHARE\\R.TXT", "inside"},
        {"SHARE/RD", "../SUB", "../OTHER", "SHARE\\RD\\O.TXT", "<2>"},
    };
    static std::string from, to;
    static const HostOps* real;
    real = ::host;
    HostOps swapping = *::host;
    swapping.readlink = [](int dir, const char* name, char* buffer, size_t size) {
        if (!from.empty()) ::rename(from.c_str(), to.c_str());
        from.clear();
        return real->readlink(dir, name, buffer, size);
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        link(k.target, k.root_link);
        link(k.swap, "SHARE/SWAP");
        ASSERT_EQ(::lchown((c + "/SHARE/SWAP").c_str(), member, member), 0);
        from = c + "/SHARE/SWAP", to = c + "/" + k.root_link;
        ::host = &swapping;
        uint16_t h;
        int rc = dos_open(k.path, DOS_READ, &h);
        ::host = real;
        std::string got = "<" + std::to_string(rc) + ">";
        if (rc == DOS_OK) {
            char buffer[16];
            unsigned done = 0;
            EXPECT_EQ(dos_read(h, buffer, sizeof buffer, &done), DOS_OK);
            EXPECT_EQ(dos_close(h), DOS_OK);
            got.assign(buffer, done);
        }
        EXPECT_TRUE(from.empty()) << "no link was read";
        EXPECT_EQ(got, k.expected);
    }
}

} // namespace
