// The year file store.  Every record access is one seek and one 64-byte
// transfer; only the header stays in memory while a file is open.
#include "calmove/yearfile.h"
#include <cstdlib>
#include <cstring>
#include "calmove/daynum.h"
#include "console/binary.h"
#include "console/format.h"
#include "console/screens.h"
#include "platform/dos/dos.h"

static uint16_t year_handle;
static YearFileHeader header;
static DayRecord day_buffer;
static AppointmentRecord appointment_buffer;
static AppointmentRecord walk_buffer;
static uint8_t scratch_buffer[YEAR_RECORD_SIZE];
// Free slots taken since the open: a free list that leads back to one of
// them is damaged, and taking the slot again would overwrite a record.
static uint8_t free_taken[65536 / 8];

bool year_file_dry_run;
AppointmentCounts appointment_counts;
// A dry run's copy of the year file.
static uint8_t* memory_file;
static size_t memory_size, memory_capacity;
// The dry run's copies as the closes left them, one a year, so that the
// months of one year meet the appointments of the months before them.
struct DryCopy {
    uint8_t* bytes;
    size_t size;
    bool held;
};
enum : unsigned { DRY_FIRST_YEAR = 1922, DRY_YEARS = 180 };
static DryCopy dry_copies[DRY_YEARS];
static unsigned dry_year;

static bool memory_reserve(size_t size) {
    if (size <= memory_capacity) return true;
    size_t capacity = memory_capacity ? memory_capacity : 65536;
    while (capacity < size) capacity *= 2;
    uint8_t* grown = static_cast<uint8_t*>(realloc(memory_file, capacity));
    if (!grown) return false;
    memory_file = grown;
    memory_capacity = capacity;
    return true;
}

// Reads the whole open file into the dry run's copy.
static bool memory_load(uint16_t handle) {
    memory_size = 0;
    for (;;) {
        if (!memory_reserve(memory_size + 16384)) return false;
        unsigned done = 0;
        if (dos_read(handle, memory_file + memory_size, 16384, &done) != DOS_OK) return false;
        if (done == 0) return true;
        memory_size += done;
    }
}

static const char read_error[] = "New appointment file read error\n";
static const char write_error[] = "New appointment file write error\n";

static void decode_header(const uint8_t* b, YearFileHeader* h) {
    h->magic = get16(b + YEAR_MAGIC_AT);
    memcpy(h->reserved_a, b + YEAR_RESERVED_A_AT, sizeof h->reserved_a);
    h->free_head = get16(b + YEAR_FREE_HEAD_AT);
    h->record_count = get16(b + YEAR_RECORD_COUNT_AT);
    h->year = get16(b + YEAR_YEAR_AT);
    h->first_day = get16(b + YEAR_FIRST_DAY_AT);
    for (unsigned i = 0; i < DAY_INDEX_SIZE; i++)
        h->day_index[i] = get16(b + YEAR_DAY_INDEX_AT + 2 * i);
    memcpy(h->reserved_b, b + YEAR_RESERVED_B_AT, sizeof h->reserved_b);
}

static void encode_header(const YearFileHeader* h, uint8_t* b) {
    put16(b + YEAR_MAGIC_AT, h->magic);
    memcpy(b + YEAR_RESERVED_A_AT, h->reserved_a, sizeof h->reserved_a);
    put16(b + YEAR_FREE_HEAD_AT, h->free_head);
    put16(b + YEAR_RECORD_COUNT_AT, h->record_count);
    put16(b + YEAR_YEAR_AT, h->year);
    put16(b + YEAR_FIRST_DAY_AT, h->first_day);
    for (unsigned i = 0; i < DAY_INDEX_SIZE; i++)
        put16(b + YEAR_DAY_INDEX_AT + 2 * i, h->day_index[i]);
    memcpy(b + YEAR_RESERVED_B_AT, h->reserved_b, sizeof h->reserved_b);
}

static void decode_day(const uint8_t* b, DayRecord* r) {
    r->magic = get16(b + DAY_MAGIC_AT);
    memcpy(r->reserved_a, b + DAY_RESERVED_A_AT, sizeof r->reserved_a);
    r->first_appointment = get16(b + DAY_FIRST_APPOINTMENT_AT);
    r->day = get16(b + DAY_DAY_AT);
    memcpy(r->busy_map, b + DAY_BUSY_MAP_AT, sizeof r->busy_map);
    memcpy(r->reserved_b, b + DAY_RESERVED_B_AT, sizeof r->reserved_b);
}

static void encode_day(const DayRecord* r, uint8_t* b) {
    put16(b + DAY_MAGIC_AT, r->magic);
    memcpy(b + DAY_RESERVED_A_AT, r->reserved_a, sizeof r->reserved_a);
    put16(b + DAY_FIRST_APPOINTMENT_AT, r->first_appointment);
    put16(b + DAY_DAY_AT, r->day);
    memcpy(b + DAY_BUSY_MAP_AT, r->busy_map, sizeof r->busy_map);
    memcpy(b + DAY_RESERVED_B_AT, r->reserved_b, sizeof r->reserved_b);
}

static void decode_appointment(const uint8_t* b, AppointmentRecord* r) {
    r->magic = get16(b + APPOINTMENT_MAGIC_AT);
    r->flags = b[APPOINTMENT_FLAGS_AT];
    r->reserved_a = b[APPOINTMENT_RESERVED_A_AT];
    r->next = get16(b + APPOINTMENT_NEXT_AT);
    r->day = get16(b + APPOINTMENT_DAY_AT);
    memcpy(r->reserved_b, b + APPOINTMENT_RESERVED_B_AT, sizeof r->reserved_b);
    r->start_minute = b[APPOINTMENT_START_MINUTE_AT];
    r->start_hour = b[APPOINTMENT_START_HOUR_AT];
    r->end_minute = b[APPOINTMENT_END_MINUTE_AT];
    r->end_hour = b[APPOINTMENT_END_HOUR_AT];
    memcpy(r->text, b + APPOINTMENT_TEXT_AT, sizeof r->text);
}

static void encode_appointment(const AppointmentRecord* r, uint8_t* b) {
    put16(b + APPOINTMENT_MAGIC_AT, r->magic);
    b[APPOINTMENT_FLAGS_AT] = r->flags;
    b[APPOINTMENT_RESERVED_A_AT] = r->reserved_a;
    put16(b + APPOINTMENT_NEXT_AT, r->next);
    put16(b + APPOINTMENT_DAY_AT, r->day);
    memcpy(b + APPOINTMENT_RESERVED_B_AT, r->reserved_b, sizeof r->reserved_b);
    b[APPOINTMENT_START_MINUTE_AT] = r->start_minute;
    b[APPOINTMENT_START_HOUR_AT] = r->start_hour;
    b[APPOINTMENT_END_MINUTE_AT] = r->end_minute;
    b[APPOINTMENT_END_HOUR_AT] = r->end_hour;
    memcpy(b + APPOINTMENT_TEXT_AT, r->text, sizeof r->text);
}

// Moves slot n into buffer.  Record 0 is no record; a number beyond the
// slots allocated can only come from a damaged file.
static void read_record(uint8_t* buffer, uint16_t n) {
    if (n == 0) return;
    if (n > header.record_count) fatal_exit(read_error);
    if (year_file_dry_run) {
        size_t at = year_record_offset(n);
        if (at + YEAR_RECORD_SIZE > memory_size) fatal_exit(read_error);
        memcpy(buffer, memory_file + at, YEAR_RECORD_SIZE);
        return;
    }
    uint32_t position;
    if (dos_seek(year_handle, int32_t(year_record_offset(n)), DOS_SEEK_SET, &position) != 0 ||
        !read_exact(year_handle, buffer, YEAR_RECORD_SIZE))
        fatal_exit(read_error);
}

static void write_record(const uint8_t* buffer, uint16_t n) {
    if (n == 0) return;
    if (year_file_dry_run) {
        size_t at = year_record_offset(n);
        if (!memory_reserve(at + YEAR_RECORD_SIZE)) fatal_exit(write_error);
        if (at > memory_size) memset(memory_file + memory_size, 0, at - memory_size);
        memcpy(memory_file + at, buffer, YEAR_RECORD_SIZE);
        if (at + YEAR_RECORD_SIZE > memory_size) memory_size = at + YEAR_RECORD_SIZE;
        return;
    }
    uint32_t position;
    if (dos_seek(year_handle, int32_t(year_record_offset(n)), DOS_SEEK_SET, &position) != 0 ||
        !write_exact(year_handle, buffer, YEAR_RECORD_SIZE))
        fatal_exit(write_error);
}

static uint16_t allocate_record() {
    uint16_t n = header.free_head;
    if (n != 0) {
        if (free_taken[n / 8] & (0x80 >> (n % 8))) fatal_exit(read_error);
        read_record(scratch_buffer, n);
        free_taken[n / 8] |= uint8_t(0x80 >> (n % 8));
        header.free_head = get16(scratch_buffer + YEAR_FREE_NEXT_AT);
        return n;
    }
    // Record numbers are 16-bit: there is no slot after 65535.
    if (header.record_count == 65535) fatal_exit(write_error);
    return ++header.record_count;
}

static uint16_t new_day_record(uint16_t day) {
    memset(&day_buffer, 0, sizeof day_buffer);
    day_buffer.magic = DAY_RECORD_MAGIC;
    day_buffer.day = day;
    return allocate_record();
}

// What the first bytes of a year file's name hold.
enum HeaderKind { HEADER_NONE, HEADER_FOREIGN, HEADER_YEAR_FILE };

static HeaderKind header_kind(const uint8_t* bytes, unsigned done) {
    if (done == 0) return HEADER_NONE;
    if (done < YEAR_HEADER_SIZE || get16(bytes + YEAR_MAGIC_AT) != YEAR_FILE_MAGIC)
        return HEADER_FOREIGN;
    return HEADER_YEAR_FILE;
}

static void not_a_year_file(const char* name) {
    screen_printf("  ERROR: file %s is not a year file\a\n", name);
}

// The header of a new, empty year file.
static void start_header(unsigned year) {
    memset(&header, 0, sizeof header);
    header.magic = YEAR_FILE_MAGIC;
    header.year = uint16_t(year);
    header.first_day = date_to_day_number(1, 1, uint16_t(year));
}

int open_year_file(unsigned year) {
    char name[16];
    buffer_printf(name, "AP%04d.ZOL", int(year));
    uint8_t bytes[YEAR_HEADER_SIZE];
    unsigned done = 0;

    // A dry run goes on with its copy of the year, where it has one.
    if (year_file_dry_run) {
        dry_year = year;
        DryCopy* kept =
            year - DRY_FIRST_YEAR < DRY_YEARS ? &dry_copies[year - DRY_FIRST_YEAR] : nullptr;
        if (kept && kept->held) {
            if (!memory_reserve(kept->size)) fatal_exit(read_error);
            memcpy(memory_file, kept->bytes, kept->size);
            memory_size = kept->size;
            decode_header(memory_file, &header);
            memset(free_taken, 0, sizeof free_taken);
            return 0;
        }
    }
    // Some other file under the name is not written over: it is looked at
    // in place, before a copy of it would be made.
    uint16_t handle;
    int rc = dos_open(name, DOS_READ, &handle);
    if (rc == DOS_OK) {
        rc = dos_read(handle, bytes, sizeof bytes, &done);
        // A dry run takes its copy of a year file here, and only of one.
        memory_size = 0;
        if (rc == DOS_OK && year_file_dry_run && header_kind(bytes, done) == HEADER_YEAR_FILE) {
            uint32_t position;
            if (dos_seek(handle, 0, DOS_SEEK_SET, &position) != DOS_OK || !memory_load(handle))
                rc = DOS_ACCESS_DENIED;
        }
        (void)dos_close(handle); // only read: nothing to lose
        if (rc != DOS_OK) {
            screen_printf("  ERROR: cannot read file %s\a\n", name);
            return -1;
        }
        if (header_kind(bytes, done) == HEADER_FOREIGN) {
            not_a_year_file(name);
            return -1;
        }
    } else if (rc != DOS_FILE_NOT_FOUND) {
        screen_printf("  ERROR: cannot open/create file %s\a\n", name);
        return -1;
    } else {
        memory_size = 0;
    }

    if (year_file_dry_run) {
        if (done == 0) {
            start_header(year);
        } else {
            decode_header(bytes, &header);
        }
        memset(free_taken, 0, sizeof free_taken);
        return 0;
    }

    if (dos_create_temp(name, true, &year_handle) != 0) {
        screen_printf("  ERROR: cannot open/create file %s\a\n", name);
        return -1;
    }
    // The header is taken from the copy itself: the file may have changed
    // since it was looked at.
    done = 0;
    if (dos_read(year_handle, bytes, sizeof bytes, &done) != 0) {
        screen_printf("  ERROR: cannot read file %s\a\n", name);
        dos_discard_temp(year_handle);
        return -1;
    }
    switch (header_kind(bytes, done)) {
        case HEADER_NONE: start_header(year); break;
        case HEADER_FOREIGN:
            not_a_year_file(name);
            dos_discard_temp(year_handle);
            return -1;
        case HEADER_YEAR_FILE: decode_header(bytes, &header); break;
    }
    memset(free_taken, 0, sizeof free_taken);
    return 0;
}

void insert_appointment(uint16_t day, unsigned hour, unsigned minute, bool marked,
                        const char* text) {
    if (text[0] == 0) return;
    int16_t i = int16_t(uint16_t(day - header.first_day));
    if (i < 0 || i > 365) {
        appointment_counts.outside_year++;
        return;
    }

    uint8_t bytes[YEAR_RECORD_SIZE];
    uint16_t d = header.day_index[i];
    if (d == 0) {
        d = new_day_record(day);
        header.day_index[i] = d;
    } else {
        read_record(bytes, d);
        decode_day(bytes, &day_buffer);
    }

    memset(&appointment_buffer, 0, sizeof appointment_buffer);
    appointment_buffer.magic = APPOINTMENT_MAGIC;
    appointment_buffer.day = day;
    appointment_buffer.start_minute = appointment_buffer.end_minute = uint8_t(minute);
    appointment_buffer.start_hour = appointment_buffer.end_hour = uint8_t(hour);
    if (marked) appointment_buffer.flags = APPOINTMENT_MARKED;
    size_t length = strlen(text);
    if (length > APPOINTMENT_TEXT_MAX) length = APPOINTMENT_TEXT_MAX;
    memcpy(appointment_buffer.text, text, length);

    // The new record goes behind every record with an equal or earlier
    // start time.  A list longer than the file's records has a loop.
    uint16_t prev = 0, cur = day_buffer.first_appointment;
    unsigned steps = 0;
    while (cur != 0) {
        if (++steps > header.record_count) fatal_exit(read_error);
        read_record(bytes, cur);
        decode_appointment(bytes, &walk_buffer);
        if (walk_buffer.start_hour == hour && walk_buffer.end_hour == hour &&
            walk_buffer.start_minute == minute && walk_buffer.end_minute == minute &&
            strncmp(walk_buffer.text, appointment_buffer.text, sizeof walk_buffer.text) == 0) {
            appointment_counts.duplicate++;
            return;
        }
        if (walk_buffer.start_hour * 64u + walk_buffer.start_minute > hour * 64 + minute) break;
        prev = cur;
        cur = walk_buffer.next;
    }

    uint16_t n = allocate_record();
    if (prev != 0) {
        read_record(bytes, prev);
        decode_appointment(bytes, &walk_buffer);
        appointment_buffer.next = walk_buffer.next;
        walk_buffer.next = n;
        encode_appointment(&walk_buffer, bytes);
        write_record(bytes, prev);
    } else {
        appointment_buffer.next = day_buffer.first_appointment;
        day_buffer.first_appointment = n;
    }
    mark_busy_slots(day_buffer.busy_map, hour, minute, hour, minute);
    encode_appointment(&appointment_buffer, bytes);
    write_record(bytes, n);
    encode_day(&day_buffer, bytes);
    write_record(bytes, d);
    appointment_counts.stored++;
}

void discard_year_file() {
    if (year_file_dry_run) {
        memory_size = 0;
        return;
    }
    dos_discard_temp(year_handle);
}

// The dry run's close: the copy with its header is what the next open of
// the year finds.
static void keep_dry_copy() {
    DryCopy* kept =
        dry_year - DRY_FIRST_YEAR < DRY_YEARS ? &dry_copies[dry_year - DRY_FIRST_YEAR] : nullptr;
    if (!kept || !memory_reserve(YEAR_HEADER_SIZE)) return;
    if (memory_size < YEAR_HEADER_SIZE) {
        memset(memory_file + memory_size, 0, YEAR_HEADER_SIZE - memory_size);
        memory_size = YEAR_HEADER_SIZE;
    }
    encode_header(&header, memory_file);
    uint8_t* bytes = static_cast<uint8_t*>(realloc(kept->bytes, memory_size));
    if (!bytes) return;
    memcpy(bytes, memory_file, memory_size);
    kept->bytes = bytes;
    kept->size = memory_size;
    kept->held = true;
}

void forget_dry_run_copies() {
    for (DryCopy& kept : dry_copies) {
        free(kept.bytes);
        kept = DryCopy{};
    }
}

void close_year_file() {
    if (year_file_dry_run) {
        keep_dry_copy();
        memory_size = 0;
        return;
    }
    uint8_t bytes[YEAR_HEADER_SIZE];
    encode_header(&header, bytes);
    uint32_t position;
    if (dos_seek(year_handle, 0, DOS_SEEK_SET, &position) != 0 ||
        !write_exact(year_handle, bytes, sizeof bytes)) {
        screen_printf("  ERROR: cannot write to year file\a\n");
        dos_discard_temp(year_handle);
        return;
    }
    // Only a complete header puts the new contents in the file's place.
    if (dos_commit_temp(year_handle) != 0) screen_printf("  ERROR: cannot write to year file\a\n");
}

void mark_busy_slots(uint8_t* busy_map, unsigned start_hour, unsigned start_minute,
                     unsigned end_hour, unsigned end_minute) {
    if (start_hour * 256 + start_minute > end_hour * 256 + end_minute) return;
    unsigned first = (start_hour * 60 + start_minute) / 5;
    unsigned last = (end_hour * 60 + end_minute) / 5;
    if (first >= 288 || last >= 288) return;
    uint8_t first_mask = uint8_t(0xFF >> (first % 8));
    uint8_t last_mask = uint8_t(0xFF << (7 - last % 8));
    if (first / 8 == last / 8) {
        busy_map[first / 8] |= first_mask & last_mask;
        return;
    }
    busy_map[first / 8] |= first_mask;
    for (unsigned b = first / 8 + 1; b < last / 8; b++) busy_map[b] = 0xFF;
    busy_map[last / 8] |= last_mask;
}
