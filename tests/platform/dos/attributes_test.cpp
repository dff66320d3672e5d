// The user.DOSATTRIB codec against the values of dosattrib_values.txt
// (written or read by a real smbd), and its updates byte for byte.
#include <gtest/gtest.h>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "platform/dos/attributes.h"

namespace {

// Turns hex digits, with or without a leading "0x", into bytes. A bare "0x" gives an empty vector,
// and an odd last digit is dropped.
std::vector<uint8_t> bytes(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = hex.rfind("0x", 0) == 0 ? 2 : 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The inverse of bytes(), always with "0x" and lowercase digits. The tests compare its result as
// text, so expected values must be written the same way.
std::string hex(const uint8_t* p, size_t length) {
    std::string out = "0x";
    char two[3];
    for (size_t i = 0; i < length; i++) {
        std::snprintf(two, sizeof two, "%02x", p[i]);
        out += two;
    }
    return out;
}

// One fixture line: a label, the attribute's bytes in hex, and the text decode() must return for
// them.
struct Value {
    std::string name, value, decoded;
};

// Blank lines and lines starting with # are skipped; the three fields are split at white space, so
// none may contain a space. A file that cannot be opened gives an empty list, not an error.
std::vector<Value> fixture_values() {
    std::ifstream in(ZOL_TEST_DATA "/dosattrib_values.txt");
    std::vector<Value> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Value v;
        fields >> v.name >> v.value >> v.decoded;
        out.push_back(v);
    }
    return out;
}

// The word as lowercase hex without prefix or leading zeros (0x21 gives "21"), or "-" when the
// codec refuses the value.
std::string decode(const std::string& value) {
    std::vector<uint8_t> b = bytes(value);
    // A marker, so that a refused value can be shown to leave the caller's word untouched.
    uint32_t word = 0xdeadbeef;
    if (!dosattrib_decode(b.data(), b.size(), &word)) {
        EXPECT_EQ(word, 0xdeadbeef) << "a failed decoding wrote the word";
        return "-";
    }
    char text[16];
    std::snprintf(text, sizeof text, "%x", unsigned(word));
    return text;
}

} // namespace

TEST(DosAttrib, DecodesWhatSambaWritesAndReads) {
    std::vector<Value> values = fixture_values();
    // Without this a missing or truncated fixture would pass, as the loop would have nothing to
    // check.
    ASSERT_GT(values.size(), 40u);
    for (const Value& v : values) EXPECT_EQ(decode(v.value), v.decoded) << v.name << " " << v.value;
}

// The record's word counts, not the text before it: text "0x1" with word 0x02 plus 0x20 becomes
// "0x22" and 0x22. That text is one byte longer, so the padding that aligns the record's fields
// changes too, and 24 bytes become 28.
TEST(DosAttrib, AddsBitsKeepingTheRest) {
    struct Case {
        const char* what;
        const char* value;
        uint32_t bits;
        const char* expected; // "" when the value is left alone
    } cases[] = {
        {"v5 already archived: unchanged", "0x0000050005000000110000002000000065deaf676e93dd01",
         0x20, "0x0000050005000000110000002000000065deaf676e93dd01"},
        {"v5", "0x00000500050000001100000000000000839fb0676e93dd01", 0x20,
         "0x00000500050000001100000020000000839fb0676e93dd01"},
        {"v5 without the attribute flag gains it",
         "0x000005000500000010000000210000000005b57d968dc001", 0x20,
         "0x000005000500000011000000210000000005b57d968dc001"},
        {"a longer text moves the record", "0x307831000500050011000000020000000005b57d968dc001",
         0x20, "0x30783232000005000500000011000000220000000005b57d968dc001"},
        {"v1 keeps sizes and times",
         "0x00000100010000000100000000000000050000000000000000100000000000000005b57d968dc001"
         "0005b57d968dc001",
         0x20,
         "0x00000100010000002100000000000000050000000000000000100000000000000005b57d968dc001"
         "0005b57d968dc001"},
        {"v2 keeps its flags and name",
         "0x0000020002000000070000000400000000000000050000000000000000100000000000000005b57d968dc00"
         "1"
         "0005b57d968dc0010005b57d968dc0014e414d4500",
         0x20,
         "0x0000020002000000070000002400000000000000050000000000000000100000000000000005b57d968dc00"
         "1"
         "0005b57d968dc0010005b57d968dc0014e414d4500"},
        {"a shorter text moves the record",
         "0x30786666666666666600030003000000300000000100000000000000050000000000000000100000000000"
         "000005b57d968dc0010005b57d968dc001",
         0x20,
         "0x307832310000030003000000310000002100000000000000050000000000000000100000000000000005b5"
         "7d968dc0010005b57d968dc001"},
        {"v5 bytes behind the record stay",
         "0x000005000500000011000000010000000005b57d968dc00178797a", 0x20,
         "0x000005000500000011000000210000000005b57d968dc00178797a"},
        {"text", "0x307833", 0x20, "0x30783233"},
        {"text with its NUL", "0x3078323100", 0x04, "0x3078323500"},
        {"undecodable", "0x0000050004000000000000000000000000000000000000000000", 0x20, ""},
        {"empty", "0x", 0x20, ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> in = bytes(c.value);
        uint8_t out[DOSATTRIB_MAX];
        size_t n = dosattrib_add(in.data(), in.size(), c.bits, out, sizeof out);
        EXPECT_EQ(n == 0 ? "" : hex(out, n), c.expected) << c.what;
        // Nothing was written to decode, and n - 1 below would wrap around to a huge size.
        if (n == 0) continue;
        uint32_t word = 0;
        ASSERT_TRUE(dosattrib_decode(out, n, &word)) << c.what;
        uint32_t before = 0;
        // The input is decoded as well, so that the new word is checked against the old one and
        // not only against the expected bytes.
        ASSERT_TRUE(dosattrib_decode(in.data(), in.size(), &before));
        EXPECT_EQ(word, before | c.bits) << c.what;
        // No room: nothing.
        EXPECT_EQ(dosattrib_add(in.data(), in.size(), c.bits, out, n - 1), 0u) << c.what;
    }
}

TEST(DosAttrib, NewRecordIsSambas) {
    // B.TXT of the fixture: smbd took its creation time from the file's
    // birth, 2026-12-24 06:17:08.625006041 UTC.
    struct tm tm = {};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 24;
    tm.tm_hour = 6;
    tm.tm_min = 17;
    tm.tm_sec = 8;
    // timegm reads the fields as UTC, whatever the host's time zone. The record counts in units of
    // 100 ns, so 625006041 ns is stored as 6250060 units and the last 41 ns are lost.
    struct timespec born = {timegm(&tm), 625006041};
    uint8_t out[DOSATTRIB_MAX];
    size_t n = dosattrib_new(0x21, born, out, sizeof out);
    EXPECT_EQ(hex(out, n), "0x000005000500000011000000210000004ce8af676e93dd01");
    // The record takes 24 bytes, so a buffer of 23 is one too short and must give 0.
    EXPECT_EQ(dosattrib_new(0x21, born, out, 23), 0u);
}
