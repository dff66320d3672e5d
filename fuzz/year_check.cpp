#include "fuzz/year_check.h"
#include "fuzz/support.h"

static unsigned word(const std::string& b, size_t at) {
    return uint8_t(b[at]) | unsigned(uint8_t(b[at + 1])) << 8;
}

// Days from 1 January 1922 to 1 January of year.
static unsigned first_day_of(unsigned year) {
    unsigned days = 0;
    for (unsigned y = 1922; y < year; y++)
        days += (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
    return days;
}

std::vector<ReadAppointment> check_year_file(const std::string& b, unsigned year) {
    std::vector<ReadAppointment> out;
    FUZZ_CHECK(b.size() >= 1024);
    FUZZ_CHECK(word(b, 0) == 0x9119);
    FUZZ_CHECK(word(b, 6) == 0); // nothing freed
    unsigned count = word(b, 8);
    FUZZ_CHECK(word(b, 10) == year);
    unsigned first_day = word(b, 12);
    FUZZ_CHECK(first_day == first_day_of(year));
    FUZZ_CHECK(b.size() == 1024 + size_t(count) * 64);
    std::vector<bool> seen(count + 1, false);
    auto slot = [&](unsigned n) {
        FUZZ_CHECK(n >= 1 && n <= count);
        FUZZ_CHECK(!seen[n]);
        seen[n] = true;
        return 1024 + size_t(n - 1) * 64;
    };
    for (unsigned i = 0; i < 366; i++) {
        unsigned d = word(b, 14 + 2 * i);
        if (d == 0) continue;
        size_t o = slot(d);
        FUZZ_CHECK(word(b, o) == 0x9219);
        FUZZ_CHECK(word(b, o + 6) == first_day + i);
        unsigned last = 0;
        bool any = false;
        for (unsigned a = word(b, o + 4); a != 0;) {
            size_t p = slot(a);
            FUZZ_CHECK(word(b, p) == 0x9319);
            FUZZ_CHECK((uint8_t(b[p + 2]) & ~1u) == 0);
            FUZZ_CHECK(word(b, p + 6) == first_day + i);
            unsigned minute = uint8_t(b[p + 10]), hour = uint8_t(b[p + 11]);
            FUZZ_CHECK(hour < 24 && minute < 60);
            FUZZ_CHECK(uint8_t(b[p + 12]) == minute && uint8_t(b[p + 13]) == hour);
            FUZZ_CHECK(!any || hour * 64 + minute >= last);
            last = hour * 64 + minute;
            any = true;
            std::string field = b.substr(p + 14, 50);
            size_t nul = field.find('\0');
            FUZZ_CHECK(nul != std::string::npos && nul > 0);
            FUZZ_CHECK(field.find_first_not_of('\0', nul) == std::string::npos);
            unsigned s = (hour * 60 + minute) / 5;
            FUZZ_CHECK(uint8_t(b[o + 8 + s / 8]) & (0x80 >> (s % 8)));
            out.push_back({i, hour, minute, (b[p + 2] & 1) != 0, field.substr(0, nul)});
            a = word(b, p + 4);
        }
        FUZZ_CHECK(any);
    }
    for (unsigned n = 1; n <= count; n++) FUZZ_CHECK(seen[n]);
    return out;
}
