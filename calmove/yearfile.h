// The year file store: one binary file per calendar year ("AP%04d.ZOL"),
// a 1024-byte header with an index of the year's days, then numbered
// 64-byte record slots holding day records, appointment records and free
// slots.  One year file is open at a time; all state is static.
#pragma once
#include <cstdint>

enum : unsigned {
    YEAR_HEADER_SIZE = 1024,
    RECORD_SIZE = 64,
    DAY_INDEX_SIZE = 366,
    BUSY_MAP_SIZE = 36,
    APPOINTMENT_TEXT_MAX = 49,
    YEAR_FILE_MAGIC = 0x9119,
    DAY_RECORD_MAGIC = 0x9219,
    APPOINTMENT_MAGIC = 0x9319,
    APPOINTMENT_MARKED = 0x01,
};

// The fields in memory; the file holds them little-endian and packed at
// the offsets noted.
struct YearFileHeader {
    uint16_t magic;                     // 0
    uint8_t reserved_a[4];              // 2
    uint16_t free_head;                 // 6
    uint16_t record_count;              // 8
    uint16_t year;                      // 10
    uint16_t first_day;                 // 12
    uint16_t day_index[DAY_INDEX_SIZE]; // 14
    uint8_t reserved_b[278];            // 746
};

struct DayRecord {
    uint16_t magic;                  // 0
    uint8_t reserved_a[2];           // 2
    uint16_t first_appointment;      // 4
    uint16_t day;                    // 6
    uint8_t busy_map[BUSY_MAP_SIZE]; // 8
    uint8_t reserved_b[20];          // 44
};

struct AppointmentRecord {
    uint16_t magic;                      // 0
    uint8_t flags;                       // 2
    uint8_t reserved_a;                  // 3
    uint16_t next;                       // 4
    uint16_t day;                        // 6
    uint8_t reserved_b[2];               // 8
    uint8_t start_minute;                // 10
    uint8_t start_hour;                  // 11
    uint8_t end_minute;                  // 12
    uint8_t end_hour;                    // 13
    char text[APPOINTMENT_TEXT_MAX + 1]; // 14
};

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
