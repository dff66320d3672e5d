// Shared fixture of the calmove tests: a fresh DOS drive C: in a temporary
// directory (the current directory), the memory device, host-side file
// helpers, and builders of expected year file bytes that follow the file
// format field by field (independent of the store's own encoding).
#pragma once
#include <gtest/gtest.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include "calmove/yearfile.h"
#include "console/console.h"
#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/dos/testing/fault.h"
#include "platform/bios/testing/memory_device.h"
#include "tests/support/drive_fixture.h"

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, size_t offset, unsigned value) {
    if (b.size() < offset + 2) b.resize(offset + 2);
    b[offset] = uint8_t(value);
    b[offset + 1] = uint8_t(value >> 8);
}

inline unsigned get16(const Bytes& b, size_t offset) {
    return offset + 2 <= b.size() ? unsigned(b[offset] | b[offset + 1] << 8) : 0xFFFFFFFF;
}

// Day number of a date, counted independently with the standard calendar.
inline uint16_t day_of(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    auto n = sys_days{year{y} / month{m} / day{d}} - sys_days{year{1922} / January / 1};
    return uint16_t(n.count());
}

// Expected year file bytes.
inline Bytes year_header(int year) {
    Bytes b(1024, 0);
    put16(b, 0, 0x9119);
    put16(b, 10, unsigned(year));
    put16(b, 12, day_of(year, 1, 1));
    return b;
}
inline size_t slot_offset(unsigned n) {
    return (n - 1) * 64 + 1024;
}
inline void set_record_count(Bytes& b, unsigned n) {
    put16(b, 8, n);
}
inline void set_free_head(Bytes& b, unsigned n) {
    put16(b, 6, n);
}
inline void set_day_index(Bytes& b, unsigned i, unsigned n) {
    put16(b, 14 + 2 * i, n);
}
inline void grow_to_slot(Bytes& b, unsigned n) {
    if (b.size() < slot_offset(n) + 64) b.resize(slot_offset(n) + 64, 0);
}
// A day record with the busy bits of the given five-minute slots.
inline void put_day_record(Bytes& b, unsigned n, unsigned day, unsigned first,
                           std::initializer_list<unsigned> busy_slots) {
    grow_to_slot(b, n);
    size_t o = slot_offset(n);
    std::fill(b.begin() + o, b.begin() + o + 64, 0);
    put16(b, o, 0x9219);
    put16(b, o + 4, first);
    put16(b, o + 6, day);
    for (unsigned s : busy_slots) b[o + 8 + s / 8] |= uint8_t(0x80 >> (s % 8));
}
inline void put_appointment(Bytes& b, unsigned n, unsigned day, unsigned hour, unsigned minute,
                            bool marked, unsigned next, const std::string& text) {
    grow_to_slot(b, n);
    size_t o = slot_offset(n);
    std::fill(b.begin() + o, b.begin() + o + 64, 0);
    put16(b, o, 0x9319);
    b[o + 2] = marked ? 1 : 0;
    put16(b, o + 4, next);
    put16(b, o + 6, day);
    b[o + 10] = uint8_t(minute);
    b[o + 11] = uint8_t(hour);
    b[o + 12] = uint8_t(minute);
    b[o + 13] = uint8_t(hour);
    memcpy(&b[o + 14], text.data(), text.size() < 49 ? text.size() : 49);
}

// One appointment as read back from a year file.
struct Stored {
    unsigned hour, minute, flags;
    std::string text;
    bool operator==(const Stored&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Stored& s) {
    return os << s.hour << ":" << s.minute << " flags " << s.flags << " '" << s.text << "'";
}

// The appointments of day index i of a year file, walked from its day record.
inline std::vector<Stored> stored_day(const Bytes& b, unsigned i) {
    std::vector<Stored> list;
    unsigned d = get16(b, 14 + 2 * i);
    if (d == 0) return list;
    unsigned cur = get16(b, slot_offset(d) + 4);
    while (cur != 0 && list.size() < 1000) {
        size_t o = slot_offset(cur);
        if (o + 64 > b.size()) break;
        Stored s{b[o + 11], b[o + 10], b[o + 2],
                 std::string(reinterpret_cast<const char*>(&b[o + 14]),
                             strnlen(reinterpret_cast<const char*>(&b[o + 14]), 50))};
        EXPECT_EQ(b[o + 13], b[o + 11]);
        EXPECT_EQ(b[o + 12], b[o + 10]);
        list.push_back(s);
        cur = get16(b, o + 4);
    }
    return list;
}

// An old month file: a 128-byte header of (old day number, block offset)
// entries, the blocks after it in order.
struct OldDay {
    unsigned old_day;
    std::string block;
};
inline Bytes month_file(const std::vector<OldDay>& days) {
    Bytes b(128, 0);
    for (size_t k = 0; k < days.size(); k++) {
        put16(b, 4 * k, days[k].old_day);
        put16(b, 4 * k + 2, unsigned(b.size()));
        b.insert(b.end(), days[k].block.begin(), days[k].block.end());
    }
    return b;
}
// The old day number (days from 1 January 1900) of a date.
inline unsigned old_day_of(int y, unsigned m, unsigned d) {
    return day_of(y, m, d) + 8035u;
}
// A day block: lines ended by NUL, the block by Ctrl-Z, padded with blanks
// to 128 bytes (a shorter read is no block).
inline std::string day_block(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) {
        s += l;
        s += '\0';
    }
    s += '\x1a';
    if (s.size() < 128) s.resize(128, ' ');
    return s;
}

class CalmoveTest : public DriveTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DriveTest::SetUp());
        fresh_screen();
        reset_screen();
        forget_dry_run_copies(); // a dry run of an earlier test
    }

    void write_file(const std::string& name, const Bytes& bytes) const {
        ::write_file(host(name), std::string(bytes.begin(), bytes.end()));
    }

    Bytes read_file(const std::string& name) const {
        std::string bytes = ::read_file(host(name));
        return Bytes(bytes.begin(), bytes.end());
    }

    bool exists(const std::string& name) const { return ::exists(host(name)); }

    // The names in the directory, temporary files included.
    std::set<std::string> names() const {
        Lines sorted = files(dir);
        return std::set<std::string>(sorted.begin(), sorted.end());
    }

    // The screen's rows, trailing blanks removed.
    static std::string row(int r) {
        std::string s = memory_row(r);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // Every row up to the last that is not blank, one per line.
    static std::string screen_text() {
        std::string all;
        for (const std::string& line : screen_lines()) all += line + "\n";
        return all;
    }
};
