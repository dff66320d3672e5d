// The year file store: one binary file per calendar year ("AP%04d.ZOL"),
// a 1024-byte header with an index of the year's days, then numbered
// 64-byte record slots holding day records, appointment records and free
// slots.  One year file is open at a time, held in memory; all state is
// static.
#pragma once
#include <cstdint>
#include "site/formats.h"

// A dry run creates and changes no file: its closes keep the image of the
// year file, which later opens of the same year take up again until
// forget_dry_run_copies (a new folder).
extern bool year_file_dry_run;
void forget_dry_run_copies();

// What became of the appointments parsed: stored, or not stored for want
// of a time (counted by the conversion), as a duplicate or outside the year.
struct AppointmentCounts {
    unsigned long stored, no_time, duplicate, outside_year;
};
extern AppointmentCounts appointment_counts;

// Opens the year's file and reads it whole into memory: true, or false with
// the message printed.  A file larger than any year file can be (see
// site/formats.h) is not a year file.  The insertions change the image;
// close_year_file writes it to a temporary file and puts that in the
// file's place.
[[nodiscard]] bool open_year_file(unsigned year);
// A year file that open_year_file creates takes the group's and others'
// read and write bits of the file open at handle (the month file being
// converted; never write for others), so that it is read by whom the
// user's other files are read.  A year file that is there keeps its own.
void year_file_access_of(uint16_t handle);
// Inserts one appointment in time order; an empty text, a day outside the
// file's year and a duplicate store nothing.
void insert_appointment(uint16_t day, unsigned hour, unsigned minute, bool marked,
                        const char* text);
// Writes the image with its header at once and puts it in the file's place.
void close_year_file();
// Closes the year file leaving it as it was before the open.
void discard_year_file();

// Sets the bits of the five-minute slots from the start time to the end
// time, both included, in a 36-byte busy map.
void mark_busy_slots(uint8_t* busy_map, unsigned start_hour, unsigned start_minute,
                     unsigned end_hour, unsigned end_minute);
