// The year file store.  A year file is read whole into memory once, at
// the open, within the largest size the format can address; the
// insertions change that image, and the close writes it out at once.
#include "calmove/yearfile.h"
#include <cstdlib>
#include <cstring>
#include <vector>
#include "calmove/daynum.h"
#include "console/binary.h"
#include "console/errors.h"
#include "console/format.h"
#include "console/screens.h"
#include "platform/dos/dos.h"
#include "site/yearread.h"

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
// The open year file's bytes: the file as read, then as the insertions
// change it.  Its header lives in header until the close.
static YearImage image;
// The dry run's images as the closes left them, one a year, so that the
// months of one year meet the appointments of the months before them.
struct DryCopy {
    std::vector<uint8_t> bytes;
    bool held;
};
enum : unsigned { DRY_FIRST_YEAR = 1922, DRY_YEARS = 180 };
static DryCopy dry_copies[DRY_YEARS];
static unsigned dry_year;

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

// The bytes of slot n.  Record 0 is no record; a number beyond the slots
// allocated can only come from a damaged file, and so can a slot that
// lies past the end of the file.
static const uint8_t* record_at(uint16_t n) {
    if (n > header.record_count) fatal_exit(read_error);
    size_t at = year_record_offset(n);
    if (at + YEAR_RECORD_SIZE > image.bytes.size()) fatal_exit(read_error);
    return image.bytes.data() + at;
}

// Moves slot n into buffer.
static void read_record(uint8_t* buffer, uint16_t n) {
    if (n == 0) return;
    memcpy(buffer, record_at(n), YEAR_RECORD_SIZE);
}

// Slots past the end of the file are made, as zeros up to slot n.
static void write_record(const uint8_t* buffer, uint16_t n) {
    if (n == 0) return;
    size_t at = year_record_offset(n);
    if (at + YEAR_RECORD_SIZE > image.bytes.size()) image.bytes.resize(at + YEAR_RECORD_SIZE);
    memcpy(image.bytes.data() + at, buffer, YEAR_RECORD_SIZE);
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
    if (header.record_count == YEAR_RECORD_MAX) fatal_exit(write_error);
    return ++header.record_count;
}

static uint16_t new_day_record(uint16_t day) {
    memset(&day_buffer, 0, sizeof day_buffer);
    day_buffer.magic = DAY_RECORD_MAGIC;
    day_buffer.day = day;
    return allocate_record();
}

static void not_a_year_file(const char* name) {
    report_error(name, nullptr, "  ERROR: file %s is not a year file\a\n", error_name(name));
}

// The header of a new, empty year file.
static void start_header(unsigned year) {
    memset(&header, 0, sizeof header);
    header.magic = YEAR_FILE_MAGIC;
    header.year = uint16_t(year);
    header.first_day = date_to_day_number(1, 1, uint16_t(year));
}

// The dry run's image of the year as the last close left it, if any.
static DryCopy* dry_copy(unsigned year) {
    return year - DRY_FIRST_YEAR < DRY_YEARS ? &dry_copies[year - DRY_FIRST_YEAR] : nullptr;
}

// Takes the year file's image under the name through the one reader, or
// none for a file that is not there.  Some other file under the name, or
// one larger than a year file can be, is not written over: it is looked at
// in place, and nothing of it is copied.  The handle that read it is left
// open in *handle, so that its read lock lasts until the temporary file
// holds the target.
static int load_image(const char* name, uint16_t* handle, bool* opened) {
    *opened = false;
    image.bytes.clear();
    DosError rc = dos_open(name, DOS_READ, handle);
    if (rc == DOS_FILE_NOT_FOUND) return 0;
    if (rc != DOS_OK) {
        report_error(name, error_reason(rc), "  ERROR: cannot open/create file %s\a\n",
                     error_name(name));
        return -1;
    }
    YearReadStatus status = read_year_handle(*handle, &image, &rc);
    YearImageKind kind = year_image_kind(image);
    if (status == YEAR_READ_OK && kind != YEAR_IMAGE_FOREIGN) {
        *opened = true;
        return 0;
    }
    (void)dos_close(*handle); // only read: nothing to lose
    image.bytes.clear();
    if (status == YEAR_READ_CANNOT_READ)
        report_error(name, error_reason(rc), "  ERROR: cannot read file %s\a\n", error_name(name));
    else
        not_a_year_file(name);
    return -1;
}

bool open_year_file(unsigned year) {
    char name[16];
    buffer_printf(name, "AP%04d.ZOL", int(year));
    memset(free_taken, 0, sizeof free_taken);

    // A dry run goes on with its image of the year, where it has one.
    if (year_file_dry_run) {
        dry_year = year;
        DryCopy* kept = dry_copy(year);
        if (kept && kept->held) {
            image.bytes = kept->bytes;
            decode_header(image.bytes.data(), &header);
            return true;
        }
    }
    uint16_t handle;
    bool opened;
    if (load_image(name, &handle, &opened) != 0) return false;
    bool created = true;
    DosError rc = year_file_dry_run ? DOS_OK : dos_create_temp(name, false, &year_handle);
    if (rc != DOS_OK) {
        report_error(name, error_reason(rc), "  ERROR: cannot open/create file %s\a\n", name);
        image.bytes.clear();
        created = false;
    }
    if (opened) (void)dos_close(handle); // only read: nothing to lose
    if (!created) return false;
    if (image.bytes.empty())
        start_header(year);
    else
        decode_header(image.bytes.data(), &header);
    return true;
}

void year_file_access_of(uint16_t handle) {
    if (year_file_dry_run) return;
    // Fails only for a handle not open, and then the umask's permissions stay.
    (void)dos_take_access_of(handle, year_handle);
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
    // The records are looked at in the image, field by field.
    while (cur != 0) {
        if (++steps > header.record_count) fatal_exit(read_error);
        const uint8_t* r = record_at(cur);
        unsigned start_minute = r[APPOINTMENT_START_MINUTE_AT],
                 start_hour = r[APPOINTMENT_START_HOUR_AT];
        unsigned end_minute = r[APPOINTMENT_END_MINUTE_AT], end_hour = r[APPOINTMENT_END_HOUR_AT];
        if (start_hour == hour && end_hour == hour && start_minute == minute &&
            end_minute == minute &&
            strncmp(reinterpret_cast<const char*>(r + APPOINTMENT_TEXT_AT), appointment_buffer.text,
                    sizeof appointment_buffer.text) == 0) {
            appointment_counts.duplicate++;
            return;
        }
        if (start_hour * 64u + start_minute > hour * 64 + minute) break;
        prev = cur;
        cur = get16(r + APPOINTMENT_NEXT_AT);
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
    image.bytes.clear();
    if (!year_file_dry_run) dos_discard_temp(year_handle);
}

// The image with its header as the insertions left it.
static void put_header() {
    if (image.bytes.size() < YEAR_HEADER_SIZE) image.bytes.resize(YEAR_HEADER_SIZE);
    encode_header(&header, image.bytes.data());
}

void forget_dry_run_copies() {
    for (DryCopy& kept : dry_copies) kept = DryCopy{};
}

void close_year_file() {
    put_header();
    // The dry run's close: the image is what the next open of the year
    // finds.
    if (year_file_dry_run) {
        if (DryCopy* kept = dry_copy(dry_year)) {
            kept->bytes = image.bytes;
            kept->held = true;
        }
        image.bytes.clear();
        return;
    }
    char name[16];
    buffer_printf(name, "AP%04d.ZOL", int(header.year));
    // Only the whole image puts the new contents in the file's place.
    bool written = write_exact(year_handle, image.bytes.data(), unsigned(image.bytes.size()));
    image.bytes.clear();
    if (!written) {
        report_error(name, exact_failure_reason(), "  ERROR: cannot write to year file\a\n");
        dos_discard_temp(year_handle);
        return;
    }
    DosError rc = dos_commit_temp(year_handle);
    if (rc != DOS_OK)
        report_error(name, error_reason(rc), "  ERROR: cannot write to year file\a\n");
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
