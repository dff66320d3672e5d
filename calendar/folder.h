// A folder's appointments, read from its year files (AP%04d.ZOL) and
// handed on in date and time order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

enum : unsigned { APPOINTMENT_TEXT_SIZE = 51 };

struct Appointment {
    uint32_t day;        // day number: days from 1 January 1922
    unsigned start, end; // minutes after midnight; end == start: no end
    bool marked;
    unsigned ordinal; // place among the equal appointments (day, time, text) of the folder, from 1
    time_t stamp;     // the year file's time of last write
    char text[APPOINTMENT_TEXT_SIZE]; // code page 437, as stored
};

// What the log's last line counts.
struct CalendarCounts {
    unsigned long appointments, files_read, files_skipped, lists_cut;
};
extern CalendarCounts calendar_counts;

// Code page 437 as text: each byte's glyph, and its length.
struct GlyphTable {
    char text[256][4];
    uint8_t length[256];
};
// Appends the text of bytes (NUL-terminated) to out, glyph by glyph.
void append_glyphs(const GlyphTable& table, const char* bytes, char* out, size_t size);

// The calendar's date of a day number.
void day_to_date(uint32_t day, int* year, unsigned* month, unsigned* day_of_month);

// Reads every year file of the current directory in name order and hands
// on its appointments from first_day to last_day (day numbers, both
// included) in date and time order, equal times in the order the files
// list them.  Files that cannot be read, are no year files or are damaged
// have their error lines; memory holds one year file at a time.
struct FolderRead {
    unsigned files;  // the year files found
    unsigned unread; // ... that could not be opened or read, or a directory not listed in full
};
// When set, called with true before the folder is listed and before each
// year file is read, and with false before a file's appointments are handed
// on: an export that writes file by file takes the folder owner's rights
// for the reading and the export's owner's for the writing there.  A false
// result stops the reading (the rest counts as unread).
extern bool (*folder_turn)(bool reading);
FolderRead read_folder_appointments(int64_t first_day, int64_t last_day,
                                    void (*each)(void* context, const Appointment& appointment),
                                    void* context);
