// Image drives: FAT12 and FAT16 disk images (and a loop device) as
// read-only drives, made in the test with mkfs.fat and mtools; damaged
// images; the disk change.
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <random>
#include <vector>
#include "tests/platform/dos/dos_fixture.h"

namespace {

bool have_tool(const char* name) {
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The packed DOS time and date of a local time.
uint16_t dos_time(int hour, int minute, int second) {
    return uint16_t(hour << 11 | minute << 5 | second / 2);
}
uint16_t dos_date(int year, int month, int day) {
    return uint16_t((year - 1980) << 9 | month << 5 | day);
}

uint16_t le16(const std::string& b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
void put16(std::string* b, size_t at, unsigned v) {
    (*b)[at] = char(v & 0xFF);
    (*b)[at + 1] = char(v >> 8 & 0xFF);
}
void put32(std::string* b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// Where things are on an image, read from its boot sector here (not by
// the reader under test).
struct Layout {
    size_t fat, root, data, cluster_bytes;
    unsigned root_entries, cluster_count;
};

Layout layout_of(const std::string& b) {
    unsigned bps = le16(b, 11), spc = uint8_t(b[13]), reserved = le16(b, 14), fats = uint8_t(b[16]);
    unsigned root_entries = le16(b, 17), total = le16(b, 19), per_fat = le16(b, 22);
    Layout l;
    l.fat = size_t(reserved) * bps;
    l.root = l.fat + size_t(fats) * per_fat * bps;
    l.data = l.root + size_t(root_entries) * 32;
    l.cluster_bytes = size_t(spc) * bps;
    l.root_entries = root_entries;
    l.cluster_count = unsigned((total - l.data / bps) / spc);
    return l;
}

// The offset of a root directory entry by its 11-byte stored name.
size_t root_entry(const std::string& b, const char* stored) {
    Layout l = layout_of(b);
    for (size_t i = 0; i < l.root_entries; i++)
        if (b.compare(l.root + i * 32, 11, stored) == 0) return l.root + i * 32;
    ADD_FAILURE() << "no root entry " << stored;
    return 0;
}

// Sets a FAT12 entry in the first FAT.
void set_fat12(std::string* b, unsigned cluster, unsigned value) {
    size_t at = layout_of(*b).fat + cluster + cluster / 2;
    unsigned pair = le16(*b, at);
    pair = cluster & 1 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
    put16(b, at, pair);
}

std::string patterned(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, 0);
    for (char& c : out) c = char(random());
    return out;
}

class ImageDrive : public DosFixture {
  protected:
    void SetUp() override {
        DosFixture::SetUp();
        if (!have_tool("mkfs.fat") || !have_tool("mcopy"))
            GTEST_SKIP() << "needs mkfs.fat (dosfstools) and mcopy (mtools)";
        setenv("MTOOLS_SKIP_CHECK", "1", 1);
        setenv("TZ", "UTC", 1);
        tzset();
    }

    void TearDown() override {
        unsetenv("DOSDRIVE_A");
        unsetenv("DOSDRIVE_B");
        DosFixture::TearDown();
    }

    void run(const std::string& command) {
        ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
    }

    // A fresh image of kib KiB: FAT12 unless bits is 16.
    // A fresh image of kib KiB, FAT12 unless options say otherwise.
    std::string make_image(const std::string& name, int kib = 1440,
                           const std::string& options = "-F 12") {
        std::string path = host(name);
        ::unlink(path.c_str());
        run("mkfs.fat -C " + options + " -n ZOLTEST " + path + " " + std::to_string(kib));
        return path;
    }

    // Copies contents onto the image as the DOS path target (with '/'),
    // dated 14 June 1991 12:30:44 plus minutes.
    void put(const std::string& image, const std::string& target, const std::string& contents,
             int minutes = 0, const std::string& attributes = "") {
        std::string source = host("source.tmp");
        write_file(source, contents);
        time_t when = local_time(1991, 6, 14, 12, 30 + minutes, 44);
        struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
        run("mcopy -m -o -i " + image + " " + source + " '::" + target + "'");
        if (!attributes.empty())
            run("mattrib -i " + image + " " + attributes + " '::" + target + "'");
        ::unlink(source.c_str());
    }

    void mkdir_on(const std::string& image, const std::string& path) {
        run("mmd -i " + image + " '::" + path + "'");
    }

    int use(const std::string& value, std::string* message = nullptr) {
        setenv("DOSDRIVE_A", value.c_str(), 1);
        fflush(stderr);
        int saved = dup(2);
        std::string path = host("stderr.tmp");
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        int rc = dos_init() ? 0 : -1;
        dup2(saved, 2);
        ::close(saved);
        ::close(fd);
        if (message) *message = read_file(path);
        ::unlink(path.c_str());
        return rc;
    }

    // The names a search finds, in its order.
    std::vector<std::string> search(const char* pattern, uint8_t attr = 0x31) {
        std::vector<std::string> names;
        FindBlock block;
        for (int rc = dos_find_first(pattern, attr, &block); rc == DOS_OK;
             rc = dos_find_next(&block))
            names.push_back(block.name);
        return names;
    }

    // Reads a file in chunks until the end or an error: the bytes and the
    // last result.
    std::string read_all(const char* path, int* last, unsigned chunk = 512) {
        uint16_t h;
        *last = dos_open(path, DOS_READ, &h);
        if (*last != DOS_OK) return "<unopened>";
        std::string out;
        std::vector<char> buffer(chunk);
        unsigned got;
        while ((*last = dos_read(h, buffer.data(), chunk, &got)) == DOS_OK && got > 0)
            out.append(buffer.data(), got);
        EXPECT_EQ(dos_close(h), DOS_OK);
        return out;
    }
};

using Strings = std::vector<std::string>;

TEST_F(ImageDrive, NamesAttributesDatesAndOrderAsOnTheDisk) {
    std::string image = make_image("disk.img");
    put(image, "ZETA.TXT", "zeta", 0);
    put(image, "ALPHA.DAT", "alpha!", 1);
    put(image, "Long file name.txt", "long", 2);
    put(image, "HIDDEN.TXT", "h", 3, "+h");
    put(image, "SYSTEM.SYS", "s", 4, "+s");
    put(image, "READONLY.TXT", "r", 5, "+r");
    put(image, "NOEXT", "n", 6);
    mkdir_on(image, "SUB");
    put(image, "ZETA.TXT", "zeta", 0); // replaced in place: its slot stays first
    ASSERT_EQ(use(image), 0);

    EXPECT_EQ(search("A:\\*.*"),
              (Strings{"ZETA.TXT", "ALPHA.DAT", "LONGFI~1.TXT", "READONLY.TXT", "NOEXT", "SUB"}));
    EXPECT_EQ(search("A:\\*.*", 0x37),
              (Strings{"ZETA.TXT", "ALPHA.DAT", "LONGFI~1.TXT", "HIDDEN.TXT", "SYSTEM.SYS",
                       "READONLY.TXT", "NOEXT", "SUB"}));
    EXPECT_EQ(search("A:\\*.TXT", 0x21), (Strings{"ZETA.TXT", "LONGFI~1.TXT", "READONLY.TXT"}));
    EXPECT_EQ(search("A:\\HIDDEN.TXT"), Strings{});
    EXPECT_EQ(search("A:\\*."), (Strings{"NOEXT", "SUB"}));
    EXPECT_EQ(search("A:\\????.*"), (Strings{"ZETA.TXT", "SUB"}));

    struct Case {
        const char* path;
        uint8_t attr;
        int minutes;
        uint32_t size;
    } cases[] = {
        {"A:\\ALPHA.DAT", 0x20, 1, 6},    {"a:\\alpha.dat", 0x20, 1, 6},
        {"A:\\READONLY.TXT", 0x21, 5, 1}, {"A:\\HIDDEN.TXT", 0x22, 3, 1},
        {"A:\\NOEXT", 0x20, 6, 1},        {"A:\\LONGFI~1.TXT", 0x20, 2, 4},
    };
    for (const Case& c : cases) {
        FindBlock block;
        ASSERT_EQ(dos_find_first(c.path, 0x37, &block), DOS_OK) << c.path;
        EXPECT_EQ(block.attribute, c.attr) << c.path;
        EXPECT_EQ(block.size, c.size) << c.path;
        EXPECT_EQ(block.time, dos_time(12, 30 + c.minutes, 44)) << c.path;
        EXPECT_EQ(block.date, dos_date(1991, 6, 14)) << c.path;
        uint16_t h, time, date;
        ASSERT_EQ(dos_open(c.path, DOS_READ, &h), DOS_OK) << c.path;
        EXPECT_EQ(dos_get_file_time(h, &time, &date), DOS_OK);
        EXPECT_EQ(time, block.time);
        EXPECT_EQ(date, block.date);
        EXPECT_EQ(dos_close(h), DOS_OK);
    }
    FindBlock block;
    ASSERT_EQ(dos_find_first("A:\\SUB", 0x31, &block), DOS_OK);
    EXPECT_EQ(block.attribute, DOS_ATTR_DIRECTORY);
    EXPECT_EQ(dos_find_first("A:\\SUB", 0x21, &block), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_contents("A:\\ZETA.TXT"), "zeta");
    EXPECT_EQ(dos_contents("A:\\HIDDEN.TXT"), "h"); // opened by name, as on DOS
    uint16_t h;
    EXPECT_EQ(dos_open("A:\\Long file name.txt", DOS_READ, &h), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_open("A:\\ZOLTEST", DOS_READ, &h), DOS_FILE_NOT_FOUND); // the label
}

// Entries as DOS reads them: a deleted one is passed over, a first byte
// 0x05 stands for 0xE5, a first byte 0 ends the directory, an entry with
// a name DOS never writes stays out of sight.
TEST_F(ImageDrive, EntriesAsDosReadsThem) {
    std::string image = make_image("disk.img");
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT"})
        put(image, name, name);
    std::string bytes = read_file(image);
    bytes[root_entry(bytes, "A       TXT")] = char(0xE5);
    bytes[root_entry(bytes, "B       TXT")] = 0x05;
    bytes[root_entry(bytes, "C       TXT")] = 'c';
    bytes[root_entry(bytes, "E       TXT")] = 0;
    write_file(image, bytes);
    ASSERT_EQ(use(image), 0);
    EXPECT_EQ(search("A:\\*.*", 0x3F), (Strings{"\xE5.TXT", "D.TXT"}));
    EXPECT_EQ(dos_contents("A:\\\xE5.TXT"), "B.TXT");
    uint16_t h;
    for (const char* gone : {"A:\\A.TXT", "A:\\C.TXT", "A:\\E.TXT", "A:\\F.TXT"})
        EXPECT_EQ(dos_open(gone, DOS_READ, &h), DOS_FILE_NOT_FOUND) << gone;
}

TEST_F(ImageDrive, SubdirectoriesAndPaths) {
    std::string image = make_image("disk.img");
    mkdir_on(image, "SUB");
    mkdir_on(image, "SUB/DEEP");
    // More entries than one cluster of the folder holds.
    for (int i = 0; i < 40; i++)
        put(image, "SUB/F" + std::to_string(i) + ".TXT", std::to_string(i));
    put(image, "SUB/DEEP/IN.TXT", "deep");
    ASSERT_EQ(use(image), 0);
    EXPECT_EQ(dos_contents("A:\\SUB\\DEEP\\IN.TXT"), "deep");
    EXPECT_EQ(dos_contents("A:/sub/deep/../deep/./in.txt"), "deep");
    EXPECT_EQ(dos_contents("A:\\SUB\\F39.TXT"), "39");
    Strings all = search("A:\\SUB\\*.*");
    ASSERT_EQ(all.size(), 41u);
    EXPECT_EQ(all[0], "DEEP"); // no "." or ".."
    EXPECT_EQ(all[40], "F39.TXT");
    EXPECT_EQ(search("A:\\SUB\\DEEP\\*.*"), Strings{"IN.TXT"});
    FindBlock block;
    uint16_t h;
    EXPECT_EQ(dos_find_first("A:\\NONE\\*.*", 0x31, &block), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_find_first("A:\\SUB\\F0.TXT\\*.*", 0x31, &block), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_open("A:\\..\\SUB\\F0.TXT", DOS_READ, &h), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_open("A:\\SUB", DOS_READ, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_open("A:\\SUB\\..", DOS_READ, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_open("A:\\SUB\\NONE.TXT", DOS_READ, &h), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_open("A:\\SUB\\", DOS_READ, &h), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_open("A:\\SUB\\NUL", DOS_READ, &h), DOS_OK); // devices in every folder
    EXPECT_EQ(dos_close(h), DOS_OK);
}

// A file of several hundred clusters, whose chain passes FAT12 entries that
// straddle two sectors of the FAT (entry 341 lies in bytes 511 and 512),
// read in chunks of every size, also after seeks; the same in text mode.
TEST_F(ImageDrive, ManyClustersAcrossFatSectorsAndSeeks) {
    std::string image = make_image("disk.img");
    std::string big = patterned(400 * 512 + 77, 1);
    put(image, "BIG.DAT", big);
    ASSERT_EQ(le16(read_file(image), root_entry(read_file(image), "BIG     DAT") + 26), 2u);
    put(image, "TEXT.TXT", std::string(510, 'a') + "\r\n" + "line\r\nend\x1a" + "after");
    ASSERT_EQ(use(image), 0);
    for (unsigned chunk : {1u, 7u, 512u, 16384u, 300000u}) {
        int last;
        EXPECT_EQ(read_all("A:\\BIG.DAT", &last, chunk), big) << chunk;
        EXPECT_EQ(last, DOS_OK);
    }
    uint16_t h;
    ASSERT_EQ(dos_open("A:\\BIG.DAT", DOS_READ, &h), DOS_OK);
    uint32_t position;
    char buffer[1100];
    unsigned got;
    for (int32_t at : {511, 1023, 341 * 512 - 3, int32_t(big.size()) - 5}) {
        ASSERT_EQ(dos_seek(h, at, DOS_SEEK_SET, &position), DOS_OK);
        ASSERT_EQ(dos_read(h, buffer, sizeof buffer, &got), DOS_OK);
        EXPECT_EQ(std::string(buffer, got), big.substr(size_t(at), sizeof buffer)) << at;
    }
    EXPECT_EQ(dos_seek(h, -10, DOS_SEEK_END, &position), DOS_OK);
    EXPECT_EQ(position, big.size() - 10);
    EXPECT_EQ(dos_seek(h, 5, DOS_SEEK_END, &position), DOS_OK);
    EXPECT_EQ(dos_read(h, buffer, 10, &got), DOS_OK);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(dos_seek(h, -1, DOS_SEEK_SET, &position), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_close(h), DOS_OK);
    EXPECT_EQ(dos_contents("A:\\TEXT.TXT", DOS_READ | DOS_TEXT),
              std::string(510, 'a') + "\nline\nend");
}

// Other geometries: a 360 KB floppy, larger sectors, clusters of several
// sectors (a read crossing their sectors and clusters), FAT16.
TEST_F(ImageDrive, Geometries) {
    struct Case {
        const char* options;
        int kib;
        const char* type;
        unsigned sector_bytes, per_cluster;
    } cases[] = {
        {"-F 12", 360, "FAT12   ", 512, 2},
        {"-F 12 -S 4096 -r 256", 1440, "FAT12   ", 4096, 1},
        {"-F 12 -S 2048 -s 4", 4096, "FAT12   ", 2048, 4},
        {"-F 16 -s 4", 16 * 1024, "FAT16   ", 512, 4},
        {"-F 16 -s 8", 32 * 1024, "FAT16   ", 512, 8},
    };
    std::string big = patterned(70000, 2);
    for (const Case& c : cases) {
        std::string image = make_image("disk.img", c.kib, c.options);
        std::string head = read_file(image).substr(0, 64);
        ASSERT_EQ(head.substr(54, 8), c.type) << c.options;
        ASSERT_EQ(le16(head, 11), c.sector_bytes) << c.options;
        ASSERT_EQ(uint8_t(head[13]), c.per_cluster) << c.options;
        mkdir_on(image, "DIR");
        put(image, "DIR/BIG.DAT", big, 3);
        ASSERT_EQ(use(image), 0) << c.options;
        int last;
        EXPECT_TRUE(read_all("A:\\DIR\\BIG.DAT", &last, 3000) == big) << c.options;
        EXPECT_EQ(last, DOS_OK) << c.options;
        FindBlock block;
        ASSERT_EQ(dos_find_first("A:\\DIR\\*.DAT", 0x31, &block), DOS_OK) << c.options;
        EXPECT_EQ(block.time, dos_time(12, 33, 44)) << c.options;
        EXPECT_EQ(block.size, 70000u) << c.options;
    }
}

// Nothing on an image drive changes: every changing call is refused as on
// a write-protected disk, after the path was looked at.
TEST_F(ImageDrive, ChangesAreRefusedAsOnAWriteProtectedDisk) {
    std::string image = make_image("disk.img");
    put(image, "F.TXT", "f");
    std::string before = read_file(image);
    ASSERT_EQ(use(image), 0);
    uint16_t h, c;
    unsigned done;
    struct Case {
        const char* what;
        int rc;
        int expected;
    } cases[] = {
        {"create new", dos_create("A:\\NEW.TXT", 0, DOS_WRITE, &h), DOS_ACCESS_DENIED},
        {"create existing", dos_create("A:\\F.TXT", 0, DOS_WRITE, &h), DOS_ACCESS_DENIED},
        {"create, no folder", dos_create("A:\\NO\\NEW.TXT", 0, DOS_WRITE, &h), DOS_PATH_NOT_FOUND},
        {"open for writing", dos_open("A:\\F.TXT", DOS_WRITE, &h), DOS_ACCESS_DENIED},
        {"open read-write", dos_open("A:\\F.TXT", DOS_READWRITE, &h), DOS_ACCESS_DENIED},
        {"open creating", dos_open("A:\\NEW.TXT", DOS_WRITE | DOS_OPEN_CREATE, &h),
         DOS_ACCESS_DENIED},
        {"delete", dos_delete("A:\\F.TXT"), DOS_ACCESS_DENIED},
        {"delete missing", dos_delete("A:\\NONE.TXT"), DOS_FILE_NOT_FOUND},
        {"rename missing", dos_rename("A:\\NONE.TXT", "A:\\G.TXT"), DOS_FILE_NOT_FOUND},
        {"rename", dos_rename("A:\\F.TXT", "A:\\G.TXT"), DOS_ACCESS_DENIED},
        {"rename to C:", dos_rename("A:\\F.TXT", "C:\\G.TXT"), DOS_NOT_SAME_DEVICE},
        {"rename from C:", dos_rename("C:\\X.TXT", "A:\\G.TXT"), DOS_NOT_SAME_DEVICE},
        {"mkdir", dos_mkdir("A:\\NEWDIR"), DOS_ACCESS_DENIED},
        {"temporary file", dos_create_temp("A:\\F.TXT", true, &h), DOS_ACCESS_DENIED},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rc, c.expected) << c.what;

    ASSERT_EQ(dos_open("A:\\F.TXT", DOS_READ, &h), DOS_OK);
    EXPECT_EQ(dos_write(h, "x", 1, &done), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_set_file_time(h, 0, 0x21), DOS_ACCESS_DENIED);
    // Its date and time go to a copy on C: at full value.
    ASSERT_EQ(dos_create("C:\\COPY.TXT", 0, DOS_WRITE, &c), DOS_OK);
    EXPECT_EQ(dos_copy_file_time(c, h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_copy_file_time(h, c), DOS_OK);
    EXPECT_EQ(dos_close(c), DOS_OK);
    EXPECT_EQ(dos_close(h), DOS_OK);
    struct stat st;
    ASSERT_EQ(::stat(host("COPY.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, local_time(1991, 6, 14, 12, 30, 44));
    // Devices still open from the drive.
    ASSERT_EQ(dos_create("A:\\NUL", 0, DOS_WRITE, &h), DOS_OK);
    EXPECT_EQ(dos_write(h, "x", 1, &done), DOS_OK);
    EXPECT_EQ(dos_close(h), DOS_OK);
    EXPECT_EQ(read_file(image), before);
}

// A disk keeps no run bits: a copy written all at once from it gets them
// for the names a FAT volume mounted with showexec shows as runnable.
TEST_F(ImageDrive, CopiesOfProgramsAreRunnable) {
    std::string image = make_image("disk.img");
    const struct {
        const char* name;
        bool runnable;
    } cases[] = {{"CALMOVE.EXE", true}, {"ZOL.COM", true}, {"GO.BAT", true},
                 {"README.DOC", false}, {"EXE", false},    {"ZOL.EX", false}};
    for (const auto& c : cases) put(image, c.name, "x");
    ASSERT_EQ(use(image), 0);
    mode_t mask = umask(022);
    for (const auto& c : cases) {
        uint16_t from, to;
        std::string target = std::string("C:\\") + c.name;
        ASSERT_EQ(dos_open((std::string("A:\\") + c.name).c_str(), DOS_READ, &from), DOS_OK);
        ASSERT_EQ(dos_create_temp(target.c_str(), false, &to), DOS_OK) << c.name;
        unsigned done;
        ASSERT_EQ(dos_write(to, "x", 1, &done), DOS_OK);
        EXPECT_EQ(dos_copy_file_time(from, to), DOS_OK);
        EXPECT_EQ(dos_commit_temp(to), DOS_OK);
        EXPECT_EQ(dos_close(from), DOS_OK);
        struct stat st;
        ASSERT_EQ(::stat(host(c.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.runnable ? 0755u : 0644u) << c.name;
    }
    umask(mask);
}

// The first image drive's root is the current directory when the working
// directory lies on no drive of a DOSDRIVE_x; else the usual rule holds.
TEST_F(ImageDrive, CurrentDriveRule) {
    std::string image = make_image("disk.img");
    put(image, "INSTALL.EXE", "i");
    char buffer[64];
    setenv("DOSDRIVE_B", image.c_str(), 1);
    ASSERT_EQ(use(image), 0); // C: holds the working directory
    EXPECT_EQ(dos_current_drive(), 2);
    unsetenv("DOSDRIVE_C");
    ASSERT_EQ(use(image), 0); // the implicit C: of / only
    EXPECT_EQ(dos_current_drive(), 0);
    ASSERT_EQ(dos_current_directory(0, buffer), DOS_OK);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(dos_contents("INSTALL.EXE"), "i");
    EXPECT_EQ(search("*.EXE"), Strings{"INSTALL.EXE"});
    unsetenv("DOSDRIVE_A");
    ASSERT_TRUE(dos_init());
    EXPECT_EQ(dos_current_drive(), 1); // B:, the first image drive
    setenv("DOSDRIVE_D", "/", 1);      // a drive set for the host's root
    ASSERT_TRUE(dos_init());
    EXPECT_EQ(dos_current_drive(), 3);
    unsetenv("DOSDRIVE_D");
    setenv("DOSDRIVE_C", dir.c_str(), 1);
}

// Run as root, an image in a folder of another user is opened with that
// user's rights: a file of root's there (or her link to one) is not read
// for her, her own image is, from a folder only she may enter.
TEST_F(ImageDrive, AnImageInAFolderOfAnotherUserIsReadWithItsRights) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    std::string folder = host("USER");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    std::string image = make_image("USER/DISK.IMG");
    put(image, "INSTALL.EXE", "hers");
    ASSERT_EQ(::chmod(image.c_str(), 0600), 0);
    std::string message;
    EXPECT_EQ(use(image, &message), -1);
    EXPECT_NE(message.find("cannot be opened: Permission denied"), std::string::npos) << message;
    EXPECT_EQ(geteuid(), 0u);
    ASSERT_EQ(::chown(image.c_str(), 65534, 65534), 0);
    ASSERT_EQ(use(image, &message), 0) << message;
    EXPECT_EQ(dos_contents("A:\\INSTALL.EXE"), "hers");
    EXPECT_EQ(geteuid(), 0u);
}

TEST_F(ImageDrive, DiskChangeMovesToTheNextImage) {
    std::string one = make_image("one.img"), two = make_image("two.img");
    put(one, "ONE.TXT", "first");
    put(one, "BOTH.TXT", "both on one");
    put(two, "TWO.TXT", "second");
    put(two, "BOTH.TXT", "both on two");
    ASSERT_EQ(use(one + ":" + two), 0);
    EXPECT_EQ(dos_contents("A:\\ONE.TXT"), "first");
    EXPECT_EQ(search("A:\\TWO.TXT"), Strings{});
    uint16_t h;
    char c;
    unsigned done;
    ASSERT_EQ(dos_open("A:\\BOTH.TXT", DOS_READ, &h), DOS_OK);
    FindBlock block;
    ASSERT_EQ(dos_find_first("A:\\*.TXT", 0x31, &block), DOS_OK);

    EXPECT_EQ(dos_disk_changed(1), DOS_OK);
    EXPECT_EQ(dos_read(h, &c, 1, &done), DOS_ACCESS_DENIED); // open on the old disk
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_SET, nullptr), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_close(h), DOS_OK);
    EXPECT_EQ(dos_find_next(&block), DOS_NO_MORE_FILES);
    EXPECT_EQ(dos_contents("A:\\TWO.TXT"), "second");
    EXPECT_EQ(dos_contents("A:\\BOTH.TXT"), "both on two");
    EXPECT_EQ(search("A:\\ONE.TXT"), Strings{});

    // After the last image the drive stays there, its files still open.
    ASSERT_EQ(dos_open("A:\\TWO.TXT", DOS_READ, &h), DOS_OK);
    EXPECT_EQ(dos_disk_changed(1), DOS_OK);
    EXPECT_EQ(dos_read(h, &c, 1, &done), DOS_OK);
    EXPECT_EQ(c, 's');
    EXPECT_EQ(dos_close(h), DOS_OK);

    // One image, a folder, a drive not set: nothing changes.
    ASSERT_EQ(use(one), 0);
    ASSERT_EQ(dos_open("A:\\ONE.TXT", DOS_READ, &h), DOS_OK);
    EXPECT_EQ(dos_disk_changed(1), DOS_OK);
    EXPECT_EQ(dos_read(h, &c, 1, &done), DOS_OK);
    EXPECT_EQ(dos_close(h), DOS_OK);
    EXPECT_EQ(dos_disk_changed(0), DOS_OK); // the current drive, C:, a folder
    EXPECT_EQ(dos_disk_changed(27), DOS_INVALID_DRIVE);

    // The next image gone meanwhile: not ready, and it is tried again.
    std::string moved = host("moved.img");
    ASSERT_EQ(use(one + ":" + two), 0);
    ASSERT_EQ(::rename(two.c_str(), moved.c_str()), 0);
    EXPECT_EQ(dos_disk_changed(1), DOS_NOT_READY);
    EXPECT_EQ(dos_open("A:\\ONE.TXT", DOS_READ, &h), DOS_NOT_READY);
    EXPECT_EQ(dos_find_first("A:\\*.*", 0x31, &block), DOS_PATH_NOT_FOUND);
    // ... or a FIFO in its place: not ready at once, never a wait.
    ASSERT_EQ(::mkfifo(two.c_str(), 0600), 0);
    EXPECT_EQ(dos_disk_changed(1), DOS_NOT_READY);
    ASSERT_EQ(::unlink(two.c_str()), 0);
    ASSERT_EQ(::rename(moved.c_str(), two.c_str()), 0);
    EXPECT_EQ(dos_disk_changed(1), DOS_OK);
    EXPECT_EQ(dos_contents("A:\\TWO.TXT"), "second");
}

// Damaged images that the start refuses, naming the variable and what is
// wrong.
TEST_F(ImageDrive, BadBootSectorsAreRefusedAtStart) {
    std::string image = make_image("disk.img");
    put(image, "F.TXT", "f");
    std::string good = read_file(image);
    struct Case {
        const char* what;
        size_t at;
        int width; // 1, 2 or 4 bytes; 0: cut the image to `value` bytes
        uint32_t value;
        const char* reason;
    } cases[] = {
        {"bytes per sector 0", 11, 2, 0, "bytes per sector 0"},
        {"bytes per sector 300", 11, 2, 300, "bytes per sector 300"},
        {"bytes per sector 8192", 11, 2, 8192, "bytes per sector 8192"},
        {"sectors per cluster 0", 13, 1, 0, "sectors per cluster 0"},
        {"sectors per cluster 3", 13, 1, 3, "sectors per cluster 3"},
        {"no reserved sector", 14, 2, 0, "reserved sectors 0"},
        {"no FAT", 16, 1, 0, "number of FATs 0"},
        {"three FATs", 16, 1, 3, "number of FATs 3"},
        {"no root entries", 17, 2, 0, "root directory entries 0"},
        {"root entries not in whole sectors", 17, 2, 200, "root directory entries 200"},
        {"total sectors in the system area", 19, 2, 20, "total sectors 20"},
        {"no total sectors", 19, 2, 0, "total sectors 0"},
        {"no sectors per FAT", 22, 2, 0, "sectors per FAT 0"},
        {"a FAT too small", 22, 2, 1, "sectors per FAT 1 too few for"},
        {"more sectors than the image", 19, 2, 2881, "truncated"},
        {"truncated image", 0, 0, 100 * 1024, "truncated"},
        {"no boot sector", 0, 0, 100, "too short"},
        {"empty file", 0, 0, 0, "too short"},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        if (c.width == 0)
            bytes.resize(c.value);
        else if (c.width == 1)
            bytes[c.at] = char(c.value);
        else if (c.width == 2)
            put16(&bytes, c.at, c.value);
        if (c.at == 19 && c.value == 0) put32(&bytes, 32, 0);
        write_file(image, bytes);
        std::string message;
        EXPECT_EQ(use(image, &message), -1) << c.what;
        EXPECT_EQ(message.rfind("DOSDRIVE_A=" + image + ": not a FAT12 or FAT16 disk: ", 0), 0u)
            << c.what << ": " << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
    }
    // Each disk of a list is checked; the message names the bad one.
    write_file(image, good);
    std::string message;
    EXPECT_EQ(use(image + ":" + host("none.img"), &message), -1);
    EXPECT_EQ(message, "DOSDRIVE_A=" + image + ":" + host("none.img") + ": " + host("none.img") +
                           ": not the absolute path of an existing directory, disk image or "
                           "block device\n");
    EXPECT_EQ(use(image + ":" + dir, &message), -1);
    EXPECT_NE(message.find(dir + ": a directory cannot be one of several disks"),
              std::string::npos);
    EXPECT_EQ(use(image + ":", &message), -1);
    EXPECT_NE(message.find("an empty path in the list of disks"), std::string::npos);
    EXPECT_EQ(use("/dev/null", &message), -1);
    EXPECT_NE(message.find("neither a directory"), std::string::npos);
    EXPECT_EQ(use(image + ":" + image), 0);
}

// Damaged chains are read errors of their file after its sound part; the
// other files read whole.  Clusters 2 to 4 hold F.DAT (1536 bytes).
TEST_F(ImageDrive, DamagedChainsAreReadErrorsOfTheirFile) {
    std::string image = make_image("disk.img");
    std::string contents = patterned(1536, 3);
    put(image, "F.DAT", contents);
    put(image, "OTHER.TXT", "other");
    // SUB fills its two clusters (30 files, "." and ".."); LOOSE has room
    // and so an end mark in its second.
    mkdir_on(image, "SUB");
    for (int i = 0; i < 30; i++) put(image, "SUB/S" + std::to_string(i), "s");
    mkdir_on(image, "LOOSE");
    for (int i = 0; i < 20; i++) put(image, "LOOSE/L" + std::to_string(i), "l");
    std::string good = read_file(image);
    Layout l = layout_of(good);
    size_t entry = root_entry(good, "F       DAT");
    ASSERT_EQ(le16(good, entry + 26), 2u);
    unsigned sub = le16(good, root_entry(good, "SUB        ") + 26);
    unsigned loose = le16(good, root_entry(good, "LOOSE      ") + 26);
    // The second cluster of a folder: its first cluster's FAT12 entry.
    auto second_of = [&](unsigned first) {
        unsigned pair = le16(good, l.fat + first + first / 2);
        return first & 1 ? pair >> 4 : pair & 0xFFF;
    };
    struct Case {
        const char* what;
        unsigned cluster; // FAT entry to set (0: none)
        unsigned value;
        uint32_t first;  // first cluster of F.DAT (0: as made)
        uint32_t size;   // its size (0: as made)
        size_t readable; // bytes read before the error
    } cases[] = {
        {"loop back to the start", 3, 2, 0, 0, 1024},
        {"loop onto itself", 2, 2, 0, 0, 512},
        {"chain outside the volume", 3, 0xFEF, 0, 0, 1024},
        {"entry just past the last cluster", 3, l.cluster_count + 2, 0, 0, 1024},
        {"free cluster in the chain", 3, 0, 0, 0, 1024},
        {"reserved cluster 1 in the chain", 2, 1, 0, 0, 512},
        {"bad cluster mark", 2, 0xFF7, 0, 0, 512},
        {"chain ends early", 3, 0xFFF, 0, 0, 1024},
        {"size beyond the chain", 0, 0, 0, 5000, 1536},
        {"size beyond the volume", 0, 0, 0, 0xFFFFFFF0u, 1536},
        {"first cluster 0", 0, 0, 0xFFFF0000u, 0, 0},
        {"first cluster 1", 0, 0, 1, 0, 0},
        {"first cluster past the volume", 0, 0, 0xFFF, 0, 0},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        if (c.cluster) set_fat12(&bytes, c.cluster, c.value);
        if (c.first) put16(&bytes, entry + 26, c.first & 0xFFFF);
        if (c.size) put32(&bytes, entry + 28, c.size);
        write_file(image, bytes);
        ASSERT_EQ(use(image), 0) << c.what;
        int last;
        std::string got = read_all("A:\\F.DAT", &last, 256);
        EXPECT_EQ(last, DOS_ACCESS_DENIED) << c.what;
        EXPECT_EQ(got, contents.substr(0, c.readable)) << c.what;
        EXPECT_EQ(dos_contents("A:\\OTHER.TXT"), "other") << c.what;
    }
    // A chain beyond what the size needs is not looked at, as on DOS.
    std::string bytes = good;
    set_fat12(&bytes, 4, 0xFEF);
    write_file(image, bytes);
    ASSERT_EQ(use(image), 0);
    int last;
    EXPECT_EQ(read_all("A:\\F.DAT", &last), contents);
    EXPECT_EQ(last, DOS_OK);
    // A folder whose chain loops before its end mark cannot be searched
    // or passed through; one whose loop comes after its end mark can.
    ASSERT_EQ(l.cluster_bytes, 512u);
    bytes = good;
    ASSERT_GE(second_of(sub), 2u);
    ASSERT_LT(second_of(sub), 0xFF8u);
    ASSERT_LT(second_of(loose), 0xFF8u);
    set_fat12(&bytes, second_of(sub), sub);
    set_fat12(&bytes, second_of(loose), loose);
    write_file(image, bytes);
    ASSERT_EQ(use(image), 0);
    FindBlock block;
    EXPECT_EQ(dos_find_first("A:\\SUB\\*.*", 0x31, &block), DOS_PATH_NOT_FOUND);
    uint16_t h;
    EXPECT_EQ(dos_open("A:\\SUB\\S0", DOS_READ, &h), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_contents("A:\\OTHER.TXT"), "other");
    EXPECT_EQ(search("A:\\*.*"), (Strings{"F.DAT", "OTHER.TXT", "SUB", "LOOSE"}));
    EXPECT_EQ(search("A:\\LOOSE\\*.*").size(), 20u);
    EXPECT_EQ(dos_contents("A:\\LOOSE\\L19"), "l");
}

// A host read error is a read error of the file, and the drive goes on.
TEST_F(ImageDrive, HostReadErrors) {
    std::string image = make_image("disk.img");
    std::string contents = patterned(2048, 4);
    put(image, "F.DAT", contents);
    ASSERT_EQ(use(image), 0);
    uint16_t h;
    ASSERT_EQ(dos_open("A:\\F.DAT", DOS_READ, &h), DOS_OK);
    char buffer[2048];
    unsigned got;
    fault_set(FAULT_PREAD, 0, EIO);
    EXPECT_EQ(dos_read(h, buffer, 1024, &got), DOS_ACCESS_DENIED);
    EXPECT_EQ(got, 0u);
    fault_set(FAULT_PREAD, 1, EIO);
    EXPECT_EQ(dos_read(h, buffer, 2048, &got), DOS_OK); // the first cluster's bytes
    EXPECT_EQ(got, 512u);
    fault_clear();
    EXPECT_EQ(dos_read(h, buffer, 2048, &got), DOS_OK);
    EXPECT_EQ(std::string(buffer, got), contents.substr(512));
    EXPECT_EQ(dos_close(h), DOS_OK);
    fault_set(FAULT_PREAD, 0, EIO);
    std::string message;
    EXPECT_EQ(use(image, &message), -1);
    EXPECT_NE(message.find("cannot read the boot sector"), std::string::npos) << message;
}

// A host read error of a directory fails that search (the names after it
// are unknown, it is no end of the listing), and the directory is read
// again once the error has passed.
TEST_F(ImageDrive, HostReadErrorsInDirectories) {
    std::string image = make_image("disk.img");
    put(image, "A.TXT", "a");
    put(image, "B.TXT", "b");
    mkdir_on(image, "SUB");
    put(image, "SUB/S.TXT", "s");
    ASSERT_EQ(use(image), 0);
    FindBlock block;
    ASSERT_EQ(dos_find_first("A:\\*.*", 0x31, &block), DOS_OK);
    EXPECT_STREQ(block.name, "A.TXT");
    // A read in SUB: the search's next step reads the root again.
    EXPECT_EQ(dos_contents("A:\\SUB\\S.TXT"), "s");
    fault_set(FAULT_PREAD, 0, EIO);
    EXPECT_EQ(dos_find_next(&block), DOS_ACCESS_DENIED);
    fault_set(FAULT_PREAD, 0, EIO);
    EXPECT_EQ(dos_find_first("A:\\SUB\\*.*", 0x31, &block), DOS_PATH_NOT_FOUND);
    fault_clear();
    EXPECT_EQ(search("A:\\SUB\\*.*"), Strings{"S.TXT"});
    EXPECT_EQ(search("A:\\*.*"), (Strings{"A.TXT", "B.TXT", "SUB"}));
}

// A loop device as the block-device case: opened exclusively (a device in
// use, as a mounted one is, is refused), read again at a disk change.
TEST_F(ImageDrive, BlockDevice) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for losetup";
    std::string image = make_image("disk.img");
    put(image, "F.TXT", "on the device");
    std::string out = host("loop.txt");
    if (std::system(("losetup -f --show " + image + " >" + out + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "losetup cannot make a loop device here";
    std::string device = read_file(out);
    while (!device.empty() && device.back() == '\n') device.pop_back();
    struct Detach {
        std::string device;
        ~Detach() { (void)!std::system(("losetup -d " + device).c_str()); }
    } detach{device};
    ASSERT_EQ(device.rfind("/dev/loop", 0), 0u) << device;

    ASSERT_EQ(use(device), 0);
    EXPECT_EQ(dos_contents("A:\\F.TXT"), "on the device");
    uint16_t h;
    char c;
    unsigned done;
    ASSERT_EQ(dos_open("A:\\F.TXT", DOS_READ, &h), DOS_OK);
    EXPECT_EQ(dos_disk_changed(1), DOS_OK); // new media may be in it
    EXPECT_EQ(dos_read(h, &c, 1, &done), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_close(h), DOS_OK);
    EXPECT_EQ(dos_contents("A:\\F.TXT"), "on the device");

    // The drive holds the device: no one else opens it exclusively.
    EXPECT_EQ(::open(device.c_str(), O_RDONLY | O_EXCL), -1);
    EXPECT_EQ(errno, EBUSY);
    unsetenv("DOSDRIVE_A");
    ASSERT_TRUE(dos_init());
    int held = ::open(device.c_str(), O_RDONLY | O_EXCL);
    ASSERT_GE(held, 0);
    std::string message;
    EXPECT_EQ(use(device, &message), -1);
    EXPECT_NE(message.find("in use"), std::string::npos) << message;
    ::close(held);
    unsetenv("DOSDRIVE_A");
}

} // namespace
