// Calendar day numbers: an unsigned 16-bit count of days in the Gregorian
// calendar from 1 January 1922 (day 0) to 6 June 2101 (day 65535).
#pragma once
#include <cstdint>

// Entry k (0..179) is the day number of 1 January of 1922 + k; entry 180
// holds 65535 and bounds the last year for day_number_to_date.
extern const uint16_t year_start_table[181];
// Days of each month in a common year; index 0 is unused.
extern const uint8_t month_length_table[13];

// Days of the month (1..12, not checked) in the year.
uint16_t days_in_month(uint16_t year, uint16_t month);
// The day number of a date, or 65535 (-1) when the date is not valid
// (years 1922..2100 only).
uint16_t date_to_day_number(uint16_t month, uint16_t day, uint16_t year);
// Month 1..12, day 1..31 and four-digit year of a day number.
void day_number_to_date(uint16_t day_number, uint16_t* month_out, uint16_t* day_out,
                        uint16_t* year_out);
