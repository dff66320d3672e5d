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

enum : unsigned {
    HEADER_SIZE = 1024,
    RECORD_SIZE = 64,
    MAX_RECORDS = 65535,
    OLD_HEADER_SIZE = 128,
    OLD_ENTRIES = 32,
    OLD_BLOCK_USED = 2046,
    DAY_NUMBER = 1,    // 2 January 1990, counted from 1 January 1990
    FIRST_DAY = 24837, // 1 January 1990, counted from 1 January 1922
    OLD_DAY_OFFSET = 8035,
    CTRL_Z = 26,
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
    std::string b(HEADER_SIZE + (chain + 1) * RECORD_SIZE, '\0');
    put16(b, 0, 0x9119);
    put16(b, 8, chain + 1); // record_count
    put16(b, 10, 1990);
    put16(b, 12, FIRST_DAY);
    put16(b, 14 + 2 * DAY_NUMBER, 1); // the day record in slot 1
    size_t day = HEADER_SIZE;
    put16(b, day, 0x9219);
    put16(b, day + 4, chain ? 2 : 0);
    put16(b, day + 6, FIRST_DAY + DAY_NUMBER);
    b[day + 8 + 96 / 8] = char(0x80); // 8:00 is slot 96
    for (unsigned i = 0; i < chain; i++) {
        size_t at = HEADER_SIZE + (i + 1) * RECORD_SIZE;
        put16(b, at, 0x9319);
        put16(b, at + 4, i + 1 < chain ? i + 3 : 0);
        put16(b, at + 6, FIRST_DAY + DAY_NUMBER);
        b[at + 10] = 0; // 8:00 to 8:00
        b[at + 11] = 8;
        b[at + 12] = 0;
        b[at + 13] = 8;
        std::snprintf(&b[at + 14], 50, "Existing %u", i);
    }
    return b;
}

// The lines go into as many blocks of the day as they need, each entry of
// the header naming the same day.
static std::string month_file(unsigned add) {
    std::string header(OLD_HEADER_SIZE, '\0'), blocks, block;
    unsigned entries = 0;
    auto end_block = [&]() {
        block += char(CTRL_Z);
        while (block.size() < OLD_HEADER_SIZE) block += ' ';
        put16(header, 4 * entries, FIRST_DAY + DAY_NUMBER + OLD_DAY_OFFSET);
        put16(header, 4 * entries + 2, unsigned(OLD_HEADER_SIZE + blocks.size()));
        entries++;
        blocks += block;
        block.clear();
    };
    for (unsigned i = 0; i < add; i++) {
        char line[64];
        int n = std::snprintf(line, sizeof line, "23:59 Item %u", i);
        if (block.size() + size_t(n) + 2 > OLD_BLOCK_USED) end_block();
        if (entries == OLD_ENTRIES) {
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
    if (chain + 1 > MAX_RECORDS) {
        std::fprintf(stderr, "calmove_chain: CHAIN too large\n");
        return 2;
    }
    put(dir + "/AP1990.ZOL", year_file(unsigned(chain)));
    put(dir + "/AP011990.ZOL", month_file(unsigned(add)));
    return 0;
}
