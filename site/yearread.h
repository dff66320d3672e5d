// The one reader of year files (AP%04d.ZOL): a file read whole, read-only
// and bounded, and a walk of its appointments that nothing in a damaged
// file can make hang, crash or read outside the image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "platform/dos/dos.h"
#include "site/formats.h"

// The layout the reader checks: site/formats.h.

// A year file as read: its bytes and its DOS date and time of last write.
struct YearImage {
    std::vector<uint8_t> bytes;
    uint16_t time, date;
};

enum YearReadStatus {
    YEAR_READ_OK,
    YEAR_READ_CANNOT_OPEN, // *rc says why (2: not there, 5: refused, 32: locked)
    YEAR_READ_CANNOT_READ,
    YEAR_READ_TOO_LARGE, // larger than YEAR_FILE_MAX_SIZE: not read at all
};

// Reads the file at path (a DOS path) into image: opened read-only, which
// takes a read lock of the whole file; its size checked before a byte of
// it is read, holes and all.  rc (may be null) gets the DOS error of a
// failed open or read.
YearReadStatus read_year_image(const char* path, YearImage* image, DosError* rc);
// The same on a file already open for reading (from its start; the
// position is left anywhere).
YearReadStatus read_year_handle(uint16_t handle, YearImage* image, DosError* rc);

// What the bytes are: nothing, a year file (a whole header with the
// magic), or some other file.
enum YearImageKind { YEAR_IMAGE_EMPTY, YEAR_IMAGE_FOREIGN, YEAR_IMAGE_YEAR_FILE };
YearImageKind year_image_kind(const YearImage& image);

// One appointment as walked.  day is the index entry's day number
// (first_day + entry, which may pass 65535 in a damaged header); text is
// the field up to its NUL (at most 50 bytes, code page 437).
struct YearAppointment {
    uint32_t day;
    unsigned entry; // index entry 0..365
    uint8_t start_hour, start_minute, end_hour, end_minute;
    bool marked;
    char text[APPOINTMENT_TEXT_FIELD + 1];
};

// What the walk found wrong.  day: the index entry's day number.
enum YearDamageKind {
    YEAR_DAMAGE_RECORD_PAST_END,   // a record number beyond record_count or the file: list cut
    YEAR_DAMAGE_LOOP,              // a record reached twice: list cut
    YEAR_DAMAGE_DAY_MAGIC,         // the index leads to no day record: day skipped
    YEAR_DAMAGE_APPOINTMENT_MAGIC, // a list leads to no appointment record: list cut
    YEAR_DAMAGE_DAY_MISMATCH,      // a record's own day differs: kept under the index's
    YEAR_DAMAGE_TIME,              // a start time past 23:59: appointment skipped
};
struct YearDamage {
    YearDamageKind kind;
    uint32_t day;
    uint16_t record;
};
// The text of a damage for an error line ("the list loops").
const char* year_damage_text(YearDamageKind kind);

// The walk's callbacks, in index order and each day in list order.
struct YearWalk {
    void* context;
    void (*appointment)(void* context, const YearAppointment& appointment);
    void (*damage)(void* context, const YearDamage& damage); // may be null
};

// Walks a YEAR_IMAGE_YEAR_FILE image from the day index through each day
// record to its appointments.  Every record is read at most once: the
// walk ends after at most record_count steps.  Returns the lists cut.
unsigned walk_year_image(const YearImage& image, const YearWalk& walk);
