// DOS attributes of host files: from user.DOSATTRIB on real files, from a
// FAT volume through the host table (no vfat to mount here), from the
// mode bits; the archive bit a write sets; the metadata a replacement
// keeps; the locks other processes see.
#include <sys/ioctl.h>
#include <linux/msdos_fs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <csignal>
#include <functional>
#include <map>
#include "platform/dos/attributes.h"
#include "platform/host/host.h"
#include "platform/dos/internal.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

// Samba's own records (dosattrib_values.txt): put, and put then +r.
const char V5_ARCHIVE[] =
    "\x00\x00\x05\x00\x05\x00\x00\x00\x11\x00\x00\x00\x20\x00\x00\x00"
    "\x65\xde\xaf\x67\x6e\x93\xdd\x01";
const char V5_NONE[] =
    "\x00\x00\x05\x00\x05\x00\x00\x00\x11\x00\x00\x00\x00\x00\x00\x00"
    "\x83\x9f\xb0\x67\x6e\x93\xdd\x01";

std::string record(uint32_t attrib) {
    std::string r(V5_NONE, 24);
    r[12] = char(attrib);
    return r;
}

// A FAT volume as the host table shows it: no extended attributes, and
// the attribute requests answered from fat_attr by inode.
std::map<ino_t, uint32_t> fat_attr;
long fat_sets;

ino_t inode_of(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

ssize_t no_xattr_at(int, const char*, const char*, void*, size_t) {
    errno = EOPNOTSUPP;
    return -1;
}
ssize_t no_xattr(int, const char*, void*, size_t) {
    errno = EOPNOTSUPP;
    return -1;
}
ssize_t no_list(int, char*, size_t) {
    errno = EOPNOTSUPP;
    return -1;
}
int fat_ioctl(int fd, unsigned long request, void* arg) {
    auto it = fat_attr.find(inode_of(fd));
    if (it == fat_attr.end()) {
        errno = ENOTTY;
        return -1;
    }
    if (request == FAT_IOCTL_GET_ATTRIBUTES) {
        *static_cast<uint32_t*>(arg) = it->second;
        return 0;
    }
    if (request == FAT_IOCTL_SET_ATTRIBUTES) {
        it->second = *static_cast<uint32_t*>(arg);
        fat_sets++;
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

HostOps fat_table;

class DosFileAttr : public DosFixture {
  protected:
    void SetUp() override {
        DosFixture::SetUp();
        make_file("PROBE", "");
        if (setxattr(host("PROBE").c_str(), "user.probe", "x", 1, 0) != 0)
            GTEST_SKIP() << "no user extended attributes on " << dir;
        ::unlink(host("PROBE").c_str());
    }

    void set_record(const std::string& name, const std::string& value) {
        ASSERT_EQ(setxattr(host(name).c_str(), DOSATTRIB_NAME, value.data(), value.size(), 0), 0);
    }

    std::string get_record(const std::string& name) {
        char value[DOSATTRIB_MAX];
        ssize_t n = getxattr(host(name).c_str(), DOSATTRIB_NAME, value, sizeof value);
        return n < 0 ? "<none>" : std::string(value, size_t(n));
    }

    // The attributes of an entry both ways: by name and on an open file.
    uint8_t attributes(const std::string& name) {
        struct stat st;
        EXPECT_EQ(lstat(host(name).c_str(), &st), 0);
        DosAttrProbe probe;
        uint8_t by_name = dos_attributes_at(AT_FDCWD, host(name).c_str(), st, &probe);
        int fd = open(host(name).c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        uint8_t by_fd = dos_attributes_fd(fd, name.c_str(), st);
        close(fd);
        EXPECT_EQ(by_name, by_fd) << name;
        return by_name;
    }

    void use_fat() {
        fat_attr.clear();
        fat_sets = 0;
        fat_table = *::host;
        fat_table.getxattr = no_xattr_at;
        fat_table.fgetxattr = no_xattr;
        fat_table.flistxattr = no_list;
        fat_table.ioctl = fat_ioctl;
        ::host = &fat_table;
    }

    void fat_file(const std::string& name, uint32_t attr, mode_t mode = 0644) {
        make_file(name, "x", mode);
        struct stat st;
        ASSERT_EQ(stat(host(name).c_str(), &st), 0);
        fat_attr[st.st_ino] = attr;
    }
};

} // namespace

TEST_F(DosFileAttr, FromTheRecordTheModeOrTheName) {
    enum : uint8_t { R = 0x01, H = 0x02, S = 0x04, D = 0x10, A = 0x20 };
    struct Case {
        const char* name;
        mode_t mode;
        std::string value; // "" no record
        uint8_t expected;
    } cases[] = {
        {"PLAIN.TXT", 0644, "", A},
        {"RO.TXT", 0444, "", R | A},
        {".DOT", 0644, "", H | A},
        {"SAMBA.TXT", 0644, std::string(V5_ARCHIVE, 24), A},
        // map readonly = no: the bit alone, the mode still writable.
        {"SAMBARO.TXT", 0644, record(0x21), R | A},
        {"HIDDEN.TXT", 0644, record(0x22), H | A},
        {"SYSTEM.TXT", 0644, record(0x04), S},
        {"NOARCH.TXT", 0644, record(0x00), 0},
        // The owner's write bit missing is read-only whatever the record says.
        {"MODERO.TXT", 0444, record(0x20), R | A},
        // A record says what the name would: not hidden.
        {".SHOWN", 0644, record(0x20), A},
        {"TEXT.TXT", 0644, "0x23", R | H | A},
        // Undecodable: as if there were none.
        {"BROKEN.TXT", 0644, std::string("\0\0\x05\x00\x04\x00", 6), A},
    };
    for (const Case& c : cases) {
        make_file(c.name, "x", 0644);
        if (!c.value.empty()) set_record(c.name, c.value);
        ASSERT_EQ(chmod(host(c.name).c_str(), c.mode), 0);
        EXPECT_EQ(attributes(c.name), c.expected) << c.name;
    }
    make_dir("SUB");
    EXPECT_EQ(attributes("SUB"), D);
    set_record("SUB", record(0x12));
    EXPECT_EQ(attributes("SUB"), D | H);
}

TEST_F(DosFileAttr, FromFatThroughTheHostTable) {
    use_fat();
    fat_file("F.TXT", 0x27);
    fat_file("V.TXT", 0x00);
    // What vfat shows of a read-only file: no write bits, and the bit.
    fat_file("R.TXT", 0x21, 0444);
    make_file("OTHER.TXT", "x");
    EXPECT_EQ(attributes("F.TXT"), 0x27);
    EXPECT_EQ(attributes("V.TXT"), 0x00);
    EXPECT_EQ(attributes("R.TXT"), 0x21);
    // Not FAT either (the request unknown): the mode bits.
    EXPECT_EQ(attributes("OTHER.TXT"), 0x20);
    // A search asks the file system once what it lacks.
    DosAttrProbe probe;
    struct stat st;
    ASSERT_EQ(stat(host("OTHER.TXT").c_str(), &st), 0);
    dos_attributes_at(AT_FDCWD, host("OTHER.TXT").c_str(), st, &probe);
    EXPECT_TRUE(probe.no_xattr);
    EXPECT_TRUE(probe.no_fat);
    long opens = fault_calls(FAULT_OPEN);
    ASSERT_EQ(stat(host("F.TXT").c_str(), &st), 0);
    EXPECT_EQ(dos_attributes_at(AT_FDCWD, host("F.TXT").c_str(), st, &probe), 0x20);
    EXPECT_EQ(fault_calls(FAULT_OPEN), opens);
}

TEST_F(DosFileAttr, ArchiveBitOfAWrite) {
    struct Case {
        const char* what;
        std::string before; // "" no record
        bool created;
        bool folder_record;
        std::string after; // "<none>": still no record
    } cases[] = {
        {"record gains it, the rest kept", record(0x01), false, false, record(0x21)},
        {"record that has it untouched", std::string(V5_ARCHIVE, 24), false, false,
         std::string(V5_ARCHIVE, 24)},
        {"text form", "0x3", false, false, "0x23"},
        {"undecodable left alone", std::string("\0\0\x06\x00", 4), false, false,
         std::string("\0\0\x06\x00", 4)},
        {"old file without one: none", "", false, true, "<none>"},
        {"new file, folder without one: none", "", true, false, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_file("F.TXT", "x");
        if (!c.before.empty()) set_record("F.TXT", c.before);
        if (c.folder_record) set_record(".", record(0x10));
        int fd = open(host("F.TXT").c_str(), O_RDWR);
        dos_mark_archive(fd, c.created, AT_FDCWD, dir.c_str());
        close(fd);
        EXPECT_EQ(get_record("F.TXT"), c.after);
        ::unlink(host("F.TXT").c_str());
        removexattr(dir.c_str(), DOSATTRIB_NAME);
    }
    // A new file in a folder that carries one: a record as Samba makes it.
    set_record(".", record(0x10));
    make_file("NEW.TXT", "x");
    int fd = open(host("NEW.TXT").c_str(), O_RDWR);
    dos_mark_archive(fd, true, AT_FDCWD, dir.c_str());
    close(fd);
    std::string made = get_record("NEW.TXT");
    ASSERT_EQ(made.size(), 24u);
    EXPECT_EQ(made.substr(0, 16), std::string(V5_ARCHIVE, 16));
    // FAT: asked for, set.
    use_fat();
    fat_file("FAT.TXT", 0x04);
    fd = open(host("FAT.TXT").c_str(), O_RDWR);
    dos_mark_archive(fd, false, AT_FDCWD, dir.c_str());
    close(fd);
    EXPECT_EQ(fat_sets, 1);
    EXPECT_EQ(attributes("FAT.TXT"), 0x24);
}

TEST_F(DosFileAttr, ReplacementKeepsMetadata) {
    make_file("OLD.TXT", "old", 0640);
    set_record("OLD.TXT", record(0x04));
    ASSERT_EQ(setxattr(host("OLD.TXT").c_str(), "user.other", "kept", 4, 0), 0);
    // A POSIX ACL (version 2; owner rw-, user 1 r--, group r--, mask r--,
    // other ---), as setfacl -m u:1:r writes it.
    const uint8_t acl[] = {2,    0,    0,    0,    1,    0,    6,    0,    0xff, 0xff, 0xff,
                           0xff, 2,    0,    4,    0,    1,    0,    0,    0,    4,    0,
                           4,    0,    0xff, 0xff, 0xff, 0xff, 0x10, 0,    4,    0,    0xff,
                           0xff, 0xff, 0xff, 0x20, 0,    0,    0,    0xff, 0xff, 0xff, 0xff};
    bool acls =
        setxattr(host("OLD.TXT").c_str(), "system.posix_acl_access", acl, sizeof acl, 0) == 0;
    make_file("NEW.TXT", "new", 0600);
    struct stat st;
    ASSERT_EQ(stat(host("OLD.TXT").c_str(), &st), 0);
    int from = open(host("OLD.TXT").c_str(), O_RDONLY);
    int to = open(host("NEW.TXT").c_str(), O_RDWR);
    EXPECT_EQ(dos_copy_metadata(from, to, st, st.st_mode & 07777), DOS_OK);
    struct stat now;
    ASSERT_EQ(fstat(to, &now), 0);
    EXPECT_EQ(now.st_mode & 07777, st.st_mode & 07777);
    EXPECT_EQ(now.st_uid, st.st_uid);
    EXPECT_EQ(now.st_gid, st.st_gid);
    EXPECT_EQ(get_record("NEW.TXT"), record(0x24));
    char value[16];
    EXPECT_EQ(getxattr(host("NEW.TXT").c_str(), "user.other", value, sizeof value), 4);
    if (acls) {
        uint8_t got[64];
        ssize_t n = getxattr(host("NEW.TXT").c_str(), "system.posix_acl_access", got, sizeof got);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(got), size_t(n > 0 ? n : 0)),
                  std::string(reinterpret_cast<const char*>(acl), sizeof acl));
    }
    // Any failure but what the file system cannot hold fails the copy.
    struct Case {
        FaultOp op;
        int err;
        int expected;
    } cases[] = {
        {FAULT_FSETXATTR, EIO, DOS_ACCESS_DENIED},  {FAULT_FSETXATTR, EPERM, DOS_ACCESS_DENIED},
        {FAULT_FSETXATTR, EOPNOTSUPP, DOS_OK},      {FAULT_FGETXATTR, EIO, DOS_ACCESS_DENIED},
        {FAULT_FLISTXATTR, EIO, DOS_ACCESS_DENIED}, {FAULT_FLISTXATTR, ENOTSUP, DOS_OK},
        {FAULT_FCHMOD, EPERM, DOS_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        fault_set(c.op, 0, c.err, -1);
        EXPECT_EQ(dos_copy_metadata(from, to, st, st.st_mode & 07777), c.expected)
            << fault_op_name(c.op) << " " << c.err;
        fault_clear();
    }
    close(from);
    close(to);
    // FAT: its attributes, with the archive bit; no owners, no others.
    use_fat();
    fat_file("FOLD.TXT", 0x06);
    fat_file("FNEW.TXT", 0x20);
    from = open(host("FOLD.TXT").c_str(), O_RDONLY);
    to = open(host("FNEW.TXT").c_str(), O_RDWR);
    EXPECT_EQ(dos_copy_metadata(from, to, st, 0644), DOS_OK);
    close(from);
    close(to);
    EXPECT_EQ(attributes("FNEW.TXT"), 0x26);
}

TEST_F(DosFileAttr, LocksOtherProcessesSee) {
    make_file("F.DAT", "data");
    // A POSIX byte-range lock (what a file server takes for a client) and
    // an open file description lock of another open file both conflict,
    // though this process holds them.
    struct Case {
        const char* what;
        bool posix; // a POSIX lock, else an OFD lock
        short held; // F_UNLCK: none
        bool write; // the lock asked for
        int expected;
    } cases[] = {
        {"none, write", true, F_UNLCK, true, DOS_OK},
        {"read held, read", true, F_RDLCK, false, DOS_OK},
        {"read held, write", true, F_RDLCK, true, DOS_SHARING_VIOLATION},
        {"write held, read", true, F_WRLCK, false, DOS_SHARING_VIOLATION},
        {"ofd write held, write", false, F_WRLCK, true, DOS_SHARING_VIOLATION},
        {"ofd read held, read", false, F_RDLCK, false, DOS_OK},
    };
    for (const Case& c : cases) {
        int other = open(host("F.DAT").c_str(), O_RDWR);
        if (c.held != F_UNLCK) {
            struct flock lock = {};
            lock.l_type = c.held;
            lock.l_whence = SEEK_SET;
            lock.l_start = 1; // a byte range, not the whole file
            lock.l_len = c.posix ? 2 : 0;
            ASSERT_EQ(fcntl(other, c.posix ? F_SETLK : F_OFD_SETLK, &lock), 0) << c.what;
        }
        int fd = open(host("F.DAT").c_str(), c.write ? O_WRONLY : O_RDONLY);
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_EQ(dos_lock(fd, c.write, st), c.expected) << c.what;
        close(fd);
        close(other);
    }
    int fd = open(host("F.DAT").c_str(), O_RDWR);
    fault_set(FAULT_LOCK, 0, EAGAIN);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(dos_lock(fd, true, st), DOS_SHARING_VIOLATION);
    fault_set(FAULT_LOCK, 0, ENOLCK);
    EXPECT_EQ(dos_lock(fd, true, st), DOS_ACCESS_DENIED);
    close(fd);
}

// What the file operations make of the attributes and the locks.
TEST_F(DosFileAttr, OperationsObeyTheRecord) {
    make_file("RO.TXT", "keep", 0644);
    set_record("RO.TXT", record(0x21));
    uint16_t h;
    EXPECT_EQ(dos_delete("RO.TXT"), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_open("RO.TXT", DOS_WRITE, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_open("RO.TXT", DOS_READWRITE, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_create("RO.TXT", 0, DOS_WRITE, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_create_temp("RO.TXT", true, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_contents("RO.TXT"), "keep");
    EXPECT_EQ(host_contents("RO.TXT"), "keep");
    // Renamed as DOS renames a read-only file; the record goes with it.
    EXPECT_EQ(dos_rename("RO.TXT", "RO2.TXT"), DOS_OK);
    EXPECT_EQ(get_record("RO2.TXT"), record(0x21));

    // Searches: hidden and system files only when the attribute asks.
    make_file("H.TXT", "x");
    set_record("H.TXT", record(0x22));
    make_file("S.TXT", "x");
    set_record("S.TXT", record(0x04));
    make_file("P.TXT", "x");
    struct Case {
        uint8_t attr;
        const char* found;
    } cases[] = {{0x31, "P.TXT RO2.TXT "},
                 {0x33, "H.TXT P.TXT RO2.TXT "},
                 {0x35, "P.TXT RO2.TXT S.TXT "},
                 {0x37, "H.TXT P.TXT RO2.TXT S.TXT "}};
    for (const Case& c : cases) {
        std::string found;
        FindBlock block;
        for (int rc = dos_find_first("*.TXT", c.attr, &block); rc == DOS_OK;
             rc = dos_find_next(&block))
            found += std::string(block.name) + " ";
        EXPECT_EQ(found, c.found) << int(c.attr);
    }
    FindBlock block;
    ASSERT_EQ(dos_find_first("RO2.TXT", 0x31, &block), DOS_OK);
    EXPECT_EQ(block.attribute, 0x21);
    // Found by name all the same, and deleted.
    EXPECT_EQ(dos_contents("H.TXT"), "x");
    EXPECT_EQ(dos_delete("S.TXT"), DOS_OK);
    // One look-up of the attributes for each file found, none per name.
    make_dir("MANY");
    for (int i = 0; i < 20; i++) make_file("MANY/F" + std::to_string(i) + ".DAT", "x");
    fault_clear();
    int found = 0;
    for (int rc = dos_find_first("MANY\\F1*.DAT", 0x31, &block); rc == DOS_OK;
         rc = dos_find_next(&block))
        found++;
    EXPECT_EQ(found, 11);
    EXPECT_EQ(fault_calls(FAULT_GETXATTR), 11);
}

// The attributes a search read stand for the file it looked at while that
// is unchanged: a record changed before the deletion is read again, and
// the look at a link tells nothing of the file it leads to.
TEST_F(DosFileAttr, TheSearchsAttributesStandForTheFileLookedAt) {
    struct Case {
        const char* what;
        std::string at_search, at_delete; // the record
        int expected;
    } cases[] = {
        {"made read-only", record(0x20), record(0x21), DOS_ACCESS_DENIED},
        {"made writable", record(0x21), record(0x20), DOS_OK},
    };
    for (const Case& c : cases) {
        make_file("A.TXT", "a");
        set_record("A.TXT", c.at_search);
        FindBlock block;
        ASSERT_EQ(dos_find_first("*.TXT", 0x31, &block), DOS_OK) << c.what;
        set_record("A.TXT", c.at_delete);
        EXPECT_EQ(dos_delete_entry(&block), c.expected) << c.what;
        ::unlink(host("A.TXT").c_str());
    }
    make_file("F.TXT", "read-only by its record");
    set_record("F.TXT", record(0x21));
    ASSERT_EQ(symlink("F.TXT", host("L.TXT").c_str()), 0);
    FindBlock block;
    ASSERT_EQ(dos_find_first("L.TXT", 0x31, &block), DOS_OK);
    uint16_t h;
    EXPECT_EQ(dos_open("F.TXT", DOS_WRITE, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(host_contents("F.TXT"), "read-only by its record");
}

TEST_F(DosFileAttr, WritesSetTheArchiveBit) {
    make_file("OLD.TXT", "x");
    set_record("OLD.TXT", record(0x01 & 0));
    uint16_t h;
    // Opened for writing: nothing until the first write.
    ASSERT_EQ(dos_open("OLD.TXT", DOS_READWRITE, &h), DOS_OK);
    EXPECT_EQ(get_record("OLD.TXT"), record(0x00));
    unsigned done;
    ASSERT_EQ(dos_write(h, "y", 1, &done), DOS_OK);
    ASSERT_EQ(dos_close(h), DOS_OK);
    EXPECT_EQ(get_record("OLD.TXT"), record(0x20));
    set_record("OLD.TXT", record(0x04));
    ASSERT_EQ(dos_put("OLD.TXT", "new"), DOS_OK);
    EXPECT_EQ(get_record("OLD.TXT"), record(0x24));
    // New files: a record where the folder has one, none elsewhere.
    ASSERT_EQ(dos_put("BARE.TXT", "x"), DOS_OK);
    EXPECT_EQ(get_record("BARE.TXT"), "<none>");
    set_record(".", record(0x10));
    ASSERT_EQ(dos_put("NEW.TXT", "x"), DOS_OK);
    EXPECT_EQ(get_record("NEW.TXT").substr(0, 16), std::string(V5_ARCHIVE, 16));
    ASSERT_EQ(dos_create_temp("TEMP.TXT", false, &h), DOS_OK);
    ASSERT_EQ(dos_commit_temp(h), DOS_OK);
    EXPECT_EQ(get_record("TEMP.TXT").substr(0, 16), std::string(V5_ARCHIVE, 16));
}

TEST_F(DosFileAttr, ReplacementKeepsTheTargetsMetadataOrFails) {
    make_file("Y.DAT", "old", 0640);
    set_record("Y.DAT", record(0x04));
    ASSERT_EQ(setxattr(host("Y.DAT").c_str(), "user.kept", "1", 1, 0), 0);
    uint16_t h;
    unsigned done;
    ASSERT_EQ(dos_create_temp("Y.DAT", true, &h), DOS_OK);
    ASSERT_EQ(dos_write(h, "NEW", 3, &done), DOS_OK);
    ASSERT_EQ(dos_commit_temp(h), DOS_OK);
    EXPECT_EQ(host_contents("Y.DAT"), "NEW");
    EXPECT_EQ(get_record("Y.DAT"), record(0x24));
    struct stat st;
    ASSERT_EQ(stat(host("Y.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    char value[4];
    EXPECT_EQ(getxattr(host("Y.DAT").c_str(), "user.kept", value, sizeof value), 1);
    // A copy that fails: the target as it was, no temporary file left.
    size_t before = listing_size();
    ASSERT_EQ(dos_create_temp("Y.DAT", true, &h), DOS_OK);
    ASSERT_EQ(dos_write(h, "LOST", 4, &done), DOS_OK);
    fault_set(FAULT_FSETXATTR, 0, EIO, -1);
    EXPECT_EQ(dos_commit_temp(h), DOS_ACCESS_DENIED);
    fault_clear();
    EXPECT_EQ(host_contents("Y.DAT"), "NEW");
    EXPECT_EQ(listing_size(), before);
}

// A lock that another process holds, as smbd holds one for a client (a
// POSIX lock of this process would go with any of its closes); the holder
// ends with kill.
static pid_t hold_lock(const std::string& path, short type) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(path.c_str(), O_RDWR);
        struct flock lock = {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_len = 4; // a byte range
        char ok = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        for (;;) pause();
    }
    close(ready[1]);
    char ok = 'n';
    (void)!read(ready[0], &ok, 1);
    close(ready[0]);
    if (ok != 'y') {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

static void release_lock(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST_F(DosFileAttr, LockedFilesStayAsTheyAre) {
    make_file("M.ZOL", "message");
    pid_t holder = hold_lock(host("M.ZOL"), F_WRLCK);
    ASSERT_GT(holder, 0);
    uint16_t h;
    EXPECT_EQ(dos_delete("M.ZOL"), DOS_SHARING_VIOLATION);
    EXPECT_EQ(dos_open("M.ZOL", DOS_READ, &h), DOS_SHARING_VIOLATION);
    EXPECT_EQ(dos_open("M.ZOL", DOS_READWRITE, &h), DOS_SHARING_VIOLATION);
    EXPECT_EQ(dos_create("M.ZOL", 0, DOS_WRITE, &h), DOS_SHARING_VIOLATION);
    EXPECT_EQ(dos_create_temp("M.ZOL", true, &h), DOS_SHARING_VIOLATION);
    EXPECT_EQ(host_contents("M.ZOL"), "message");
    EXPECT_EQ(listing_size(), 1u);
    release_lock(holder);
    // A read lock lets others read, not change.
    holder = hold_lock(host("M.ZOL"), F_RDLCK);
    ASSERT_GT(holder, 0);
    EXPECT_EQ(dos_contents("M.ZOL"), "message");
    EXPECT_EQ(dos_delete("M.ZOL"), DOS_SHARING_VIOLATION);
    release_lock(holder);
    // The layer's own handles share the file (deny-none); their locks keep
    // other writers out until the last change is done.
    uint16_t a, b;
    ASSERT_EQ(dos_open("M.ZOL", DOS_READ, &a), DOS_OK);
    ASSERT_EQ(dos_create_temp("M.ZOL", true, &b), DOS_OK);
    pid_t intruder = hold_lock(host("M.ZOL"), F_WRLCK);
    EXPECT_LT(intruder, 0);
    if (intruder > 0) release_lock(intruder);
    ASSERT_EQ(dos_commit_temp(b), DOS_OK);
    ASSERT_EQ(dos_close(a), DOS_OK);
    // Another process's lock is no lock of theirs: with a reader
    // elsewhere, the file is read here, not replaced.
    ASSERT_EQ(dos_open("M.ZOL", DOS_READ, &a), DOS_OK);
    holder = hold_lock(host("M.ZOL"), F_RDLCK);
    ASSERT_GT(holder, 0);
    EXPECT_EQ(dos_open("M.ZOL", DOS_READ, &b), DOS_OK);
    EXPECT_EQ(dos_close(b), DOS_OK);
    EXPECT_EQ(dos_create_temp("M.ZOL", true, &b), DOS_SHARING_VIOLATION);
    EXPECT_EQ(dos_delete("M.ZOL"), DOS_SHARING_VIOLATION);
    release_lock(holder);
    ASSERT_EQ(dos_close(a), DOS_OK);
    EXPECT_EQ(dos_delete("M.ZOL"), DOS_OK);
}

// Root working in another user's folder with that user's ids: a file of
// root's there, replaced, keeps root as its owner and its security.*
// attribute (Samba's Windows ACL), both set with root's rights regained
// for the one call on the new file's handle.  A file's capabilities never
// pass to new contents (as a write of the file itself drops them).
TEST_F(DosFileAttr, ReplacementAsFolderOwnerKeepsRootsOwnerAndSecurity) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    const uid_t user = 65534; // nobody
    make_dir("USER");
    ASSERT_EQ(chown(host("USER").c_str(), user, user), 0);
    make_file("USER/Y.DAT", "old", 0666);
    ASSERT_EQ(setxattr(host("USER/Y.DAT").c_str(), "security.NTACL", "acl", 3, 0), 0);
    make_file("USER/P.EXE", "old", 0755);
    ASSERT_EQ(chown(host("USER/P.EXE").c_str(), user, user), 0);
    // Revision 2, effective, CAP_NET_RAW permitted.
    const uint8_t caps[20] = {0x01, 0, 0, 0x02, 0, 0x20};
    ASSERT_EQ(setxattr(host("USER/P.EXE").c_str(), "security.capability", caps, sizeof caps, 0), 0);
    ASSERT_EQ(dos_begin_folder("C:\\USER\\"), DOS_OK);
    ASSERT_EQ(geteuid(), user);
    uint16_t h;
    unsigned done;
    ASSERT_EQ(dos_create_temp("C:\\USER\\P.EXE", false, &h), DOS_OK);
    ASSERT_EQ(dos_write(h, "new", 3, &done), DOS_OK);
    EXPECT_EQ(dos_commit_temp(h), DOS_OK);
    ASSERT_EQ(dos_create_temp("C:\\USER\\Y.DAT", false, &h), DOS_OK);
    ASSERT_EQ(dos_write(h, "new", 3, &done), DOS_OK);
    EXPECT_EQ(dos_commit_temp(h), DOS_OK);
    EXPECT_EQ(geteuid(), user);
    dos_end_folder();
    EXPECT_EQ(host_contents("USER/Y.DAT"), "new");
    struct stat st;
    ASSERT_EQ(stat(host("USER/Y.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    char value[8];
    EXPECT_EQ(getxattr(host("USER/Y.DAT").c_str(), "security.NTACL", value, sizeof value), 3);
    EXPECT_EQ(host_contents("USER/P.EXE"), "new");
    EXPECT_LT(getxattr(host("USER/P.EXE").c_str(), "security.capability", nullptr, 0), 0);
    // Root's rights that the host would not give back end the process
    // there, before anything more is done with them.
    EXPECT_DEATH(
        {
            if (dos_begin_folder("C:\\USER\\") != DOS_OK ||
                dos_create_temp("C:\\USER\\Y.DAT", false, &h) != DOS_OK)
                _exit(0);
            fault_set(FAULT_SETRESUID, 1, EPERM);
            (void)dos_commit_temp(h);
            _exit(0);
        },
        "");
}

// Each refusal tells its reason apart, though the DOS codes are few.
TEST_F(DosFileAttr, FailuresNameTheirReason) {
    make_file("MODE.TXT", "x", 0444);
    make_file("ATTR.TXT", "x");
    set_record("ATTR.TXT", record(0x21));
    make_file("LOCKED.TXT", "x");
    make_file("PLAIN.TXT", "x");
    make_dir("DIR");
    ASSERT_EQ(mkfifo(host("FIFO").c_str(), 0644), 0);
    ASSERT_EQ(symlink("PLAIN.TXT", host("LINK.TXT").c_str()), 0);
    int other = ::open(host("LOCKED.TXT").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0);

    uint16_t h;
    struct Case {
        const char* what;
        std::function<DosError()> call;
        const char* reason;
    } cases[] = {
        {"mode bits", [] { return dos_delete("MODE.TXT"); }, "read-only (mode bits)"},
        {"attribute", [] { return dos_delete("ATTR.TXT"); }, "read-only (DOS attribute)"},
        {"lock", [] { return dos_delete("LOCKED.TXT"); }, "locked by another process"},
        {"folder", [&] { return dos_open("DIR", DOS_WRITE, &h); }, "not an ordinary file"},
        {"fifo", [] { return dos_delete("FIFO"); }, "not an ordinary file"},
        {"link", [&] { return dos_open("LINK.TXT", DOS_WRITE, &h); }, "a symbolic link"},
        {"temp over a link", [&] { return dos_create_temp("LINK.TXT", false, &h); },
         "a symbolic link"},
        {"outside", [&] { return dos_open("..\\..\\X.TXT", DOS_READ, &h); },
         "outside the drive map"},
        {"missing folder", [&] { return dos_open("NONE\\X.TXT", DOS_READ, &h); },
         "No such file or directory"},
        {"not a folder", [&] { return dos_open("PLAIN.TXT\\X.TXT", DOS_READ, &h); },
         "Not a directory"},
    };
    for (const Case& c : cases) {
        DosError rc = c.call();
        EXPECT_NE(rc, DOS_OK) << c.what;
        EXPECT_STREQ(dos_failure_text(rc), c.reason) << c.what;
    }
    // The host's own reason, and none that belongs to another code.
    fault_set(FAULT_UNLINK, 0, EROFS);
    DosError rc = dos_delete("PLAIN.TXT");
    EXPECT_STREQ(dos_failure_text(rc), strerror(EROFS));
    fault_clear();
    EXPECT_STREQ(dos_failure_text(DOS_SHARING_VIOLATION), "locked by another process");
    EXPECT_STREQ(dos_failure_text(DOS_FILE_NOT_FOUND), strerror(ENOENT));
    ::close(other);
    EXPECT_EQ(host_contents("MODE.TXT"), "x");
    EXPECT_EQ(host_contents("ATTR.TXT"), "x");
    EXPECT_EQ(host_contents("LOCKED.TXT"), "x");
}

// Messages name a file or folder by its host path, also where it or the
// folders above it are missing.
TEST_F(DosFileAttr, EntryHostPathOfPresentAndMissingEntries) {
    make_dir("ZOL");
    make_file("ZOL/Mixed.txt", "x");
    struct Case {
        const char* dos;
        std::string host;
    } cases[] = {
        {"C:\\ZOL\\MIXED.TXT", host("ZOL/Mixed.txt")},
        {"ZOL\\NEW.TXT", host("ZOL/NEW.TXT")},
        {"C:\\ZOL\\BERT\\", host("ZOL/BERT")},
        {"C:\\NO\\SUCH\\X.TXT", host("NO/SUCH/X.TXT")},
        {"C:\\", dir},
        {".", dir},
    };
    for (const Case& c : cases) {
        char path[4096];
        ASSERT_EQ(dos_entry_host_path(c.dos, path, sizeof path), DOS_OK) << c.dos;
        EXPECT_EQ(std::string(path), c.host) << c.dos;
    }
    // A printer names where its output goes: DOSDEVICE_LPTn's file, or the
    // spooler.
    set_env("DOSDEVICE_LPT2", "/srv/printer.txt");
    ASSERT_TRUE(dos_init());
    for (auto [dos, target] : {std::pair{"LPT2", "/srv/printer.txt"},
                               {"C:\\ZOL\\LPT2.TXT", "/srv/printer.txt"},
                               {"lpt2:", "/srv/printer.txt"},
                               {"PRN", "lp"},
                               {"C:LPT3", "lp"}}) {
        char path[4096];
        ASSERT_EQ(dos_entry_host_path(dos, path, sizeof path), DOS_OK) << dos;
        EXPECT_EQ(std::string(path), target) << dos;
    }
    char small[4];
    EXPECT_NE(dos_entry_host_path("C:\\ZOL", small, sizeof small), DOS_OK);
    EXPECT_NE(dos_entry_host_path("Q:\\X", small, sizeof small), DOS_OK);
}
