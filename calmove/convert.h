// Conversion of the old month files of the current directory
// ("AP" + month + year + ".ZOL", one per month, a day index and text blocks)
// into the year files of the new appointment scheduler.  Old files are only
// read.
#pragma once
#include <cstdint>

// --new-only: a progress line only for an appointment that is stored, and
// a file's heading only before its first one; a month file that stores
// nothing for its duplicates alone is counted in files_converted_before.
extern bool convert_new_only;
extern unsigned long files_converted_before;

// Scans the current directory and converts every acceptable old month file.
void convert_all_month_files();
// Converts one old month file into the year file of its year.
void convert_month_file(const char* name, unsigned month, unsigned year);
// Splits a day block of length bytes read (at least 128, at most 2048, in a
// buffer of 2048 bytes that is changed) into its lines and parses each.
void parse_day_block(uint16_t day, char* block, unsigned length);
// Takes the time out of one line (changed in place) and stores the rest of
// the line as the day's appointment at that time.
void parse_appointment_line(uint16_t day, char* line);

// --review: every line where the time's rule took a/p (am/pm) from the
// start of a word, every text cut at the store's width, every line without
// a time, one line each naming file, date and line, instead of the
// appointments; and their counts at the end of each folder.
struct ReviewCounts {
    unsigned long words, cut, no_time;
};
extern bool convert_review;
extern ReviewCounts review_counts;
