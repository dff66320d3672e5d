// The year file reader: one bounded read into memory, then a walk over
// the bytes in which every record number is checked before it is used.
#include "site/yearread.h"
#include <cstring>
#include "console/binary.h"

// A file larger than the format allows is found without reading it: one
// byte is asked for just past the bound.  A seek to the end gives the size
// only in 32 bits, which a sparse file of 4 GiB and more would wrap.
static YearReadStatus read_bounded(uint16_t handle, YearImage* image, DosError* rc) {
    uint32_t position;
    uint8_t probe;
    unsigned done = 0;
    *rc = dos_seek(handle, int32_t(YEAR_FILE_MAX_SIZE), DOS_SEEK_SET, &position);
    if (*rc == DOS_OK) *rc = dos_read(handle, &probe, 1, &done);
    if (*rc != DOS_OK) return YEAR_READ_CANNOT_READ;
    if (done != 0) return YEAR_READ_TOO_LARGE;
    uint32_t size;
    *rc = dos_seek(handle, 0, DOS_SEEK_END, &size);
    if (*rc == DOS_OK) *rc = dos_seek(handle, 0, DOS_SEEK_SET, &position);
    if (*rc != DOS_OK) return YEAR_READ_CANNOT_READ;
    if (size > YEAR_FILE_MAX_SIZE) return YEAR_READ_TOO_LARGE;
    image->bytes.resize(size);
    // The file may shrink or grow meanwhile: what one pass reads is the image.
    size_t have = 0;
    while (have < size) {
        *rc = dos_read(handle, image->bytes.data() + have, unsigned(size - have), &done);
        if (*rc != DOS_OK) return YEAR_READ_CANNOT_READ;
        if (done == 0) break;
        have += done;
    }
    image->bytes.resize(have);
    *rc = dos_get_file_time(handle, &image->time, &image->date);
    return *rc == DOS_OK ? YEAR_READ_OK : YEAR_READ_CANNOT_READ;
}

YearReadStatus read_year_handle(uint16_t handle, YearImage* image, DosError* rc) {
    DosError ignored;
    if (!rc) rc = &ignored;
    image->bytes.clear();
    image->time = image->date = 0;
    YearReadStatus status = read_bounded(handle, image, rc);
    if (status != YEAR_READ_OK) image->bytes.clear();
    return status;
}

YearReadStatus read_year_image(const char* path, YearImage* image, DosError* rc) {
    DosError ignored;
    if (!rc) rc = &ignored;
    image->bytes.clear();
    image->time = image->date = 0;
    uint16_t handle;
    *rc = dos_open(path, DOS_READ, &handle);
    if (*rc != DOS_OK) return YEAR_READ_CANNOT_OPEN;
    YearReadStatus status = read_year_handle(handle, image, rc);
    (void)dos_close(handle); // only read: nothing to lose
    return status;
}

YearImageKind year_image_kind(const YearImage& image) {
    if (image.bytes.empty()) return YEAR_IMAGE_EMPTY;
    if (image.bytes.size() < YEAR_HEADER_SIZE ||
        get16(image.bytes.data() + YEAR_MAGIC_AT) != YEAR_FILE_MAGIC)
        return YEAR_IMAGE_FOREIGN;
    return YEAR_IMAGE_YEAR_FILE;
}

const char* year_damage_text(YearDamageKind kind) {
    switch (kind) {
        case YEAR_DAMAGE_RECORD_PAST_END: return "a list leads past the records; the list is cut";
        case YEAR_DAMAGE_LOOP: return "a list loops or meets another; the list is cut";
        case YEAR_DAMAGE_DAY_MAGIC: return "the day index leads to no day record";
        case YEAR_DAMAGE_APPOINTMENT_MAGIC:
            return "a list leads to no appointment record; the list is cut";
        case YEAR_DAMAGE_DAY_MISMATCH: return "a record names another day; kept under this one";
        case YEAR_DAMAGE_TIME: return "an appointment has no valid time; left out";
    }
    return "damaged";
}

namespace {

// One walk's view of the image: the records that exist and those reached.
struct Walker {
    const YearImage& image;
    const YearWalk& walk;
    unsigned records; // the slots both record_count and the file's size hold
    std::vector<bool> reached;
    unsigned cut = 0;

    void report(YearDamageKind kind, uint32_t day, uint16_t record) {
        if (walk.damage) walk.damage(walk.context, YearDamage{kind, day, record});
    }
    // The record's bytes, or null (reported) when n leads nowhere or where
    // the walk has been.
    const uint8_t* record(uint16_t n, uint32_t day) {
        if (n > records) {
            report(YEAR_DAMAGE_RECORD_PAST_END, day, n);
            return nullptr;
        }
        if (reached[n]) {
            report(YEAR_DAMAGE_LOOP, day, n);
            return nullptr;
        }
        reached[n] = true;
        return image.bytes.data() + year_record_offset(n);
    }
    void day(unsigned entry, uint32_t day_number, uint16_t n);
};

void Walker::day(unsigned entry, uint32_t day_number, uint16_t n) {
    const uint8_t* d = record(n, day_number);
    if (!d) {
        cut++;
        return;
    }
    if (get16(d + DAY_MAGIC_AT) != DAY_RECORD_MAGIC) {
        report(YEAR_DAMAGE_DAY_MAGIC, day_number, n);
        cut++;
        return;
    }
    if (get16(d + DAY_DAY_AT) != uint16_t(day_number))
        report(YEAR_DAMAGE_DAY_MISMATCH, day_number, n);
    for (uint16_t a = get16(d + DAY_FIRST_APPOINTMENT_AT); a != 0;) {
        const uint8_t* r = record(a, day_number);
        if (!r || get16(r + APPOINTMENT_MAGIC_AT) != APPOINTMENT_MAGIC) {
            if (r) report(YEAR_DAMAGE_APPOINTMENT_MAGIC, day_number, a);
            cut++;
            return;
        }
        YearAppointment out;
        out.day = day_number;
        out.entry = entry;
        out.marked = r[APPOINTMENT_FLAGS_AT] & APPOINTMENT_MARKED;
        out.start_minute = r[APPOINTMENT_START_MINUTE_AT];
        out.start_hour = r[APPOINTMENT_START_HOUR_AT];
        out.end_minute = r[APPOINTMENT_END_MINUTE_AT];
        out.end_hour = r[APPOINTMENT_END_HOUR_AT];
        size_t length =
            strnlen(reinterpret_cast<const char*>(r + APPOINTMENT_TEXT_AT), APPOINTMENT_TEXT_FIELD);
        memcpy(out.text, r + APPOINTMENT_TEXT_AT, length);
        out.text[length] = 0;
        if (get16(r + APPOINTMENT_DAY_AT) != uint16_t(day_number))
            report(YEAR_DAMAGE_DAY_MISMATCH, day_number, a);
        if (out.start_hour > 23 || out.start_minute > 59)
            report(YEAR_DAMAGE_TIME, day_number, a);
        else
            walk.appointment(walk.context, out);
        a = get16(r + APPOINTMENT_NEXT_AT);
    }
}

} // namespace

unsigned walk_year_image(const YearImage& image, const YearWalk& walk) {
    if (year_image_kind(image) != YEAR_IMAGE_YEAR_FILE) return 0;
    const uint8_t* header = image.bytes.data();
    size_t slots = (image.bytes.size() - YEAR_HEADER_SIZE) / YEAR_RECORD_SIZE;
    unsigned records = get16(header + YEAR_RECORD_COUNT_AT);
    if (records > slots) records = unsigned(slots);
    Walker w{image, walk, records, std::vector<bool>(records + 1u), 0};
    uint32_t first_day = get16(header + YEAR_FIRST_DAY_AT);
    for (unsigned i = 0; i < DAY_INDEX_SIZE; i++) {
        uint16_t n = get16(header + YEAR_DAY_INDEX_AT + 2 * i);
        if (n != 0) w.day(i, first_day + i, n);
    }
    return w.cut;
}
