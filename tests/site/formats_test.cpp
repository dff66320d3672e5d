// The end-to-end tests' byte writers (tests/e2e/lib.sh) against the layouts
// of site/formats.h: each writer's file, byte for byte, as the header's
// offsets and sizes build it (the year file's through the calmove tests'
// builders, which follow the header).
#include <gtest/gtest.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include "../calmove/calmove_fixture.h"
#include "site/formats.h"

namespace {

namespace fs = std::filesystem;

// Stores the low byte first, so 300 (0x012C) becomes 2C 01. The string is not grown: at and at + 1
// must already lie inside b. Bits above the sixteenth are dropped.
void put16(std::string& b, size_t at, unsigned v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8 & 0xFF);
}

// Low byte first as in put16, over four bytes that must already exist: 900000 (0x000DBBA0) becomes
// A0 BB 0D 00.
void put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = char(v >> (8 * i) & 0xFF);
}

// What the shell commands write to $out after sourcing lib.sh.
class LibWriters : public ::testing::Test {
  protected:
    fs::path dir;

    void SetUp() override {
        // mkdtemp replaces the X's in place, so the name has to be a writable array, and dir takes
        // it only once the call has succeeded.
        char name[] = "/tmp/zol-formats.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Null when lib.sh skips (no tmux).
    std::optional<std::string> run(const std::string& commands) {
        fs::path script = dir / "writer.sh", out = dir / "out";
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete on disk before bash opens it. out is set after lib.sh is sourced, so the
        // commands see this value.
        std::ofstream(script) << ". '" ZOL_SOURCE_DIR "/tests/e2e/lib.sh'\n"
                              << "out='" << out.string() << "'\n"
                              << commands << "\n";
        int status = std::system(("bash '" + script.string() + "' >/dev/null").c_str());
        // Status 77 means skip and is tested before the expectation below, so a skip does not
        // count as a failure. Other non-zero statuses fail the test but do not stop it: whatever
        // is in out is still returned for comparison, and a file that was not written gives an
        // empty string.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
        EXPECT_EQ(status, 0) << commands;
        std::ifstream in(out, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
};

struct MailboxRecord {
    uint32_t number;
    unsigned status;
};

// Builds the expected file: a header with the 16-bit count, then one fixed-size record after
// another. Bytes not set here stay zero, so the comparison also requires zeros from the shell
// writer there.
std::string mailbox(const std::vector<MailboxRecord>& records) {
    std::string b(MAILBOX_HEADER_SIZE, '\0');
    put16(b, MAILBOX_COUNT_AT, unsigned(records.size()));
    for (const MailboxRecord& r : records) {
        std::string rec(MAILBOX_RECORD_SIZE, '\0');
        put32(rec, MAILBOX_NUMBER_AT, r.number);
        rec[MAILBOX_STATUS_AT] = char(r.status);
        b += rec;
    }
    return b;
}

TEST_F(LibWriters, MailboxFollowsTheLayout) {
    std::vector<MailboxRecord> many;
    std::string args;
    for (unsigned i = 0; i < 300; i++) { // a count past one byte
        // args and many must describe the same records. An odd i is unused, spelled :128 for the
        // shell; an even i leaves the status out and expects 0.
        many.push_back({900000 + i, i % 2 ? MAILBOX_STATUS_UNUSED : 0u});
        args += " " + std::to_string(900000 + i) + (i % 2 ? ":128" : "");
    }
    // The cases cover an empty mailbox, a number needing a third byte (70000 is 0x11170) and the
    // largest number and status their fields can hold.
    const struct {
        std::string args;
        std::vector<MailboxRecord> records;
    } cases[] = {
        {"", {}},
        {"123 124:128 70000:5", {{123, 0}, {124, MAILBOX_STATUS_UNUSED}, {70000, 5}}},
        {"4294967295:255", {{4294967295u, 255}}},
        {args, many},
    };
    for (const auto& c : cases) {
        std::optional<std::string> got = run("e2e_mailbox \"$out\" " + c.args);
        if (!got) GTEST_SKIP() << "tmux is not installed";
        EXPECT_EQ(*got, mailbox(c.records)) << c.args.substr(0, 40);
    }
}

TEST_F(LibWriters, UserBaseHeaderFollowsTheLayout) {
    // The old and new kinds differ in magic and in header length, and the string's size checks the
    // length too. 512 is 0x0200, so a lost or swapped high byte would show.
    const struct {
        std::string args;
        unsigned magic, size, count;
    } cases[] = {
        {"old 3", USERBASE_MAGIC_OLD, USERBASE_HEADER_OLD, 3},
        {"new 0", USERBASE_MAGIC_NEW, USERBASE_HEADER_NEW, 0},
        {"new 512", USERBASE_MAGIC_NEW, USERBASE_HEADER_NEW, 512},
    };
    for (const auto& c : cases) {
        std::optional<std::string> got = run("e2e_userbase_header " + c.args + " > \"$out\"");
        if (!got) GTEST_SKIP() << "tmux is not installed";
        std::string want(c.size, '\0');
        put16(want, USERBASE_MAGIC_AT, c.magic);
        put16(want, USERBASE_COUNT_AT, c.count);
        EXPECT_EQ(*got, want) << c.args;
    }
}

// Text, a NUL, then fill up to width: field("AB", 5, '\xFF') gives 41 42 00 FF FF. The text may
// have at most width - 1 characters; with more, the unsigned subtraction would wrap round.
std::string field(const std::string& text, size_t width, char fill) {
    std::string f = text + '\0';
    return f + std::string(width - f.size(), fill);
}

TEST_F(LibWriters, UserRecordFollowsTheLayout) {
    // The fill goes to the shell as an octal escape: \377 is 0xFF and \356 is 0xEE. The first case
    // leaves out both the aux text and the fill, and expects an empty text and zeros.
    const struct {
        std::string args;
        std::string name, directory, aux;
        char fill;
    } cases[] = {
        {"ANNA 'C:\\ZOL\\ANNA\\'", "ANNA", "C:\\ZOL\\ANNA\\", "", '\0'},
        {"CARL 'C:\\ZOL\\CARL\\' 'aux text' '\\377'", "CARL", "C:\\ZOL\\CARL\\", "aux text",
         '\xFF'},
        {"ABCDEFGHIJKLMNO D: '' '\\356'", "ABCDEFGHIJKLMNO", "D:", "", '\xEE'}, // the longest name
    };
    for (const auto& c : cases) {
        std::optional<std::string> got = run("e2e_user_record " + c.args + " > \"$out\"");
        if (!got) GTEST_SKIP() << "tmux is not installed";
        // The fill starts out over the whole record, so bytes outside the three fields are
        // expected to hold it too.
        std::string want(USER_RECORD_SIZE, c.fill);
        // Each replace puts in exactly as many bytes as it takes out, so the record keeps its size
        // and the later offsets stay right.
        want.replace(USER_NAME_AT, sizeof UserRecord{}.name,
                     field(c.name, sizeof UserRecord{}.name, c.fill));
        want.replace(USER_DIRECTORY_AT, sizeof UserRecord{}.directory,
                     field(c.directory, sizeof UserRecord{}.directory, c.fill));
        want.replace(USER_AUX_TEXT_AT, sizeof UserRecord{}.aux_text,
                     field(c.aux, sizeof UserRecord{}.aux_text, c.fill));
        EXPECT_EQ(*got, want) << c.args;
    }
}

// Counts days from 1 January 1900, which is day 0. 1 January 1922 is 22 * 365 + 5 leap days =
// 8035, since 1900 was no leap year.
unsigned old_day(std::chrono::year_month_day date) {
    using namespace std::chrono;
    return unsigned((sys_days{date} - sys_days{1900y / January / 1}).count());
}

TEST_F(LibWriters, OldMonthFileFollowsTheLayout) {
    using namespace std::chrono;
    std::string long_line(150, 'L'); // a block longer than the least
    std::optional<std::string> got =
        run("e2e_old_month \"$out\" 1990-03-05 '9:00 Pay rent' '@10:30 Meeting' "
            "-- 1990-03-06 -- 1990-03-31 " +
            long_line);
    if (!got) GTEST_SKIP() << "tmux is not installed";

    const struct {
        year_month_day date;
        std::vector<std::string> lines;
    } days[] = {
        {1990y / March / 5, {"9:00 Pay rent", "@10:30 Meeting"}},
        {1990y / March / 6, {}},
        {1990y / March / 31, {long_line}},
    };
    std::string want(MONTH_INDEX_SIZE, '\0');
    unsigned entry = 0;
    for (const auto& d : days) {
        // A day's block is its lines, each closed by a NUL, then the end mark. A day without
        // lines, like 6 March, still gets a block holding just the mark and padding.
        std::string block;
        for (const std::string& line : d.lines) block += line + '\0';
        block += char(MONTH_BLOCK_END);
        // Only short blocks are padded, with spaces after the end mark; the 150-character line
        // keeps its own length.
        if (block.size() < MONTH_BLOCK_MIN) block.resize(MONTH_BLOCK_MIN, ' ');
        size_t at = entry++ * MONTH_ENTRY_SIZE;
        put16(want, at + MONTH_ENTRY_DAY_AT, old_day(d.date));
        // The offset must be taken before the block is appended, while want.size() is still where
        // the block will begin. The first block therefore starts at MONTH_INDEX_SIZE.
        put16(want, at + MONTH_ENTRY_OFFSET_AT, unsigned(want.size()));
        want += block;
    }
    EXPECT_EQ(*got, want);
    // The year file's day numbers: the old ones less the difference.
    EXPECT_EQ(old_day(1922y / January / 1), unsigned(MONTH_DAY_OFFSET));
}

TEST_F(LibWriters, YearFileFollowsTheLayout) {
    std::optional<std::string> got =
        run("e2e_year_header \"$out\" 1990 4; e2e_year_index \"$out\" 63 1; "
            "e2e_year_index \"$out\" 365 4; "
            "e2e_day_record \"$out\" 1 1990-03-05 3 0 7 8 252 287; "
            "e2e_appointment \"$out\" 3 1990-03-05 21 0 1 2 'Pay rent'; "
            "e2e_appointment \"$out\" 2 1990-03-05 23 55 0 0 '" +
            std::string(APPOINTMENT_TEXT_MAX, 'T') + "'; e2e_day_record \"$out\" 4 1990-12-31 0");
    if (!got) GTEST_SKIP() << "tmux is not installed";
    Bytes want = year_header(1990);
    set_record_count(want, 4);
    set_day_index(want, 63, 1);
    set_day_index(want, 365, 4);
    // Day record 1 leads to appointment 3, which leads to 2, which ends the list with 0. The shell
    // writes 3 before 2, so its writer must place a record by number and not by order of writing.
    put_day_record(want, 1, day_of(1990, 3, 5), 3, {0, 7, 8, 252, 287});
    put_appointment(want, 3, day_of(1990, 3, 5), 21, 0, true, 2, "Pay rent");
    put_appointment(want, 2, day_of(1990, 3, 5), 23, 55, false, 0,
                    std::string(APPOINTMENT_TEXT_MAX, 'T'));
    put_day_record(want, 4, day_of(1990, 12, 31), 0, {});
    EXPECT_EQ(*got, std::string(want.begin(), want.end()));
}

} // namespace
