// DOS names with letters of code page 437 outside ASCII, and the host
// names they meet: spelt in UTF-8 where the layer makes them, found in
// UTF-8 or as the code page's own bytes.
#include <vector>
#include "platform/dos/internal.h"
#include "tests/platform/dos/dos_fixture.h"

using DosNames = DosFixture;
using Names = std::vector<std::string>;

// The letters as DOS has them (code page 437) and as the host spells them.
#define DOS_UE "\x9A"         // Ü
#define DOS_ue "\x81"         // ü
#define HOST_UE "\xC3\x9C"    // Ü in UTF-8
#define HOST_ue "\xC3\xBC"    // ü in UTF-8
#define HOST_E_UML "\xC3\x8B" // Ë: no letter of code page 437

static Names all(const char* pattern) {
    Names names;
    FindBlock block;
    for (int rc = dos_find_first(pattern, 0x31, &block); rc == DOS_OK; rc = dos_find_next(&block))
        names.push_back(block.name);
    return names;
}

TEST(DosNameText, CaseAndHostForms) {
    // Upper case pairs the code page's own letters; a small letter it has
    // no capital of (â 0x83) stays.
    EXPECT_EQ(dos_upper("m" DOS_ue "ller \x82\x84\x86\x87\x91\x94\xA4 \x83"),
              "M" DOS_UE "LLER \x90\x8E\x8F\x80\x92\x99\xA5 \x83");
    EXPECT_EQ(dos_lower("M" DOS_UE "LLER \x90"), "m" DOS_ue "ller \x82");
    EXPECT_TRUE(dos_valid_name("M" DOS_UE "LLER.\x8E"));
    EXPECT_FALSE(dos_valid_name("M" DOS_ue "LLER")); // a small letter is no shown name
    char fcb[11];
    dos_fcb_form("m" DOS_ue "*.txt", fcb);
    EXPECT_EQ(std::string(fcb, 11), "M" DOS_UE "??????TXT");
    EXPECT_EQ(dos_host_spelling("M" DOS_UE "LLER"), "M" HOST_UE "LLER");

    struct Case {
        const char* host;
        bool named;
        const char* dos;
    } cases[] = {
        {"README.TXT", true, "README.TXT"},
        {"M" HOST_UE "LLER", true, "M" DOS_UE "LLER"},
        {"m" HOST_ue "ller", true, "m" DOS_ue "ller"},
        {"M" DOS_UE "LLER", true, "M" DOS_UE "LLER"}, // no UTF-8: the code page's bytes
        {"ZO" HOST_E_UML, false, "ZO?"},              // a letter the code page lacks
        {"\xE2\x98\xBA"
         "A",
         false, "?A"},                  // ☺: a glyph of control code 1
        {"\xE2\x95\x90", true, "\xCD"}, // ═: the code page's sign
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_EQ(dos_name_of_host(c.host, &name), c.named) << c.host;
        EXPECT_EQ(name, c.dos) << c.host;
    }
}

TEST_F(DosNames, AUtf8FolderIsFoundUnderEverySpelling) {
    make_dir("M" HOST_UE "LLER");
    make_file("M" HOST_UE "LLER/NOTE.TXT", "utf-8");
    make_dir("j" HOST_ue "rgen");
    make_file("j" HOST_ue "rgen/NOTE.TXT", "small");
    for (const char* path : {"C:\\M" DOS_UE "LLER\\NOTE.TXT", "m" DOS_ue "ller\\note.txt",
                             "M" DOS_ue "lLeR\\NOTE.TXT"})
        EXPECT_EQ(dos_contents(path), "utf-8") << path;
    EXPECT_EQ(dos_contents("J" DOS_UE "RGEN\\NOTE.TXT"), "small"); // found in the listing
    char host_path[512];
    ASSERT_EQ(dos_host_path("m" DOS_ue "ller", host_path, sizeof host_path), DOS_OK);
    EXPECT_EQ(std::string(host_path), host("M" HOST_UE "LLER"));
}

TEST_F(DosNames, NewNamesAreSpeltInUtf8) {
    ASSERT_EQ(dos_mkdir("G" DOS_UE "NTER"), DOS_OK);
    ASSERT_EQ(dos_put("G" DOS_UE "NTER\\\x8E"
                      "RGER.TXT",
                      "new"),
              DOS_OK);
    EXPECT_TRUE(host_exists("G" HOST_UE "NTER/\xC3\x84RGER.TXT"));
    uint16_t h;
    ASSERT_EQ(dos_create_temp("G" DOS_UE "NTER\\" DOS_ue "BER.TXT", false, &h), DOS_OK);
    ASSERT_EQ(dos_commit_temp(h), DOS_OK);
    EXPECT_TRUE(host_exists("G" HOST_UE "NTER/" HOST_UE "BER.TXT"));
    ASSERT_EQ(dos_rename("G" DOS_UE "NTER\\" DOS_UE "BER.TXT", "G" DOS_UE "NTER\\M" DOS_UE "H.TXT"),
              DOS_OK);
    EXPECT_TRUE(host_exists("G" HOST_UE "NTER/M" HOST_UE "H.TXT"));
    EXPECT_EQ(listing_size(), 1u);
    EXPECT_FALSE(host_exists("G" DOS_UE "NTER"));
}

// Folders made before, of the code page's own bytes, are still found; where
// both spellings are there, the UTF-8 one is the name's.
TEST_F(DosNames, ACodePageSpellingIsStillFound) {
    make_dir("M" DOS_UE "LLER");
    make_file("M" DOS_UE "LLER/NOTE.TXT", "bytes");
    make_file("r" DOS_ue "be.txt", "small bytes");
    EXPECT_EQ(dos_contents("M" DOS_UE "LLER\\NOTE.TXT"), "bytes");
    EXPECT_EQ(dos_contents("R" DOS_UE "BE.TXT"), "small bytes");
    make_file("R" HOST_UE "BE.TXT", "utf-8");
    EXPECT_EQ(dos_contents("R" DOS_UE "BE.TXT"), "utf-8");
    // Bytes of the code page that are UTF-8 spell another name: ├£ (C3 9C)
    // is not the host's Ü.
    make_file("\xC3\x9C.TXT", "U umlaut");
    EXPECT_EQ(dos_contents("\x9A.TXT"), "U umlaut");
    EXPECT_EQ(dos_contents("\xC3\x9C.TXT"), "<unopened>");
}

TEST_F(DosNames, SearchesShowTheCodePagesNames) {
    for (const char* name : {"M" HOST_UE "LLER.TXT", "m" HOST_ue "de.txt", "ZO" HOST_E_UML ".TXT",
                             "\xE2\x98\xBA.TXT", "F" DOS_UE ".TXT", "PLAIN.TXT"})
        make_file(name, "x");
    // Names with a character the code page lacks are passed over, as
    // names that are no 8.3 names are.
    EXPECT_EQ(all("*.TXT"),
              (Names{"F" DOS_UE ".TXT", "M" DOS_UE "DE.TXT", "M" DOS_UE "LLER.TXT", "PLAIN.TXT"}));
    EXPECT_EQ(all("m" DOS_ue "*.*"), (Names{"M" DOS_UE "DE.TXT", "M" DOS_UE "LLER.TXT"}));
    EXPECT_EQ(all("m" DOS_ue "ller.txt"), (Names{"M" DOS_UE "LLER.TXT"}));
    EXPECT_EQ(all("ZO?.TXT"), Names{});
    EXPECT_EQ(dos_contents("ZO?.TXT"), "<unopened>");
    // Two host spellings of one DOS name are a clash, as case variants are.
    make_file("F" HOST_UE ".TXT", "x");
    FindBlock block;
    EXPECT_EQ(dos_find_first("F*.TXT", 0x31, &block), DOS_NAME_CLASH);
}

// The working directory's host names, as DOS shows the current directory.
TEST_F(DosNames, TheCurrentDirectoryInTheCodePage) {
    make_dir("M" HOST_UE "LLER");
    make_dir("M" HOST_UE "LLER/ZO" HOST_E_UML);
    setenv("DOSDRIVE_C", dir.c_str(), 1);
    ASSERT_EQ(chdir(host("M" HOST_UE "LLER/ZO" HOST_E_UML).c_str()), 0);
    ASSERT_TRUE(dos_init());
    char text[DOS_DIRECTORY_SIZE];
    ASSERT_EQ(dos_current_directory(0, text), DOS_OK);
    EXPECT_EQ(std::string(text), "M" DOS_UE "LLER\\ZO?");
}
