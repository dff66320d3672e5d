// Calendar day numbers.
#include "calmove/daynum.h"

// Day numbers of 1 January 1922 to 1 January 2101, then the end mark.
const uint16_t year_start_table[181] = {
    0,     365,   730,   1096,  1461,  1826,  2191,  2557,  2922,  3287,  3652,  4018,  4383,
    4748,  5113,  5479,  5844,  6209,  6574,  6940,  7305,  7670,  8035,  8401,  8766,  9131,
    9496,  9862,  10227, 10592, 10957, 11323, 11688, 12053, 12418, 12784, 13149, 13514, 13879,
    14245, 14610, 14975, 15340, 15706, 16071, 16436, 16801, 17167, 17532, 17897, 18262, 18628,
    18993, 19358, 19723, 20089, 20454, 20819, 21184, 21550, 21915, 22280, 22645, 23011, 23376,
    23741, 24106, 24472, 24837, 25202, 25567, 25933, 26298, 26663, 27028, 27394, 27759, 28124,
    28489, 28855, 29220, 29585, 29950, 30316, 30681, 31046, 31411, 31777, 32142, 32507, 32872,
    33238, 33603, 33968, 34333, 34699, 35064, 35429, 35794, 36160, 36525, 36890, 37255, 37621,
    37986, 38351, 38716, 39082, 39447, 39812, 40177, 40543, 40908, 41273, 41638, 42004, 42369,
    42734, 43099, 43465, 43830, 44195, 44560, 44926, 45291, 45656, 46021, 46387, 46752, 47117,
    47482, 47848, 48213, 48578, 48943, 49309, 49674, 50039, 50404, 50770, 51135, 51500, 51865,
    52231, 52596, 52961, 53326, 53692, 54057, 54422, 54787, 55153, 55518, 55883, 56248, 56614,
    56979, 57344, 57709, 58075, 58440, 58805, 59170, 59536, 59901, 60266, 60631, 60997, 61362,
    61727, 62092, 62458, 62823, 63188, 63553, 63919, 64284, 64649, 65014, 65379, 65535};

// February stands at 28; days_in_month puts in the leap day.
const uint8_t month_length_table[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

uint16_t days_in_month(uint16_t year, uint16_t month) {
    uint16_t days = month_length_table[month];
    if (month == 2 && year % 4 == 0) {
        // 2000 has 29 days in February (20 % 4 is 0), 2100 has 28 (21 % 4 is 1).
        if (year % 100 != 0 || (year / 100) % 4 == 0) days = 29;
    }
    return days;
}

uint16_t date_to_day_number(uint16_t month, uint16_t day, uint16_t year) {
    // The month is tested before days_in_month uses it as a table index. The last valid date, 31
    // December 2100, is day 65378, so no valid date equals the error value.
    if (year < 1922 || year > 2100 || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, month))
        return 65535;
    unsigned n = year_start_table[year - 1922];
    // 1 March 1924: 730 for the year, plus 31 and 29, plus 1 - 1, gives 790.
    for (uint16_t m = 1; m < month; m++) n += days_in_month(year, m);
    return uint16_t(n + day - 1);
}

void day_number_to_date(uint16_t n, uint16_t* month_out, uint16_t* day_out, uint16_t* year_out) {
    unsigned k = 179; // 65535 lies past every entry: the year 2101
    if (n != 65535) {
        unsigned lo = 0, hi = 180;
        // Looks for the k with entry k <= n < entry k + 1. As lo < hi <= 180, mid is at most 179
        // and mid + 1 stays inside the table.
        while (lo < hi) {
            unsigned mid = (lo + hi - 1) / 2;
            if (n < year_start_table[mid]) {
                hi = mid;
            } else if (n < year_start_table[mid + 1]) {
                k = mid;
                break;
            } else {
                lo = mid + 1;
            }
        }
    }
    uint16_t year = uint16_t(1922 + k);
    unsigned r = n - year_start_table[k];
    uint16_t month = 1;
    // Day 790 leaves r = 60 in 1924; taking off 31 and 29 leaves 0, so 1 March. Day 65535 leaves
    // 156 in 2101, which ends at 6 June. The remainder is less than a year, so month cannot pass
    // 12.
    while (r >= days_in_month(year, month)) {
        r -= days_in_month(year, month);
        month++;
    }
    *month_out = month;
    *day_out = uint16_t(r + 1);
    *year_out = year;
}
