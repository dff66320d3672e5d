/*
 * Walks a year file's bytes from the day index to each day record and along its chain of
 * appointments, stopping at the first rule broken. Days and appointments share one numbering of
 * slots, and one table of visited slots covers both. The header is checked before any slot is
 * followed, since the later steps rely on its count and first day.
 */
#include "fuzz/year_check.h"
#include "fuzz/support.h"
#include "site/formats.h"

// Low byte first; the casts keep a char above 127 from being sign-extended. The caller must know
// that at + 1 lies inside b.
static unsigned word(const std::string& b, size_t at) {
    return uint8_t(b[at]) | unsigned(uint8_t(b[at + 1])) << 8;
}

// Days from 1 January 1922 to 1 January of year.
static unsigned first_day_of(unsigned year) {
    // For 1990: 68 years of 365 days plus 17 leap days give 24837.
    unsigned days = 0;
    for (unsigned y = 1922; y < year; y++)
        days += (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
    return days;
}

std::vector<ReadAppointment> check_year_file(const std::string& b, unsigned year) {
    std::vector<ReadAppointment> out;
    FUZZ_CHECK(b.size() >= YEAR_HEADER_SIZE);
    FUZZ_CHECK(word(b, YEAR_MAGIC_AT) == YEAR_FILE_MAGIC);
    FUZZ_CHECK(word(b, YEAR_FREE_HEAD_AT) == 0); // nothing freed
    unsigned count = word(b, YEAR_RECORD_COUNT_AT);
    FUZZ_CHECK(word(b, YEAR_YEAR_AT) == year);
    unsigned first_day = word(b, YEAR_FIRST_DAY_AT);
    FUZZ_CHECK(first_day == first_day_of(year));
    FUZZ_CHECK(b.size() == YEAR_HEADER_SIZE + size_t(count) * YEAR_RECORD_SIZE);
    // Slots count from 1, because 0 means no record; hence the extra element.
    std::vector<bool> seen(count + 1, false);
    auto slot = [&](unsigned n) {
        FUZZ_CHECK(n >= 1 && n <= count);
        // Also what ends the walk on a looped chain: the second visit fails here.
        FUZZ_CHECK(!seen[n]);
        seen[n] = true;
        return year_record_offset(n);
    };
    for (unsigned i = 0; i < DAY_INDEX_SIZE; i++) {
        unsigned d = word(b, YEAR_DAY_INDEX_AT + 2 * i);
        if (d == 0) continue;
        size_t o = slot(d);
        FUZZ_CHECK(word(b, o + DAY_MAGIC_AT) == DAY_RECORD_MAGIC);
        FUZZ_CHECK(word(b, o + DAY_DAY_AT) == first_day + i);
        unsigned last = 0;
        bool any = false;
        for (unsigned a = word(b, o + DAY_FIRST_APPOINTMENT_AT); a != 0;) {
            size_t p = slot(a);
            FUZZ_CHECK(word(b, p + APPOINTMENT_MAGIC_AT) == APPOINTMENT_MAGIC);
            FUZZ_CHECK((uint8_t(b[p + APPOINTMENT_FLAGS_AT]) & ~unsigned(APPOINTMENT_MARKED)) == 0);
            FUZZ_CHECK(word(b, p + APPOINTMENT_DAY_AT) == first_day + i);
            unsigned minute = uint8_t(b[p + APPOINTMENT_START_MINUTE_AT]),
                     hour = uint8_t(b[p + APPOINTMENT_START_HOUR_AT]);
            FUZZ_CHECK(hour < 24 && minute < 60);
            FUZZ_CHECK(uint8_t(b[p + APPOINTMENT_END_MINUTE_AT]) == minute &&
                       uint8_t(b[p + APPOINTMENT_END_HOUR_AT]) == hour);
            // 64 exceeds any minute, so the keys sort as times do; equal times may follow each
            // other.
            FUZZ_CHECK(!any || hour * 64 + minute >= last);
            last = hour * 64 + minute;
            any = true;
            std::string field = b.substr(p + APPOINTMENT_TEXT_AT, APPOINTMENT_TEXT_FIELD);
            size_t nul = field.find('\0');
            FUZZ_CHECK(nul != std::string::npos && nul > 0);
            // The field must be zero from the NUL to its end.
            FUZZ_CHECK(field.find_first_not_of('\0', nul) == std::string::npos);
            // One bit per five minutes, highest bit first: 9:30 gives s = 114, byte 14, mask 0x20.
            unsigned s = (hour * 60 + minute) / 5;
            FUZZ_CHECK(uint8_t(b[o + DAY_BUSY_MAP_AT + s / 8]) & (0x80 >> (s % 8)));
            out.push_back({i, hour, minute, (b[p + APPOINTMENT_FLAGS_AT] & APPOINTMENT_MARKED) != 0,
                           field.substr(0, nul)});
            a = word(b, p + APPOINTMENT_NEXT_AT);
        }
        FUZZ_CHECK(any);
    }
    // A record that no chain reaches fails here.
    for (unsigned n = 1; n <= count; n++) FUZZ_CHECK(seen[n]);
    return out;
}
