// Directory search on real host folders.
#include <cerrno>
#include <map>
#include <set>
#include <vector>
#include "tests/platform/dos/dos_fixture.h"

using DosSearch = DosFixture;

static const uint8_t ATTR = 0x31;

static std::vector<std::string> all(const char* pattern, uint8_t attr = ATTR) {
    std::vector<std::string> names;
    FindBlock block;
    for (int rc = dos_find_first(pattern, attr, &block); rc == DOS_OK; rc = dos_find_next(&block))
        names.push_back(block.name);
    return names;
}

using Names = std::vector<std::string>;

TEST_F(DosSearch, WildcardTable) {
    for (const char* name :
         {"EMAIL.ZOL", "EM000123.ZOL", "EM000123.MBX", "AP1989.ZOL", "AP031989.ZOL", "TEST.EXE",
          "TEST", "README.DOC", "A.B", "AB", "ZOLDEF.CF5", "ZOL.CFG"})
        make_file(name, "x");
    struct Case {
        const char* pattern;
        Names expected;
    } cases[] = {
        {"EM??????.ZOL", {"EM000123.ZOL", "EMAIL.ZOL"}},
        {"EM??????.MBX", {"EM000123.MBX"}},
        {"AP??????.ZOL", {"AP031989.ZOL", "AP1989.ZOL"}},
        {"*", {"AB", "TEST"}},
        {"*.*",
         {"A.B", "AB", "AP031989.ZOL", "AP1989.ZOL", "EM000123.MBX", "EM000123.ZOL", "EMAIL.ZOL",
          "README.DOC", "TEST", "TEST.EXE", "ZOL.CFG", "ZOLDEF.CF5"}},
        {"*.ZOL", {"AP031989.ZOL", "AP1989.ZOL", "EM000123.ZOL", "EMAIL.ZOL"}},
        {"E*L.ZOL", {"EM000123.ZOL", "EMAIL.ZOL"}}, // what follows '*' in a part is dropped
        {"ZOL*.C*", {"ZOL.CFG", "ZOLDEF.CF5"}},
        {"?", {}},
        {"??", {"AB"}},
        {"???.?", {"A.B", "AB"}}, // a '?' matches the padding too
        {"TEST.", {"TEST"}},
        {"TEST.???", {"TEST", "TEST.EXE"}},
        {"test.exe", {"TEST.EXE"}},
        {"ZOL.CFG", {"ZOL.CFG"}},
        {"*.BIN", {}},
        {"A?.*", {"A.B", "AB"}},
        {"EMAIL.ZOLX", {"EMAIL.ZOL"}}, // cut to 8 + 3, as DOS does
    };
    for (const Case& c : cases) EXPECT_EQ(all(c.pattern), c.expected) << c.pattern;
}

TEST_F(DosSearch, FoundEntryFields) {
    make_file("DATA.BIN", "12345");
    make_file("RO.BIN", "1", 0444);
    make_dir("SUB.BIN");
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
    times[1].tv_sec = local_time(1995, 6, 17, 13, 45, 31);
    ASSERT_EQ(utimensat(AT_FDCWD, host("DATA.BIN").c_str(), times, 0), 0);

    FindBlock block;
    ASSERT_EQ(dos_find_first("*.BIN", ATTR, &block), DOS_OK);
    EXPECT_STREQ(block.name, "DATA.BIN");
    EXPECT_EQ(block.attribute, DOS_ATTR_ARCHIVE);
    EXPECT_EQ(block.size, 5u);
    EXPECT_EQ(block.time, (13 << 11) | (45 << 5) | 15);
    EXPECT_EQ(block.date, ((1995 - 1980) << 9) | (6 << 5) | 17);
    ASSERT_EQ(dos_find_next(&block), DOS_OK);
    EXPECT_STREQ(block.name, "RO.BIN");
    EXPECT_EQ(block.attribute, DOS_ATTR_ARCHIVE | DOS_ATTR_READONLY);
    ASSERT_EQ(dos_find_next(&block), DOS_OK);
    EXPECT_STREQ(block.name, "SUB.BIN");
    EXPECT_EQ(block.attribute, DOS_ATTR_DIRECTORY);
    EXPECT_EQ(dos_find_next(&block), DOS_NO_MORE_FILES);
    EXPECT_EQ(dos_find_next(&block), DOS_NO_MORE_FILES);
    // Without the directory bit, directories are not found.
    EXPECT_EQ(all("*.BIN", 0x21), (Names{"DATA.BIN", "RO.BIN"}));
}

TEST_F(DosSearch, HostNamesThatDosCannotShow) {
    for (const char* name : {".hidden", ".ZOL.CF5.tmp", "long_filename.txt", "a.b.c", "sp ace.txt",
                             "plus+.txt", "ext.toolong", "trailing.", "OK.TXT"})
        make_file(name, "x");
    make_file("lower.txt", "x");
    make_file("MiXeD.TxT", "x");
    EXPECT_EQ(all("*.*"), (Names{"LOWER.TXT", "MIXED.TXT", "OK.TXT"}));
}

TEST_F(DosSearch, CaseVariantsShowOnceAndAlwaysTheSame) {
    make_file("Abc.txt", "mixed");
    make_file("aBC.txt", "mixed2");
    make_file("abc.txt", "lower");
    FindBlock block;
    ASSERT_EQ(dos_find_first("ABC.TXT", ATTR, &block), DOS_OK);
    EXPECT_EQ(dos_find_next(&block), DOS_NO_MORE_FILES);
    EXPECT_EQ(dos_contents("ABC.TXT"), "lower");
    // The entry that a search shows is the one that a delete removes.
    ASSERT_EQ(dos_delete("ABC.TXT"), DOS_OK);
    EXPECT_FALSE(host_exists("abc.txt"));
    EXPECT_EQ(dos_contents("ABC.TXT"), "mixed"); // "Abc" comes before "aBC" in byte order
}

// A listing that would show one DOS name for several host files is
// refused: the caller could reach only one of them.  The clash is told
// apart from the end, and so is a listing the host failed to give.
TEST_F(DosSearch, NameClashAndFailedReadsAreNoEnd) {
    make_file("OTHER.TXT", "x");
    make_file("Abc.txt", "mixed");
    make_file("abc.txt", "lower");
    FindBlock block;
    ASSERT_EQ(dos_find_first("*.TXT", ATTR, &block), DOS_NAME_CLASH);
    EXPECT_STREQ(block.name, "ABC.TXT");
    EXPECT_STREQ(dos_clash_names(), "Abc.txt and abc.txt");
    EXPECT_EQ(dos_find_first("O*.TXT", ATTR, &block), DOS_OK);

    struct Case {
        FaultOp op;
        int skip, err;
        DosError first, next;
    } cases[] = {
        {FAULT_OPENDIR, 0, EACCES, DOS_ACCESS_DENIED, DOS_OK},
        {FAULT_OPENDIR, 0, EMFILE, DOS_TOO_MANY_FILES, DOS_OK},
        {FAULT_READDIR, 0, EIO, DOS_ACCESS_DENIED, DOS_OK},
        {FAULT_READDIR, 2, EIO, DOS_ACCESS_DENIED, DOS_OK},
        {FAULT_STAT, 0, EIO, DOS_ACCESS_DENIED, DOS_OK},
        {FAULT_STAT, 1, EIO, DOS_OK, DOS_ACCESS_DENIED},
        {FAULT_STAT, 1, ENOENT, DOS_OK, DOS_NO_MORE_FILES}, // deleted meanwhile
    };
    ::unlink(host("Abc.txt").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(fault_op_name(c.op)) + " " + std::to_string(c.skip));
        fault_set(c.op, c.skip, c.err);
        EXPECT_EQ(dos_find_first("*.TXT", ATTR, &block), c.first);
        if (c.first == DOS_OK) {
            EXPECT_EQ(dos_find_next(&block), c.next);
        }
        fault_clear();
    }
}

TEST_F(DosSearch, EntriesInByteOrderOfUpperCaseNames) {
    for (const char* name : {"b.txt", "A.TXT", "_X.TXT", "1.TXT", "c.TXT", "~Z.TXT"})
        make_file(name, "x");
    EXPECT_EQ(all("*.TXT"), (Names{"1.TXT", "A.TXT", "B.TXT", "C.TXT", "_X.TXT", "~Z.TXT"}));
}

TEST_F(DosSearch, DeletingDuringTheSearch) {
    for (int i = 0; i < 50; i++) {
        char name[16];
        snprintf(name, sizeof name, "EM%06d.ZOL", i);
        make_file(name, "x");
    }
    FindBlock block;
    std::vector<std::string> seen;
    int deleted_ahead = 0;
    for (int rc = dos_find_first("EM??????.ZOL", ATTR, &block); rc == DOS_OK;
         rc = dos_find_next(&block)) {
        seen.push_back(block.name);
        ASSERT_EQ(dos_delete_entry(&block), DOS_OK) << block.name;
        // Every tenth time also delete an entry that is still to come, and
        // create a new one.
        if (seen.size() % 10 == 1) {
            char ahead[16];
            snprintf(ahead, sizeof ahead, "EM%06zu.ZOL", seen.size() + 3);
            if (dos_delete(ahead) == DOS_OK) deleted_ahead++;
            ASSERT_EQ(dos_put("EMNEW.ZOL", "n"), DOS_OK);
        }
    }
    EXPECT_EQ(int(seen.size()) + deleted_ahead, 50);
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size());
    EXPECT_EQ(all("EM??????.ZOL"), Names{"EMNEW.ZOL"});
}

TEST_F(DosSearch, InterleavedSearches) {
    for (const char* name : {"A1.MBX", "A2.MBX", "A3.MBX", "B1.ZOL", "B2.ZOL"})
        make_file(name, "x");
    FindBlock a, b;
    std::string order;
    ASSERT_EQ(dos_find_first("*.MBX", ATTR, &a), DOS_OK);
    order += a.name;
    ASSERT_EQ(dos_find_first("*.ZOL", ATTR, &b), DOS_OK);
    order += b.name;
    ASSERT_EQ(dos_find_next(&a), DOS_OK);
    order += a.name;
    ASSERT_EQ(dos_find_next(&b), DOS_OK);
    order += b.name;
    EXPECT_EQ(dos_find_next(&b), DOS_NO_MORE_FILES);
    ASSERT_EQ(dos_find_next(&a), DOS_OK);
    order += a.name;
    EXPECT_EQ(dos_find_next(&a), DOS_NO_MORE_FILES);
    EXPECT_EQ(order, "A1.MBXB1.ZOLA2.MBXB2.ZOLA3.MBX");
}

TEST_F(DosSearch, ManyAbandonedSearchesDoNotBreakTheNewest) {
    for (const char* name : {"A.TXT", "B.TXT"}) make_file(name, "x");
    FindBlock blocks[100];
    for (FindBlock& block : blocks) ASSERT_EQ(dos_find_first("*.TXT", ATTR, &block), DOS_OK);
    ASSERT_EQ(dos_find_next(&blocks[99]), DOS_OK);
    EXPECT_STREQ(blocks[99].name, "B.TXT");
    // The oldest ones were dropped: their next is the end, never another
    // search's entry.
    EXPECT_EQ(dos_find_next(&blocks[0]), DOS_NO_MORE_FILES);
}

TEST_F(DosSearch, ADirectorysOwnPath) {
    make_dir("ZOL");
    make_dir("zol2");
    FindBlock block;
    ASSERT_EQ(dos_find_first("C:\\ZOL", ATTR, &block), DOS_OK);
    EXPECT_STREQ(block.name, "ZOL");
    EXPECT_EQ(block.attribute & DOS_ATTR_DIRECTORY, DOS_ATTR_DIRECTORY);
    EXPECT_EQ(dos_find_next(&block), DOS_NO_MORE_FILES);
    ASSERT_EQ(dos_find_first("C:\\ZOL2", ATTR, &block), DOS_OK);
    EXPECT_STREQ(block.name, "ZOL2");
    EXPECT_EQ(dos_find_first("C:\\ZOL", 0x21, &block), DOS_FILE_NOT_FOUND);
}

TEST_F(DosSearch, Errors) {
    make_dir("SUB");
    make_file(".hidden.txt", "x");
    FindBlock block;
    EXPECT_EQ(dos_find_first("INSTALL.EXE", ATTR, &block), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_find_first("*.XYZ", ATTR, &block), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_find_first("NODIR\\*.*", ATTR, &block), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_find_first("..\\*.*", ATTR, &block), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_find_first("Q:\\*.*", ATTR, &block), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_find_first("SUB\\", ATTR, &block), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_find_first("SUB\\*.*", ATTR, &block), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_find_first(".HIDDEN.TXT", ATTR, &block), DOS_FILE_NOT_FOUND);
}

TEST_F(DosSearch, SearchInASubdirectoryAndRelativePaths) {
    make_dir("USERS");
    make_dir("USERS/anna");
    make_file("USERS/anna/Old.bin", "x");
    make_file("USERS/anna/zol.cfg", "x");
    EXPECT_EQ(all("C:\\USERS\\ANNA\\*.BIN"), Names{"OLD.BIN"});
    EXPECT_EQ(all("users/anna/*.*"), (Names{"OLD.BIN", "ZOL.CFG"}));
    EXPECT_EQ(all("USERS\\..\\USERS\\ANNA\\ZOL.CFG"), Names{"ZOL.CFG"});
}

// The deletion, open or rename of the name a search just returned uses the
// host name it found, also for host names in other cases, which resolution
// would look for by listing the folder again: no second resolution; one
// look by name for the open and the rename, none for the deletion.
TEST_F(DosSearch, TheNameJustFoundIsUsedAsFound) {
    make_file("em000001.zol", "lower");
    make_file("Em000002.Zol", "mixed");
    make_file("EM000003.ZOL", "upper");
    make_file("em000004.zol", "kept");
    FindBlock block;
    ASSERT_EQ(dos_find_first("EM??????.ZOL", ATTR, &block), DOS_OK);
    fault_clear();
    ASSERT_STREQ(block.name, "EM000001.ZOL");
    EXPECT_EQ(dos_delete_entry(&block), DOS_OK);
    ASSERT_EQ(dos_find_next(&block), DOS_OK);
    uint16_t h;
    ASSERT_EQ(dos_open(block.name, DOS_READ, &h), DOS_OK);
    EXPECT_EQ(dos_close(h), DOS_OK);
    ASSERT_EQ(dos_find_next(&block), DOS_OK);
    EXPECT_EQ(dos_rename(block.name, "EM000005.ZOL"), DOS_OK);
    ASSERT_EQ(dos_find_next(&block), DOS_OK);
    EXPECT_EQ(dos_find_next(&block), DOS_NO_MORE_FILES);
    // Three entries looked at by find next, one look by the open and one by
    // the rename; only the rename's new name, which no spelling may have, is
    // looked for in two spellings and in the listing.
    EXPECT_EQ(fault_calls(FAULT_STAT), 3 + 2 + 2);
    EXPECT_EQ(fault_calls(FAULT_OPENDIR), 1);
    EXPECT_EQ(files(dir),
              (std::vector<std::string>{"EM000005.ZOL", "Em000002.Zol", "em000004.zol"}));
    EXPECT_EQ(host_contents("EM000005.ZOL"), "upper");
}

// The host calls of one message found and deleted: the search's look and
// its attribute read, then open, the last look from the descriptor, the
// lock, the unlink and the close.  Nothing else.
TEST_F(DosSearch, AFoundFileIsDeletedInSevenHostCalls) {
    make_file("EM000001.ZOL", "first");
    make_file("EM000002.ZOL", "second");
    make_file("EM000003.ZOL", "third"); // the search goes on after the deletion
    FindBlock block;
    ASSERT_EQ(dos_find_first("EM??????.ZOL", ATTR, &block), DOS_OK);
    fault_clear();
    ASSERT_EQ(dos_find_next(&block), DOS_OK);
    ASSERT_EQ(dos_delete_entry(&block), DOS_OK);
    std::map<std::string, long> calls;
    for (int op = 0; op < FAULT_OP_COUNT; op++)
        if (long n = fault_calls(FaultOp(op))) calls[fault_op_name(FaultOp(op))] = n;
    EXPECT_EQ(calls, (std::map<std::string, long>{{"stat", 1},
                                                  {"getxattr", 1},
                                                  {"open", 1},
                                                  {"fstat", 1},
                                                  {"lock", 1},
                                                  {"unlink", 1},
                                                  {"close", 1}}));
    EXPECT_EQ(files(dir), (std::vector<std::string>{"EM000001.ZOL", "EM000003.ZOL"}));
}

// A deletion takes its entry from the block: each of two searches deletes
// its own entry in its own folder.  The entry goes with the search's end,
// with a new search once its search is over, and with a change of the
// folder that paths start from: then nothing is deleted (2).
TEST_F(DosSearch, ADeletionTakesItsEntryFromTheBlock) {
    make_dir("SUB");
    for (const char* name : {"A.TXT", "B.TXT", "SUB/A.TXT", "SUB/B.TXT", "SUB/C.TXT"})
        make_file(name, name);
    FindBlock root, sub;
    ASSERT_EQ(dos_find_first("*.TXT", ATTR, &root), DOS_OK);
    ASSERT_EQ(dos_find_first("SUB\\*.TXT", ATTR, &sub), DOS_OK);
    ASSERT_STREQ(root.name, "A.TXT");
    ASSERT_STREQ(sub.name, "A.TXT");
    EXPECT_EQ(dos_delete_entry(&root), DOS_OK);
    EXPECT_TRUE(host_exists("SUB/A.TXT"));
    EXPECT_EQ(dos_delete_entry(&sub), DOS_OK);
    EXPECT_EQ(files(host("SUB")), (std::vector<std::string>{"B.TXT", "C.TXT"}));

    ASSERT_EQ(dos_find_next(&sub), DOS_OK);
    ASSERT_EQ(dos_find_next(&sub), DOS_OK);
    ASSERT_STREQ(sub.name, "C.TXT"); // the last entry's record stays for it
    FindBlock last = sub;
    EXPECT_EQ(dos_find_next(&sub), DOS_NO_MORE_FILES);
    EXPECT_EQ(dos_delete_entry(&last), DOS_FILE_NOT_FOUND);

    ASSERT_EQ(dos_find_next(&root), DOS_OK);
    ASSERT_STREQ(root.name, "B.TXT");
    FindBlock other;
    ASSERT_EQ(dos_find_first("SUB\\C.TXT", ATTR, &other), DOS_OK);
    EXPECT_EQ(dos_delete_entry(&root), DOS_FILE_NOT_FOUND);

    ASSERT_EQ(dos_find_first("B.TXT", ATTR, &root), DOS_OK);
    ASSERT_EQ(dos_begin_folder("SUB"), DOS_OK);
    EXPECT_EQ(dos_delete_entry(&root), DOS_FILE_NOT_FOUND);
    dos_end_folder();
    EXPECT_EQ(files(dir), (std::vector<std::string>{"B.TXT", "SUB"}));
    EXPECT_EQ(files(host("SUB")), (std::vector<std::string>{"B.TXT", "C.TXT"}));
}

// Only that name in that folder, once: another folder's file of the same
// name, or a second deletion, goes through the whole resolution.
TEST_F(DosSearch, OnlyTheSameNameInTheSameFolderOnce) {
    make_dir("SUB");
    make_file("SUB/A.TXT", "sub");
    make_file("A.TXT", "root");
    FindBlock block;
    ASSERT_EQ(dos_find_first("SUB\\*.TXT", ATTR, &block), DOS_OK);
    ASSERT_STREQ(block.name, "A.TXT");
    EXPECT_EQ(dos_delete("A.TXT"), DOS_OK);
    EXPECT_FALSE(host_exists("A.TXT"));
    EXPECT_TRUE(host_exists("SUB/A.TXT"));
    EXPECT_EQ(dos_delete("SUB\\A.TXT"), DOS_OK);
    EXPECT_EQ(dos_delete("SUB\\A.TXT"), DOS_FILE_NOT_FOUND);
}

// A lock of another open file of the same file, held until the case ends.
static int other_open = -1;

// The folder changes between the search and the deletion: what DOS would
// refuse is decided from the file as it is at the deletion, and only the
// file the search found is deleted: another file, a FIFO or a link in its
// place is refused, and what a link leads to is left alone.
TEST_F(DosSearch, ChangesBetweenTheSearchAndTheDeletion) {
    struct Case {
        const char* what;
        void (*change)(const std::string& path);
        int expected;
        const char* left; // what the name is afterwards ("" gone)
    } cases[] = {
        {"replaced by a read-only file",
         [](const std::string& p) {
             write_file(p + ".new", "read-only", 0444);
             ASSERT_EQ(rename((p + ".new").c_str(), p.c_str()), 0);
         },
         DOS_ACCESS_DENIED, "read-only"},
        {"replaced by another file",
         [](const std::string& p) {
             write_file(p + ".new", "other");
             ASSERT_EQ(rename((p + ".new").c_str(), p.c_str()), 0);
         },
         DOS_ACCESS_DENIED, "other"},
        {"replaced by a FIFO",
         [](const std::string& p) {
             ASSERT_EQ(unlink(p.c_str()), 0);
             ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
         },
         DOS_ACCESS_DENIED, "<fifo>"},
        {"replaced by a link to a file of the drive",
         [](const std::string& p) {
             ASSERT_EQ(unlink(p.c_str()), 0);
             ASSERT_EQ(symlink("SUB/KEEP.TXT", p.c_str()), 0);
         },
         DOS_ACCESS_DENIED, "<link>"},
        {"made read-only by its mode",
         [](const std::string& p) { ASSERT_EQ(chmod(p.c_str(), 0444), 0); }, DOS_ACCESS_DENIED,
         "message"},
        {"written to", [](const std::string& p) { write_file(p, "written"); }, DOS_OK, ""},
        {"removed", [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()), 0); },
         DOS_FILE_NOT_FOUND, ""},
        {"turned into a folder",
         [](const std::string& p) {
             ASSERT_EQ(unlink(p.c_str()), 0);
             ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
         },
         DOS_ACCESS_DENIED, "<folder>"},
        {"replaced by a link to a folder",
         [](const std::string& p) {
             ASSERT_EQ(unlink(p.c_str()), 0);
             ASSERT_EQ(symlink("SUB", p.c_str()), 0);
         },
         DOS_ACCESS_DENIED, "<link>"},
        {"locked by another open file",
         [](const std::string& p) {
             other_open = open(p.c_str(), O_RDWR);
             struct flock lock = {};
             lock.l_type = F_WRLCK;
             ASSERT_EQ(fcntl(other_open, F_OFD_SETLK, &lock), 0);
         },
         DOS_SHARING_VIOLATION, "message"},
        {"removed, made again in another case",
         [](const std::string& p) {
             ASSERT_EQ(unlink(p.c_str()), 0);
             std::string lower = p.substr(0, p.size() - 12) + "em000001.zol";
             write_file(lower, "again");
         },
         DOS_OK, ""},
    };
    make_dir("SUB");
    make_file("SUB/KEEP.TXT", "kept");
    for (const Case& c : cases) {
        make_file("EM000001.ZOL", "message");
        FindBlock block;
        ASSERT_EQ(dos_find_first("EM??????.ZOL", ATTR, &block), DOS_OK) << c.what;
        c.change(host("EM000001.ZOL"));
        EXPECT_EQ(dos_delete_entry(&block), c.expected) << c.what;
        if (other_open >= 0) close(other_open);
        other_open = -1;
        struct stat st;
        std::string left = lstat(host("EM000001.ZOL").c_str(), &st) != 0 ? ""
                           : S_ISDIR(st.st_mode)                         ? "<folder>"
                           : S_ISLNK(st.st_mode)                         ? "<link>"
                           : S_ISFIFO(st.st_mode)                        ? "<fifo>"
                                                  : host_contents("EM000001.ZOL");
        EXPECT_EQ(left, c.left) << c.what;
        std::string p = host("EM000001.ZOL");
        if (left == "<folder>")
            rmdir(p.c_str());
        else if (!left.empty())
            unlink(p.c_str());
        EXPECT_EQ(files(dir), std::vector<std::string>{"SUB"}) << c.what;
        EXPECT_EQ(host_contents("SUB/KEEP.TXT"), "kept") << c.what;
    }
}
