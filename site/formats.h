// The layouts of the product's data files, in one place: the mailbox, the
// old month file, the year file and the user base.  Every integer in them
// is little-endian; an _AT constant is a field's offset from the start of
// its header or record.  The programs, their tests, the benchmark and the
// fuzz targets read and write the files through these names.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Mailbox EM??????.MBX: a header, then its count of records.  A record
// in use names the message file EM<number>.ZOL.
enum : unsigned {
    MAILBOX_HEADER_SIZE = 16,
    MAILBOX_COUNT_AT = 2, // uint16: the records that follow
    MAILBOX_RECORD_SIZE = 66,
    MAILBOX_NUMBER_AT = 0,        // int32: the message number
    MAILBOX_STATUS_AT = 10,       // uint8
    MAILBOX_STATUS_UNUSED = 0x80, // status bit: the record refers to no message
};
// The largest mailbox the format can address: its count is 16 bits.
constexpr size_t MAILBOX_MAX_SIZE = MAILBOX_HEADER_SIZE + 65535u * size_t(MAILBOX_RECORD_SIZE);

// ---- Old month file APmmyyyy.ZOL: an index of (day, offset) pairs, ended
// by a day of 0, then the day blocks: lines each ended by a NUL, the block
// by Ctrl-Z, blocks of at least MONTH_BLOCK_MIN bytes.
enum : unsigned {
    MONTH_INDEX_SIZE = 128,
    MONTH_ENTRY_SIZE = 4,
    MONTH_ENTRY_COUNT = MONTH_INDEX_SIZE / MONTH_ENTRY_SIZE,
    MONTH_ENTRY_DAY_AT = 0,    // uint16: days since 1 January 1900; 0 ends the index
    MONTH_ENTRY_OFFSET_AT = 2, // uint16: the day block's offset in the file
    MONTH_BLOCK_MIN = 128,
    MONTH_BLOCK_END = 0x1A, // Ctrl-Z
    // The old days count from 1 January 1900, the year file's from 1922.
    MONTH_DAY_OFFSET = 8035,
};

// ---- Year file AP<yyyy>.ZOL: a header with an index of the year's days,
// then record slots numbered from 1, each a day record, an appointment
// record or a free slot (chained from the header's free_head through the
// word at YEAR_FREE_NEXT_AT).  A record number 0 is no record.
enum : unsigned {
    YEAR_HEADER_SIZE = 1024,
    YEAR_RECORD_SIZE = 64,
    YEAR_RECORD_MAX = 65535, // the record numbers are 16 bits
    DAY_INDEX_SIZE = 366,
    BUSY_MAP_SIZE = 36,
    APPOINTMENT_TEXT_MAX = 49,
    APPOINTMENT_TEXT_FIELD = APPOINTMENT_TEXT_MAX + 1, // the text and its NUL
    YEAR_FILE_MAGIC = 0x9119,
    DAY_RECORD_MAGIC = 0x9219,
    APPOINTMENT_MAGIC = 0x9319,
    APPOINTMENT_MARKED = 0x01, // flags bit: the old line was marked with '@'

    // The header.
    YEAR_MAGIC_AT = 0,
    YEAR_RESERVED_A_AT = 2,
    YEAR_FREE_HEAD_AT = 6,
    YEAR_RECORD_COUNT_AT = 8,
    YEAR_YEAR_AT = 10,
    YEAR_FIRST_DAY_AT = 12, // the day number of 1 January
    YEAR_DAY_INDEX_AT = 14, // DAY_INDEX_SIZE record numbers, one a day of the year
    YEAR_RESERVED_B_AT = 746,

    // A free slot: the next free slot's number.
    YEAR_FREE_NEXT_AT = 4,

    // A day record.
    DAY_MAGIC_AT = 0,
    DAY_RESERVED_A_AT = 2,
    DAY_FIRST_APPOINTMENT_AT = 4,
    DAY_DAY_AT = 6,
    DAY_BUSY_MAP_AT = 8, // a bit a five-minute slot
    DAY_RESERVED_B_AT = 44,

    // An appointment record, in a day's list in time order.
    APPOINTMENT_MAGIC_AT = 0,
    APPOINTMENT_FLAGS_AT = 2,
    APPOINTMENT_RESERVED_A_AT = 3,
    APPOINTMENT_NEXT_AT = 4,
    APPOINTMENT_DAY_AT = 6,
    APPOINTMENT_RESERVED_B_AT = 8,
    APPOINTMENT_START_MINUTE_AT = 10,
    APPOINTMENT_START_HOUR_AT = 11,
    APPOINTMENT_END_MINUTE_AT = 12,
    APPOINTMENT_END_HOUR_AT = 13,
    APPOINTMENT_TEXT_AT = 14,
};

// The offset of record slot n (from 1), and the largest file the record
// numbers can address: 1024 + 65535 * 64 = 4,195,264 bytes.
constexpr size_t year_record_offset(unsigned n) {
    return YEAR_HEADER_SIZE + size_t(n - 1) * YEAR_RECORD_SIZE;
}
constexpr size_t YEAR_FILE_MAX_SIZE = year_record_offset(YEAR_RECORD_MAX) + YEAR_RECORD_SIZE;
static_assert(YEAR_FILE_MAX_SIZE == 4195264);

// The fields in memory, decoded from the offsets above.
struct YearFileHeader {
    uint16_t magic;
    uint8_t reserved_a[4];
    uint16_t free_head;
    uint16_t record_count;
    uint16_t year;
    uint16_t first_day;
    uint16_t day_index[DAY_INDEX_SIZE];
    uint8_t reserved_b[YEAR_HEADER_SIZE - YEAR_RESERVED_B_AT];
};

struct DayRecord {
    uint16_t magic;
    uint8_t reserved_a[2];
    uint16_t first_appointment;
    uint16_t day;
    uint8_t busy_map[BUSY_MAP_SIZE];
    uint8_t reserved_b[YEAR_RECORD_SIZE - DAY_RESERVED_B_AT];
};

struct AppointmentRecord {
    uint16_t magic;
    uint8_t flags;
    uint8_t reserved_a;
    uint16_t next;
    uint16_t day;
    uint8_t reserved_b[2];
    uint8_t start_minute;
    uint8_t start_hour;
    uint8_t end_minute;
    uint8_t end_hour;
    char text[APPOINTMENT_TEXT_FIELD];
};
static_assert(YEAR_DAY_INDEX_AT + 2 * DAY_INDEX_SIZE == YEAR_RESERVED_B_AT);
static_assert(DAY_BUSY_MAP_AT + BUSY_MAP_SIZE == DAY_RESERVED_B_AT);
static_assert(APPOINTMENT_TEXT_AT + APPOINTMENT_TEXT_FIELD == YEAR_RECORD_SIZE);

// ---- User base ZOL.USR: a header (16 bytes in the old format, 32 in the
// new) followed by its count of 128-byte records.
enum : uint16_t { USERBASE_MAGIC_OLD = 0x5DD5, USERBASE_MAGIC_NEW = 0x8019 };
enum : unsigned {
    USERBASE_HEADER_OLD = 16,
    USERBASE_HEADER_NEW = 32,
    USERBASE_MAGIC_AT = 0,
    USERBASE_COUNT_AT = 2, // uint16: the records that follow
    USERBASE_ZERO_AT = 4,  // uint16: 0 in the new format
    USERBASE_KEPT_AT = 6,  // uint16: kept as it is by an upgrade
    USERBASE_FIXED_AT = 8, // the new format's fixed bytes, up to the header's end
    USER_RECORD_SIZE = 128,
    USERBASE_MAX_USERS = 511, // the record block stays below 64 KiB
};
// The largest user base the format holds: the new header and the most
// records.  Bytes behind the records up to there are kept by an upgrade.
constexpr size_t USERBASE_MAX_SIZE =
    USERBASE_HEADER_NEW + USERBASE_MAX_USERS * size_t(USER_RECORD_SIZE);

// A record as stored: text fields NUL-ended unless full.
struct UserRecord {
    char name[16];
    char directory[64];
    char aux_text[32];
    uint8_t ext_area[12];
    uint8_t tail[4];
};
static_assert(sizeof(UserRecord) == USER_RECORD_SIZE);
// The fields' offsets (constants, not an enumeration: they are reckoned
// with the sizes above).
constexpr unsigned USER_NAME_AT = offsetof(UserRecord, name);
constexpr unsigned USER_DIRECTORY_AT = offsetof(UserRecord, directory);
constexpr unsigned USER_AUX_TEXT_AT = offsetof(UserRecord, aux_text);
constexpr unsigned USER_EXT_AREA_AT = offsetof(UserRecord, ext_area);
constexpr unsigned USER_TAIL_AT = offsetof(UserRecord, tail);
