// Day numbers against the Gregorian calendar of the standard library.
#include <gtest/gtest.h>
#include <chrono>
#include "calmove/daynum.h"

using namespace std::chrono;

// Checks the 16-bit day numbers, where 0 is 1 January 1922, against std::chrono. One test takes
// all 65536 numbers to a date and back, one compares the year start and month length tables with
// the library, and one pins dates at the edges of the range. Numbers up to 65378, the last day of
// 2100, convert both ways. Above that a number still gives a date in 2101, but that date gives
// back 65535, the answer for a date that is refused.
TEST(DayNumber, EveryValueIsTheGregorianDateAndBack) {
    const sys_days origin = sys_days{year{1922} / January / 1};
    // The counter is wider than 16 bits: a uint16_t would wrap to 0 after 65535 and the loop would
    // never end.
    for (unsigned n = 0; n <= 65535; n++) {
        year_month_day want{origin + days{n}};
        uint16_t month = 0, day = 0, year = 0;
        day_number_to_date(uint16_t(n), &month, &day, &year);
        ASSERT_EQ(year, int(want.year())) << n;
        ASSERT_EQ(month, unsigned(want.month())) << n;
        ASSERT_EQ(day, unsigned(want.day())) << n;
        uint16_t back = date_to_day_number(month, day, year);
        ASSERT_EQ(back, n <= 65378 ? n : 65535u) << n;
    }
}

TEST(DayNumber, YearStartsAndMonthLengths) {
    const sys_days origin = sys_days{year{1922} / January / 1};
    for (int k = 0; k < 180; k++) {
        auto start = sys_days{year{1922 + k} / January / 1} - origin;
        EXPECT_EQ(year_start_table[k], start.count()) << k;
        for (unsigned m = 1; m <= 12; m++) {
            year_month_day_last last{year{1922 + k} / month{m} / std::chrono::last};
            EXPECT_EQ(days_in_month(uint16_t(1922 + k), uint16_t(m)), unsigned(last.day()));
        }
    }
    // 1 January 2102 would be 65379 + 365 = 65744, too large for 16 bits, so the entry after 2101
    // holds 65535.
    EXPECT_EQ(year_start_table[180], 65535);
    EXPECT_EQ(month_length_table[0], 0);
}

TEST(DayNumber, EdgeDates) {
    struct Case {
        int month, day, year;
        uint16_t want;
    };
    // Negative fields go through the uint16_t cast below, so -1 reaches the function as 65535.
    const Case cases[] = {
        {1, 1, 1922, 0},      {12, 31, 2100, 65378}, {1, 1, 2101, 65535},   {2, 29, 2000, 28548},
        {2, 29, 2100, 65535}, {2, 29, 1999, 65535},  {2, 28, 2100, 65072},  {1, 1, 2000, 28489},
        {1, 1, 1923, 365},    {0, 1, 1990, 65535},   {13, 1, 1990, 65535},  {1, 0, 1990, 65535},
        {1, 32, 1990, 65535}, {4, 31, 1990, 65535},  {12, 31, 1921, 65535}, {1, 1, -1, 65535},
        {-1, 1, 1990, 65535}, {1, -1, 1990, 65535},
    };
    for (const Case& c : cases)
        EXPECT_EQ(date_to_day_number(uint16_t(c.month), uint16_t(c.day), uint16_t(c.year)), c.want)
            << c.month << "-" << c.day << "-" << c.year;

    struct Back {
        uint16_t n;
        int month, day, year;
    };
    const Back backs[] = {
        {0, 1, 1, 1922},       {365, 1, 1, 1923},   {28548, 2, 29, 2000},
        {65378, 12, 31, 2100}, {65379, 1, 1, 2101}, {65535, 6, 6, 2101},
    };
    for (const Back& b : backs) {
        uint16_t month, day, year;
        day_number_to_date(b.n, &month, &day, &year);
        EXPECT_EQ(month, b.month) << b.n;
        EXPECT_EQ(day, b.day) << b.n;
        EXPECT_EQ(year, b.year) << b.n;
    }
}
