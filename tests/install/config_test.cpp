// The configuration template and the conversion of old ZOL.CFG files, on
// the memory device in a fixture folder mapped as drive C:.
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
#include "install/config.h"
#include "install/state.h"
#include "platform/dos/dos.h"
#include "platform/dos/testing/fault.h"
#include "platform/bios/testing/memory_device.h"
#include "tests/support/drive_fixture.h"

namespace {

using Bytes = std::string;

uint8_t buffer[WORK_BUFFER_SIZE];

// The template: every byte a value of its own, none zero, so that the
// gaps of a new ZOL.CF5 show as zeros and every field shows its source.
Bytes template_bytes() {
    Bytes t(CF5_FILE_SIZE, '\0');
    for (unsigned i = 0; i < t.size(); i++) t[i] = char(0x80 | (i * 7 % 127));
    return t;
}

// An old ZOL.CFG: the signature "ZOL" with two version bytes, then length
// - 16 bytes that each hold a value of their own (0x01-0x7F, no NUL).
struct OldFile {
    Bytes bytes;
    OldFile(char major, char minor, unsigned length) : bytes(length, '\0') {
        for (unsigned i = 0; i < length; i++) bytes[i] = char(1 + (i * 13 + 5) % 127);
        bytes.replace(3, 3, "ZOL");
        bytes[6] = major;
        bytes[7] = minor;
    }
    // A NUL-terminated string at offset.
    OldFile& string(unsigned offset, const std::string& text) {
        bytes.replace(offset, text.size() + 1, text + '\0');
        return *this;
    }
};

// One byte of a fixed field: its offset in ZOL.CF5, its source in each
// layout (-1 - v: the constant v).
struct Source {
    unsigned to;
    int from_411, from_420;
};

// Every carried-over byte (words as their two bytes).
const Source fixed_bytes[] = {
    {22, 28, 36},      {23, 31, 39},      {24, 32, 40},      {25, 33, 41},      {26, 35, 43},
    {27, 36, 44},      {28, 37, 45},      {29, 38, 46},      {30, -1 - 5, 195}, {31, -1 - 0, 196},
    {32, -1 - 5, 197}, {33, -1 - 1, 198}, {34, -1 - 0, 199}, {80, 29, 37},      {81, 30, 38},
    {82, 34, 42},      {83, 39, 47},      {84, 40, 48},      {85, 41, 49},      {86, 42, 50},
    {87, -1 - 1, 200}, {112, 71, 79},     {113, 72, 80},     {114, 73, 81},     {115, 74, 82},
    {116, 75, 83},     {117, 76, 84},
};

struct StringField {
    unsigned to, width, from_411, from_420;
};
const StringField string_fields[] = {
    {88, 24, 47, 55},    {118, 28, 77, 85},   {146, 28, 105, 113},
    {174, 28, 133, 141}, {202, 30, 161, 169},
};

// The template with zeroed gaps: what a directory without a usable old
// file gets.
Bytes plain_result() {
    Bytes t = template_bytes();
    std::fill(t.begin() + 48, t.begin() + 80, '\0');
    std::fill(t.begin() + 232, t.begin() + 512, '\0');
    return t;
}

class Config : public DriveTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DriveTest::SetUp());
        fresh_screen();
        set_window(0, 25, 0, 80);
        work_buffer = buffer;
        std::filesystem::create_directory(dir + "/ZOL");
        std::filesystem::create_directory(dir + "/USER");
        std::snprintf(install_directory, sizeof install_directory, "C:\\ZOL\\");
        write_file(dir + "/ZOL/ZOLDEF.CF5", template_bytes());
    }

    std::string user(const char* name) { return dir + "/USER/" + name; }

    // The screen's rows up to the last one written, blanks trimmed.
    static Lines lines() { return screen_lines(); }

    // Converts the USER directory afresh and returns its new ZOL.CF5.
    Bytes convert(const Bytes* old) {
        std::filesystem::remove(user("ZOL.CF5"));
        std::filesystem::remove(user("ZOL.CFG"));
        if (old) write_file(user("ZOL.CFG"), *old);
        fresh_screen();
        set_window(0, 25, 0, 80);
        convert_user_config("C:\\USER\\");
        return read_file(user("ZOL.CF5"));
    }
};

TEST_F(Config, TemplateIsReadIntoMemory) {
    load_default_config();
    Bytes t = template_bytes();
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(default_config.signature), 16), t.substr(0, 16));
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(default_config.block_a), 32), t.substr(16, 32));
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(default_config.block_b), 152), t.substr(80, 152));
    ASSERT_NE(default_config.menu, nullptr);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(default_config.menu), 7168), t.substr(512));
    EXPECT_EQ(lines(), Lines{});
}

TEST_F(Config, TemplateFailuresEndTheProgram) {
    struct Case {
        const char* what;
        long length; // -1: no template
        const char* message;
    };
    const Case cases[] = {
        {"missing", -1, "\\[No configure file ZOLDEF.CF5 found  *\\]"},
        {"short signature", 10, "\\[ERROR: cannot read configure file ZOLDEF.CF5"},
        {"short block A", 40, "\\[ERROR: cannot read configure file ZOLDEF.CF5"},
        {"short block B", 200, "\\[ERROR: cannot read configure file ZOLDEF.CF5"},
        {"short menu", 7679, "\\[ERROR: cannot read configure file ZOLDEF.CF5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir + "/ZOL/ZOLDEF.CF5");
        if (c.length >= 0)
            write_file(dir + "/ZOL/ZOLDEF.CF5", template_bytes().substr(0, c.length));
        EXPECT_EXIT((print_top_row_at_exit(), load_default_config()), ::testing::ExitedWithCode(1),
                    c.message);
    }
}

TEST_F(Config, ExistingNewFileIsGood) {
    load_default_config();
    write_file(user("ZOL.CF5"), "");
    write_file(user("ZOL.CFG"), OldFile('4', 'U', 201).bytes);
    convert_user_config("C:\\USER\\");
    EXPECT_EQ(lines(), Lines{"  Configure file is good"});
    EXPECT_EQ(read_file(user("ZOL.CF5")), "");
    EXPECT_EQ(files(dir + "/USER"), (Lines{"ZOL.CF5", "ZOL.CFG"}));
    // A hidden one (ATTRIB +H on a PC) too.
    write_file(user("ZOL.CF5"), "the user's own");
    if (!set_dos_attributes(user("ZOL.CF5"), 0x22)) GTEST_SKIP() << "no xattrs";
    convert_user_config("C:\\USER\\");
    EXPECT_EQ(lines(), (Lines{"  Configure file is good", "  Configure file is good"}));
    EXPECT_EQ(read_file(user("ZOL.CF5")), "the user's own");
}

TEST_F(Config, WithoutOldFileTheTemplateIsWritten) {
    load_default_config();
    Bytes got = convert(nullptr);
    EXPECT_EQ(lines(), Lines{"  Creating new configure file"});
    EXPECT_EQ(got.size(), CF5_FILE_SIZE);
    EXPECT_TRUE(got == plain_result());
    EXPECT_EQ(memory_screen().bells, 0);
}

// Each version: the layout it is read in, and whether bytes 199 and 200 of
// layout 4.20 count.
TEST_F(Config, OldFilesAreCarriedOverFieldByField) {
    load_default_config();
    struct Case {
        const char* what;
        char major, minor;
        bool layout_420, byte_199, byte_200;
    };
    const Case cases[] = {
        {"4.11 text", '4', 'B', false, false, false},
        {"4.11 numeric", 4, 11, false, false, false},
        {"4.19", '4', 'J', false, false, false},
        {"4.20", '4', 'K', true, false, false},
        {"4.21", 4, 21, true, false, false},
        {"4.22", '4', 'M', true, true, false},
        {"4.29", 4, 29, true, true, false},
        {"4.30", '4', 'U', true, true, true},
        {"4.99", 4, 99, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OldFile old(c.major, c.minor, c.layout_420 ? 201 : 211);
        // Strings shorter than their fields; the fifth of layout 4.20
        // without a NUL in its 26 bytes is covered below.
        for (const StringField& s : string_fields)
            old.string(c.layout_420 ? s.from_420 : s.from_411, "S" + std::to_string(s.to));
        Bytes got = convert(&old.bytes);
        ASSERT_EQ(got.size(), CF5_FILE_SIZE);
        EXPECT_EQ(lines(), Lines{"  Creating new configure file"});

        Bytes want = plain_result();
        for (const Source& f : fixed_bytes) {
            int from = c.layout_420 ? f.from_420 : f.from_411;
            if (from == 199 && !c.byte_199) from = -1 - 0;
            if (from == 200 && !c.byte_200) from = -1 - 1;
            want[f.to] = from < 0 ? char(-1 - from) : old.bytes[from];
        }
        for (const StringField& s : string_fields) {
            std::string text = "S" + std::to_string(s.to);
            want.replace(s.to, text.size() + 1, text + '\0');
        }
        for (unsigned i = 0; i < CF5_FILE_SIZE; i++)
            if (got[i] != want[i]) ADD_FAILURE() << "byte " << i;
    }
}

TEST_F(Config, VersionsThatCannotBeConverted) {
    load_default_config();
    struct Case {
        const char* what;
        Bytes old;
        const char* message;
    };
    Bytes no_word = OldFile('4', 'U', 201).bytes;
    no_word[4] = 'o';
    const Case cases[] = {
        {"4.10", OldFile('4', 'A', 211).bytes,
         "  Configure file cannot be converted...ignoring it"},
        {"3.50", OldFile(3, 50, 211).bytes, "  Configure file cannot be converted...ignoring it"},
        {"5.05", OldFile('5', '5', 211).bytes,
         "  Configure file cannot be converted...ignoring it"},
        {"no product word", no_word, "  Configure file cannot be converted...ignoring it"},
        {"5.20", OldFile('5', 'K', 201).bytes, "  Invalid configure file...ignoring it"},
        {"10 bytes", OldFile('4', 'U', 201).bytes.substr(0, 10),
         "  Invalid configure file...ignoring it"},
        {"empty", "", "  Invalid configure file...ignoring it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(convert(&c.old) == plain_result());
        EXPECT_EQ(lines(), (Lines{c.message, "  Creating new configure file"}));
        EXPECT_EQ(read_file(user("ZOL.CFG")), c.old);
    }
}

// Strings that do not fit, or run to the end of their old field without a
// NUL, are cut so that they end inside the new field; the template's bytes
// behind the NUL stay.
TEST_F(Config, StringsStayInsideTheirFields) {
    load_default_config();
    const Bytes t = template_bytes();

    OldFile v411('4', 'B', 211); // no NUL anywhere
    Bytes got = convert(&v411.bytes);
    EXPECT_EQ(got.substr(88, 24), v411.bytes.substr(47, 23) + '\0');
    EXPECT_EQ(got.substr(118, 28), v411.bytes.substr(77, 27) + '\0');
    EXPECT_EQ(got.substr(146, 28), v411.bytes.substr(105, 27) + '\0');
    EXPECT_EQ(got.substr(174, 28), v411.bytes.substr(133, 27) + '\0');
    EXPECT_EQ(got.substr(202, 30), v411.bytes.substr(161, 29) + '\0');
    EXPECT_EQ(got.substr(232, 8), Bytes(8, '\0'));

    OldFile v430('4', 'U', 201); // 26 bytes, no NUL: all fit
    got = convert(&v430.bytes);
    EXPECT_EQ(got.substr(202, 30), v430.bytes.substr(169, 26) + '\0' + t.substr(229, 3));

    v430.string(85, "").string(169, std::string(25, 'x'));
    got = convert(&v430.bytes);
    EXPECT_EQ(got.substr(118, 28), '\0' + t.substr(119, 27));
    EXPECT_EQ(got.substr(202, 30), std::string(25, 'x') + '\0' + t.substr(228, 4));
}

// Fields whose bytes lie beyond the end of a short old file keep the
// template's values; the version still decides bytes 199 and 200.
TEST_F(Config, ShortOldFileKeepsTheTemplateBeyondItsEnd) {
    load_default_config();
    const Bytes t = template_bytes();

    OldFile v421('4', 'L', 120); // ends inside the third string (113-140)
    v421.string(55, "NAME");
    Bytes got = convert(&v421.bytes);
    Bytes want = plain_result();
    for (const Source& f : fixed_bytes)
        if (f.from_420 >= 0 && f.from_420 < 120) want[f.to] = v421.bytes[f.from_420];
    want.replace(88, 5, Bytes("NAME") + '\0');
    want.replace(118, 28, v421.bytes.substr(85, 27) + '\0'); // no NUL: cut
    want[34] = 0;                                            // A+18 below 4.22
    want[87] = 1;                                            // B+7 below 4.30
    EXPECT_TRUE(got == want);

    OldFile v411('4', 'B', 40); // the word at 39-40 is cut in two
    got = convert(&v411.bytes);
    EXPECT_EQ(got[22], v411.bytes[28]);
    EXPECT_EQ(got[25], v411.bytes[33]);
    EXPECT_EQ(got.substr(83, 2), t.substr(83, 2));
    EXPECT_EQ(got[30], 5);
    EXPECT_EQ(got.substr(88, 24), t.substr(88, 24));

    OldFile v430('4', 'U', 200); // byte 200 missing: B+7 keeps the template
    got = convert(&v430.bytes);
    EXPECT_EQ(got[34], v430.bytes[199]);
    EXPECT_EQ(got[87], t[87]);

    // A read error is no short file: a template in its place would lose the
    // old settings for good, so no ZOL.CF5 is made and a later run converts.
    OldFile full('4', 'U', 201);
    for (int skip : {0, 1}) {
        SCOPED_TRACE(skip);
        fault_clear();
        fault_set(FAULT_READ, skip, EIO);
        got = convert(&full.bytes);
        EXPECT_GE(fault_calls(FAULT_READ), skip + 1);
        fault_clear();
        EXPECT_FALSE(exists(user("ZOL.CF5")));
        EXPECT_EQ(lines(), Lines{"  ERROR: cannot read ZOL.CFG, no ZOL.CF5 made"});
    }
    // Something that is no file is no old configuration: the template.
    std::filesystem::remove(user("ZOL.CFG"));
    ASSERT_EQ(mkfifo(user("ZOL.CFG").c_str(), 0644), 0);
    fresh_screen();
    set_window(0, 25, 0, 80);
    convert_user_config("C:\\USER\\");
    EXPECT_TRUE(read_file(user("ZOL.CF5")) == plain_result());
    EXPECT_EQ(lines(), Lines{"  Creating new configure file"});
    // Nor when it is there but cannot be opened.
    fault_set(FAULT_OPEN, 0, EIO);
    got = convert(&full.bytes);
    fault_clear();
    EXPECT_FALSE(exists(user("ZOL.CF5")));
    EXPECT_EQ(lines(), Lines{"  ERROR: cannot read ZOL.CFG, no ZOL.CF5 made"});
    // Hidden (ATTRIB +H on a PC), it is there all the same.
    if (!set_dos_attributes(user("ZOL.CFG"), 0x22)) GTEST_SKIP() << "no xattrs";
    fresh_screen();
    set_window(0, 25, 0, 80);
    fault_set(FAULT_OPEN, 0, EIO);
    convert_user_config("C:\\USER\\");
    fault_clear();
    EXPECT_FALSE(exists(user("ZOL.CF5")));
    EXPECT_EQ(lines(), Lines{"  ERROR: cannot read ZOL.CFG, no ZOL.CF5 made"});
}

// Each directory starts from the untouched template.
TEST_F(Config, EveryDirectoryStartsFromTheTemplate) {
    load_default_config();
    OldFile old('4', 'U', 201);
    convert(&old.bytes);
    EXPECT_TRUE(convert(nullptr) == plain_result());
}

// A write that falls short, at any of the six writes or at the final
// flush and rename, leaves no ZOL.CF5 and no temporary file behind.
TEST_F(Config, FailedWriteLeavesNoPartialFile) {
    load_default_config();
    OldFile old('4', 'U', 201);
    struct Case {
        const char* what;
        FaultOp op;
        int skip;
    };
    const Case cases[] = {
        {"signature", FAULT_WRITE, 0}, {"block A", FAULT_WRITE, 1}, {"gap", FAULT_WRITE, 2},
        {"block B", FAULT_WRITE, 3},   {"gap 2", FAULT_WRITE, 4},   {"menu", FAULT_WRITE, 5},
        {"flush", FAULT_FSYNC, 0},     {"rename", FAULT_RENAME, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(user("ZOL.CFG"), old.bytes);
        memory_device_install();
        video_init();
        set_window(0, 25, 0, 80);
        fault_set(c.op, c.skip, ENOSPC);
        convert_user_config("C:\\USER\\");
        EXPECT_GE(fault_calls(c.op), c.skip + 1);
        fault_clear();
        EXPECT_EQ(lines(), (Lines{"  Creating new configure file",
                                  "ERROR: cannot write configure file ZOL.CF5"}));
        EXPECT_EQ(memory_screen().bells, 1);
        EXPECT_EQ(files(dir + "/USER"), Lines{"ZOL.CFG"});
        EXPECT_EQ(read_file(user("ZOL.CFG")), old.bytes);
    }
    // The next run converts it after all.
    memory_device_install();
    video_init();
    convert_user_config("C:\\USER\\");
    EXPECT_EQ(read_file(user("ZOL.CF5")).size(), CF5_FILE_SIZE);
}

TEST_F(Config, NewFileThatCannotBeCreated) {
    load_default_config();
    convert_user_config("C:\\NOWHERE\\");
    EXPECT_EQ(lines(), (Lines{"  Creating new configure file", "  ERROR: Cannot create ZOL.CF5"}));
    EXPECT_EQ(memory_screen().bells, 1);
}

// A directory argument without its NUL inside 64 bytes is never read
// beyond its 63 characters.
TEST_F(Config, OverlongDirectoryStaysInItsField) {
    load_default_config();
    char directory[64];
    std::memset(directory, 'D', sizeof directory);
    std::memcpy(directory, "C:\\NOWHERE\\", 11);
    convert_user_config(directory);
    EXPECT_EQ(lines(), (Lines{"  Creating new configure file", "  ERROR: Cannot create ZOL.CF5"}));
}

} // namespace
