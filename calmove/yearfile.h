// The year file store: one binary file per calendar year ("AP%04d.ZOL"),
// a 1024-byte header with an index of the year's days, then numbered
// 64-byte record slots holding day records, appointment records and free
// slots.  One year file is open at a time; all state is static.
#pragma once
#include <cstdint>
#include "site/formats.h"

// A dry run creates and changes no file: the year file is read whole into
// memory and every insertion goes to that copy, which later opens of the
// same year take up again until forget_dry_run_copies (a new folder).
extern bool year_file_dry_run;
void forget_dry_run_copies();

// What became of the appointments parsed: stored, or not stored for want
// of a time (counted by the conversion), as a duplicate or outside the year.
struct AppointmentCounts {
    unsigned long stored, no_time, duplicate, outside_year;
};
extern AppointmentCounts appointment_counts;

// Opens the year's file and loads its header: 0, or -1 with the message
// printed.  The file is changed all at once: the work goes to a temporary
// copy that close_year_file puts in its place.
int open_year_file(unsigned year);
// Inserts one appointment in time order; an empty text, a day outside the
// file's year and a duplicate store nothing.
void insert_appointment(uint16_t day, unsigned hour, unsigned minute, bool marked,
                        const char* text);
// Writes the header back and puts the file in place.
void close_year_file();
// Closes the year file leaving it as it was before the open.
void discard_year_file();

// Sets the bits of the five-minute slots from the start time to the end
// time, both included, in a 36-byte busy map.
void mark_busy_slots(uint8_t* busy_map, unsigned start_hour, unsigned start_minute,
                     unsigned end_hour, unsigned end_minute);
