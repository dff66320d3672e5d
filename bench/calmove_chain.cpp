// Makes the folder of calmove's long-chain benchmark: a year file AP1990.ZOL
// with one day (2 January 1990) of CHAIN appointments at 8:00, and an old
// month file AP011990.ZOL adding ADD more to that day at 23:59, each with a
// text of its own, so that every insertion walks the whole chain.
// Usage: calmove_chain DIR CHAIN ADD   (CHAIN + 1 at most 65,535)
#include <fcntl.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "site/formats.h"

enum : unsigned {
    OLD_BLOCK_USED = 2046,
    DAY_NUMBER = 1,    // 2 January 1990, counted from 1 January 1990
    FIRST_DAY = 24837, // 1 January 1990, counted from 1 January 1922
};

static void put16(std::string& b, size_t at, unsigned value) {
    b[at] = char(value & 0xFF);
    b[at + 1] = char(value >> 8);
}

static void put(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) ||
        close(fd) != 0) {
        perror(path.c_str());
        _exit(1);
    }
}

static std::string year_file(unsigned chain) {
    std::string b(year_record_offset(chain + 2), '\0');
    put16(b, YEAR_MAGIC_AT, YEAR_FILE_MAGIC);
    put16(b, YEAR_RECORD_COUNT_AT, chain + 1);
    put16(b, YEAR_YEAR_AT, 1990);
    put16(b, YEAR_FIRST_DAY_AT, FIRST_DAY);
    put16(b, YEAR_DAY_INDEX_AT + 2 * DAY_NUMBER, 1); // the day record in slot 1
    size_t day = year_record_offset(1);
    put16(b, day + DAY_MAGIC_AT, DAY_RECORD_MAGIC);
    put16(b, day + DAY_FIRST_APPOINTMENT_AT, chain ? 2 : 0);
    put16(b, day + DAY_DAY_AT, FIRST_DAY + DAY_NUMBER);
    b[day + DAY_BUSY_MAP_AT + 96 / 8] = char(0x80); // 8:00 is slot 96
    for (unsigned i = 0; i < chain; i++) {
        size_t at = year_record_offset(i + 2);
        put16(b, at + APPOINTMENT_MAGIC_AT, APPOINTMENT_MAGIC);
        put16(b, at + APPOINTMENT_NEXT_AT, i + 1 < chain ? i + 3 : 0);
        put16(b, at + APPOINTMENT_DAY_AT, FIRST_DAY + DAY_NUMBER);
        b[at + APPOINTMENT_START_MINUTE_AT] = 0; // 8:00 to 8:00
        b[at + APPOINTMENT_START_HOUR_AT] = 8;
        b[at + APPOINTMENT_END_MINUTE_AT] = 0;
        b[at + APPOINTMENT_END_HOUR_AT] = 8;
        std::snprintf(&b[at + APPOINTMENT_TEXT_AT], APPOINTMENT_TEXT_FIELD, "Existing %u", i);
    }
    return b;
}

// The lines go into as many blocks of the day as they need, each entry of
// the header naming the same day.
static std::string month_file(unsigned add) {
    std::string header(MONTH_INDEX_SIZE, '\0'), blocks, block;
    unsigned entries = 0;
    auto end_block = [&]() {
        block += char(MONTH_BLOCK_END);
        while (block.size() < MONTH_BLOCK_MIN) block += ' ';
        size_t entry = MONTH_ENTRY_SIZE * entries;
        put16(header, entry + MONTH_ENTRY_DAY_AT, FIRST_DAY + DAY_NUMBER + MONTH_DAY_OFFSET);
        put16(header, entry + MONTH_ENTRY_OFFSET_AT, unsigned(MONTH_INDEX_SIZE + blocks.size()));
        entries++;
        blocks += block;
        block.clear();
    };
    for (unsigned i = 0; i < add; i++) {
        char line[64];
        int n = std::snprintf(line, sizeof line, "23:59 Item %u", i);
        if (block.size() + size_t(n) + 2 > OLD_BLOCK_USED) end_block();
        if (entries == MONTH_ENTRY_COUNT) {
            std::fprintf(stderr, "calmove_chain: ADD too large for one month file\n");
            _exit(2);
        }
        block.append(line, size_t(n));
        block += '\0';
    }
    end_block();
    return header + blocks;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DIR CHAIN ADD\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    unsigned long chain = std::strtoul(argv[2], nullptr, 10);
    unsigned long add = std::strtoul(argv[3], nullptr, 10);
    if (chain + 1 > YEAR_RECORD_MAX) {
        std::fprintf(stderr, "calmove_chain: CHAIN too large\n");
        return 2;
    }
    put(dir + "/AP1990.ZOL", year_file(unsigned(chain)));
    put(dir + "/AP011990.ZOL", month_file(unsigned(add)));
    return 0;
}
