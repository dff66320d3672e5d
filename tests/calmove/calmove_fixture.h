// Shared fixture of the calmove tests: a fresh DOS drive C: in a temporary
// directory (the current directory), the memory device, host-side file
// helpers, and builders of expected year file bytes that follow the file
// format (site/formats.h) field by field, independent of the store's own
// encoding.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include "calmove/yearfile.h"
#include "site/formats.h"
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
    Bytes b(YEAR_HEADER_SIZE, 0);
    put16(b, YEAR_MAGIC_AT, YEAR_FILE_MAGIC);
    put16(b, YEAR_YEAR_AT, unsigned(year));
    put16(b, YEAR_FIRST_DAY_AT, day_of(year, 1, 1));
    return b;
}
inline size_t slot_offset(unsigned n) {
    return year_record_offset(n);
}
inline void set_record_count(Bytes& b, unsigned n) {
    put16(b, YEAR_RECORD_COUNT_AT, n);
}
inline void set_free_head(Bytes& b, unsigned n) {
    put16(b, YEAR_FREE_HEAD_AT, n);
}
inline void set_day_index(Bytes& b, unsigned i, unsigned n) {
    put16(b, YEAR_DAY_INDEX_AT + 2 * i, n);
}
inline void grow_to_slot(Bytes& b, unsigned n) {
    if (b.size() < slot_offset(n) + YEAR_RECORD_SIZE)
        b.resize(slot_offset(n) + YEAR_RECORD_SIZE, 0);
}
// A day record with the busy bits of the given five-minute slots.
inline void put_day_record(Bytes& b, unsigned n, unsigned day, unsigned first,
                           std::initializer_list<unsigned> busy_slots) {
    grow_to_slot(b, n);
    size_t o = slot_offset(n);
    std::fill(b.begin() + o, b.begin() + o + YEAR_RECORD_SIZE, 0);
    put16(b, o + DAY_MAGIC_AT, DAY_RECORD_MAGIC);
    put16(b, o + DAY_FIRST_APPOINTMENT_AT, first);
    put16(b, o + DAY_DAY_AT, day);
    for (unsigned s : busy_slots) b[o + DAY_BUSY_MAP_AT + s / 8] |= uint8_t(0x80 >> (s % 8));
}
inline void put_appointment(Bytes& b, unsigned n, unsigned day, unsigned hour, unsigned minute,
                            bool marked, unsigned next, const std::string& text) {
    grow_to_slot(b, n);
    size_t o = slot_offset(n);
    std::fill(b.begin() + o, b.begin() + o + YEAR_RECORD_SIZE, 0);
    put16(b, o + APPOINTMENT_MAGIC_AT, APPOINTMENT_MAGIC);
    b[o + APPOINTMENT_FLAGS_AT] = marked ? uint8_t(APPOINTMENT_MARKED) : uint8_t(0);
    put16(b, o + APPOINTMENT_NEXT_AT, next);
    put16(b, o + APPOINTMENT_DAY_AT, day);
    b[o + APPOINTMENT_START_MINUTE_AT] = uint8_t(minute);
    b[o + APPOINTMENT_START_HOUR_AT] = uint8_t(hour);
    b[o + APPOINTMENT_END_MINUTE_AT] = uint8_t(minute);
    b[o + APPOINTMENT_END_HOUR_AT] = uint8_t(hour);
    memcpy(&b[o + APPOINTMENT_TEXT_AT], text.data(),
           std::min<size_t>(text.size(), APPOINTMENT_TEXT_MAX));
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
    unsigned d = get16(b, YEAR_DAY_INDEX_AT + 2 * i);
    if (d == 0) return list;
    unsigned cur = get16(b, slot_offset(d) + DAY_FIRST_APPOINTMENT_AT);
    while (cur != 0 && list.size() < 1000) {
        size_t o = slot_offset(cur);
        if (o + YEAR_RECORD_SIZE > b.size()) break;
        const char* text = reinterpret_cast<const char*>(&b[o + APPOINTMENT_TEXT_AT]);
        Stored s{b[o + APPOINTMENT_START_HOUR_AT], b[o + APPOINTMENT_START_MINUTE_AT],
                 b[o + APPOINTMENT_FLAGS_AT],
                 std::string(text, strnlen(text, APPOINTMENT_TEXT_FIELD))};
        EXPECT_EQ(b[o + APPOINTMENT_END_HOUR_AT], b[o + APPOINTMENT_START_HOUR_AT]);
        EXPECT_EQ(b[o + APPOINTMENT_END_MINUTE_AT], b[o + APPOINTMENT_START_MINUTE_AT]);
        list.push_back(s);
        cur = get16(b, o + APPOINTMENT_NEXT_AT);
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
    Bytes b(MONTH_INDEX_SIZE, 0);
    for (size_t k = 0; k < days.size(); k++) {
        put16(b, MONTH_ENTRY_SIZE * k + MONTH_ENTRY_DAY_AT, days[k].old_day);
        put16(b, MONTH_ENTRY_SIZE * k + MONTH_ENTRY_OFFSET_AT, unsigned(b.size()));
        b.insert(b.end(), days[k].block.begin(), days[k].block.end());
    }
    return b;
}
// The old day number (days from 1 January 1900) of a date.
inline unsigned old_day_of(int y, unsigned m, unsigned d) {
    return day_of(y, m, d) + MONTH_DAY_OFFSET;
}
// A day block: lines ended by NUL, the block by Ctrl-Z, padded with blanks
// to 128 bytes (a shorter read is no block).
inline std::string day_block(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) {
        s += l;
        s += '\0';
    }
    s += char(MONTH_BLOCK_END);
    if (s.size() < MONTH_BLOCK_MIN) s.resize(MONTH_BLOCK_MIN, ' ');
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
