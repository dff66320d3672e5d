// The version signature parse, the qualification of the typed install
// directory and the paths of files in a directory.
#include "install_fixture.h"

namespace {

struct SignatureCase {
    const char* bytes_3_to_7; // five bytes from offset 3
    int major, minor;         // minor 77: left as it was
};

TEST(ParseVersionSignature, TextAndNumericForms) {
    const SignatureCase cases[] = {
        {"ZOL4K", 4, 20},       {"ZOL4\x91", 4, 90},       {"ZOL49", 4, 9}, {"ZOL4A", 4, 10},
        {"ZOL4Z", 4, 35},       {"ZOL5 ", 5, -23},         // ' ' - 55, as a signed byte
        {"ZOL4\x05", 4, -50},                              // below '0': 5 - 55
        {"ZOL\x04\x0b", 4, 11},                            // numeric form
        {"ZOL\x05\x14", 5, 20}, {"ZOL\xff\x80", -1, -128}, // numeric bytes are signed
        {"ZOL0K", 0, 20},                                  // "0": major 0, taken as invalid
        {"ZOL:1", 58, 49},                                 // ':' is no digit: numeric form
        {"zol4K", 0, 77},                                  // lower case: no product word
        {"ZOM4K", 0, 77},
    };
    for (const SignatureCase& c : cases) {
        uint8_t block[16];
        std::memset(block, 0xAA, sizeof block);
        std::memcpy(block + 3, c.bytes_3_to_7, 5);
        int8_t major = 99, minor = 77;
        parse_version_signature(block, &major, &minor);
        EXPECT_EQ(major, c.major) << c.bytes_3_to_7;
        EXPECT_EQ(minor, c.minor) << c.bytes_3_to_7;
    }
}

TEST(ParseVersionSignature, OnlyBytesThreeToSevenCount) {
    uint8_t block[16];
    std::memset(block, 0, sizeof block);
    std::memcpy(block + 3, "ZOL4K", 5);
    int8_t major = 0, minor = 0;
    parse_version_signature(block, &major, &minor);
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 20);
}

class QualifyDirectory : public InstallTest {};

struct QualifyCase {
    const char* cwd; // host folder under drive A:, the current directory
    const char* typed;
    const char* qualified;
};

TEST_F(QualifyDirectory, Cases) {
    std::filesystem::create_directories(a + "/SUB/DIR");
    const QualifyCase cases[] = {
        {"", "C:\\ZOL", "C:\\ZOL"},
        {"", "C:\\ZOL\\", "C:\\ZOL"},
        {"", "ZOL", "A:\\ZOL"},
        {"", "", "A:"},
        {"", "\\ZOL", "A:\\ZOL"},
        {"", "D:\\", "D:"},
        {"", "D:", "D:"},
        {"", "D:ZOL", "D:\\ZOL"},
        {"", "Q:ZOL", "Q:\\ZOL"},     // invalid drive: counts as its root
        {"", "AB:ZOL", "AB:ZOL"},     // longer drive part: as typed
        {"", "ZOL\\\\", "A:\\ZOL\\"}, // only one backslash goes
        {"", "..\\X", "A:\\..\\X"},   // nothing resolved
        {"/SUB/DIR", "ZOL", "A:\\SUB\\DIR\\ZOL"},
        {"/SUB/DIR", "", "A:\\SUB\\DIR"},
        {"/SUB/DIR", "A:X", "A:\\SUB\\DIR\\X"},
        {"/SUB/DIR", "A:\\X", "A:\\X"},
        {"/SUB/DIR", "D:X", "D:\\X"},
    };
    for (const QualifyCase& q : cases) {
        ASSERT_EQ(chdir((a + q.cwd).c_str()), 0);
        ASSERT_EQ(dos_init(), 0);
        char out[QUALIFY_BUFFER_SIZE];
        std::memset(out, 'x', sizeof out);
        qualify_directory(out, q.typed);
        EXPECT_STREQ(out, q.qualified) << "typed '" << q.typed << "' in A:" << q.cwd;
    }
}

TEST_F(QualifyDirectory, LongestResultFitsTheBuffer) {
    // A current directory of 62 characters and 49 typed ones.
    std::string path = a;
    std::string dos;
    for (int i = 0; i < 7; i++) {
        path += "/DIRNAME" + std::to_string(i);
        dos += (i ? "\\" : "") + std::string("DIRNAME") + std::to_string(i);
    }
    std::filesystem::create_directories(path);
    ASSERT_EQ(chdir(path.c_str()), 0);
    ASSERT_EQ(dos_init(), 0);
    char cwd[64];
    ASSERT_EQ(current_directory('A', cwd), 0);
    ASSERT_EQ(std::string(cwd), dos);
    std::string typed(49, 'X');
    char out[QUALIFY_BUFFER_SIZE];
    qualify_directory(out, typed.c_str());
    EXPECT_EQ(std::string(out), "A:\\" + dos + "\\" + typed);
}

// A directory is cut after 63 characters, the whole path after 79.
TEST(BuildFilePath, LimitsOfTheDirectoryAndThePath) {
    char out[80];
    build_file_path(out, "C:\\ZOL\\", "ZOL.CF5");
    EXPECT_STREQ(out, "C:\\ZOL\\ZOL.CF5");
    std::string dir70(70, 'D'), name30(30, 'N');
    build_file_path(out, dir70.c_str(), "X.DAT");
    EXPECT_EQ(std::string(out), std::string(63, 'D') + "X.DAT");
    std::memset(out, '?', sizeof out);
    build_file_path(out, dir70.c_str(), name30.c_str());
    EXPECT_EQ(std::string(out), std::string(63, 'D') + std::string(16, 'N'));
}

} // namespace
