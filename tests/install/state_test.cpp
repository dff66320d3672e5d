// The version signature parse of an installed product's files.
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

} // namespace
