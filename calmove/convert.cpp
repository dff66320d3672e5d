// Conversion of the old month files.
#include "calmove/convert.h"
#include <cstdio>
#include <cstring>
#include "calmove/daynum.h"
#include "calmove/yearfile.h"
#include "console/binary.h"
#include "console/dosserv.h"
#include "console/errors.h"
#include "console/format.h"
#include "site/formats.h"
#include "platform/dos/dos.h"

enum : unsigned {
    BLOCK_BUFFER_SIZE = 2048,
    BLOCK_USED = 2046,
    CTRL_Z = MONTH_BLOCK_END,
};

bool convert_review;
ReviewCounts review_counts;

static uint16_t old_handle;
static const char* review_file = ""; // the month file being read
static unsigned review_line;         // ... and the line of its day block
bool convert_new_only;
unsigned long files_converted_before;
// --new-only: the month file whose heading waits for its first stored
// appointment.
static const char* heading_due;
static uint8_t old_header[MONTH_INDEX_SIZE];
static char block_buffer[BLOCK_BUFFER_SIZE];

static bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

static bool is_separator(char c) {
    return c == ' ' || c == '\t' || c == '.' || c == ',';
}

static char* skip_separators(char* p) {
    while (is_separator(*p)) p++;
    return p;
}

// The value of the digit run at p (at most max_digits of it); *end is set
// past the run.  Values beyond any valid time are held at 9999.
static unsigned read_number(const char* p, unsigned max_digits, const char** end) {
    unsigned value = 0;
    for (; max_digits > 0 && is_digit(*p); p++, max_digits--) {
        value = value * 10 + unsigned(*p - '0');
        if (value > 9999) value = 9999;
    }
    if (end) *end = p;
    return value;
}

static char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// A line of --review: the file, the date, the line of the day block, what
// was found and the line as the month file holds it.
static void review(uint16_t day, const char* finding, const char* original) {
    uint16_t month, mday, year;
    day_number_to_date(day, &month, &mday, &year);
    screen_printf("  %#s %d-%02d-%02d line %d: %s\n    '%#s'\n", review_file, int(year), int(month),
                  int(mday), int(review_line), finding, original);
}

// A letter: of the plain ASCII range, or any byte of the upper half (the
// code page's accented letters).
static bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || uint8_t(c) >= 0x80;
}

void parse_appointment_line(uint16_t day, char* line) {
    char original[BLOCK_BUFFER_SIZE];
    if (convert_review) std::snprintf(original, sizeof original, "%s", line);
    bool marked = false;
    char* to = line;
    for (char* from = line; *from; from++) {
        if (*from == '@')
            marked = true;
        else
            *to++ = *from;
    }
    *to = 0;

    line = skip_separators(line);
    if (*line == 0) return;

    for (char* s = line; *s; s++) {
        if (!is_digit(*s)) continue;
        const char* end;
        unsigned hour = read_number(s, ~0u, &end);
        char* t = skip_separators(const_cast<char*>(end));
        if (*t != ':') continue;
        t = skip_separators(t + 1);
        if (!is_digit(*t)) continue;
        unsigned minute = read_number(t, ~0u, &end);
        t = const_cast<char*>(end);
        if (hour > 23 || minute > 59) continue;
        t = skip_separators(t);
        char c = upper(*t);
        bool from_word = false;
        if (c == 'A' || c == 'P') {
            if (c == 'A' && hour == 12) hour = 0;
            if (c == 'P' && hour < 12) hour += 12;
            t++;
            if (upper(*t) == 'M') t++;
            from_word = is_letter(*t);
        }
        t = skip_separators(t);
        memmove(s, t, strlen(t) + 1);

        char* text = skip_separators(line);
        if (*text == 0) return;
        uint16_t month, mday, year;
        day_number_to_date(day, &month, &mday, &year);
        if (!convert_review && !convert_new_only) {
            screen_printf("  %2d-%02d-%d %2d:%02d '%#s'\n", month, mday, year, int(hour),
                          int(minute), text);
        } else if (convert_review) {
            char finding[160];
            if (from_word) {
                review_counts.words++;
                std::snprintf(finding, sizeof finding, "%s taken from a word, stored as %02u:%02u",
                              c == 'A' ? "am" : "pm", hour, minute);
                review(day, finding, original);
            }
            if (std::strlen(text) > APPOINTMENT_TEXT_MAX) {
                review_counts.cut++;
                std::snprintf(finding, sizeof finding, "text cut to %d characters",
                              int(APPOINTMENT_TEXT_MAX));
                review(day, finding, original);
            }
        }
        unsigned long stored = appointment_counts.stored;
        insert_appointment(day, hour, minute, marked, text);
        // --new-only: the line of an appointment stored, after its file's heading.
        if (convert_new_only && !convert_review && appointment_counts.stored != stored) {
            if (heading_due) screen_printf("Converting file: %s\n", heading_due);
            heading_due = nullptr;
            screen_printf("  %2d-%02d-%d %2d:%02d '%#s'\n", month, mday, year, int(hour),
                          int(minute), text);
        }
        return;
    }
    appointment_counts.no_time++;
    if (convert_review) {
        review_counts.no_time++;
        review(day, "no time, not stored", original);
    }
}

void parse_day_block(uint16_t day, char* block, unsigned length) {
    // The block ends at its first Ctrl-Z within the bytes read, and at the
    // end of those bytes (2046 at most) when they hold none.
    unsigned end = length < BLOCK_USED ? length : BLOCK_USED;
    block[end] = CTRL_Z;
    char* stop = static_cast<char*>(memchr(block, CTRL_Z, end + 1));
    stop[0] = 0;
    stop[1] = CTRL_Z;
    char* line = block;
    review_line = 0;
    do {
        char* next = line + strlen(line) + 1;
        review_line++;
        parse_appointment_line(day, line);
        line = next;
    } while (*line != CTRL_Z);
}

void convert_month_file(const char* name, unsigned month, unsigned year) {
    (void)month; // the name's month only admits the file
    if (convert_new_only)
        heading_due = name;
    else
        screen_printf("Converting file: %s\n", name);
    review_file = name;
    unsigned long stored = appointment_counts.stored;
    unsigned long duplicate = appointment_counts.duplicate;
    DosError rc = dos_open(name, DOS_READ, &old_handle);
    if (rc != DOS_OK) {
        report_error(name, error_reason(rc), "  ERROR: cannot open file %s\a\n", error_name(name));
        return;
    }
    if (!read_exact(old_handle, old_header, sizeof old_header)) {
        report_error(name, exact_failure_reason(), "  ERROR: cannot read file %s\a\n",
                     error_name(name));
        (void)dos_close(old_handle); // only read: nothing to lose
        return;
    }
    if (!open_year_file(year)) {
        (void)dos_close(old_handle); // only read: nothing to lose
        return;
    }
    year_file_access_of(old_handle);
    for (unsigned e = 0; e < MONTH_ENTRY_COUNT; e++) {
        const uint8_t* entry = old_header + MONTH_ENTRY_SIZE * e;
        uint16_t old_day = get16(entry + MONTH_ENTRY_DAY_AT);
        uint16_t offset = get16(entry + MONTH_ENTRY_OFFSET_AT);
        if (old_day == 0) break;
        uint32_t position;
        unsigned done = 0;
        // A block that cannot be read is no short block: the file's
        // appointments would go in part, so none of them go.
        rc = dos_seek(old_handle, offset, DOS_SEEK_SET, &position);
        if (rc == DOS_OK) rc = dos_read(old_handle, block_buffer, sizeof block_buffer, &done);
        if (rc != DOS_OK) {
            report_error(name, error_reason(rc), "  ERROR: cannot read file %s\a\n", name);
            discard_year_file();
            (void)dos_close(old_handle); // only read: nothing to lose
            return;
        }
        if (done < MONTH_BLOCK_MIN) continue;
        parse_day_block(uint16_t(old_day - MONTH_DAY_OFFSET), block_buffer, done);
    }
    if (convert_new_only && appointment_counts.stored == stored &&
        appointment_counts.duplicate != duplicate)
        files_converted_before++;
    heading_due = nullptr;
    close_year_file();
    (void)dos_close(old_handle); // only read: nothing to lose
}

static void convert_in_folder() {
    forget_dry_run_copies();
    FindBlock find_block;
    for (bool found = find_file(&find_block, "AP??????.ZOL"); found;
         found = find_file(&find_block, "")) {
        const char* name = find_block.name;
        if (strlen(name) != 12) continue;
        unsigned month = read_number(name + 2, 2, nullptr);
        unsigned year = read_number(name + 4, ~0u, nullptr);
        if (month >= 1 && month <= 12 && year >= 1922 && year <= 2079)
            convert_month_file(name, month, year);
    }
    // The old files after a failed search are not converted.
    DosError error = DosError(find_file_error());
    if (error == DOS_NAME_CLASH)
        report_error(nullptr, nullptr, "  ERROR: %s are one DOS name, not converted\a\n",
                     dos_clash_names());
    else if (error != DOS_OK)
        report_error(nullptr, error_reason(error), "  ERROR: cannot read the directory (%s)\a\n",
                     folder_problem(error));
}

// The work is done in the current directory with its owner's rights.
void convert_all_month_files() {
    DosError rc = dos_begin_folder(".");
    if (rc == DOS_ACCESS_DENIED) {
        report_error(nullptr, error_reason(rc),
                     "  ERROR: cannot take the rights of the directory's owner\a\n");
        return;
    }
    ReviewCounts before = review_counts;
    convert_in_folder();
    dos_end_folder();
    if (convert_review)
        screen_printf("Review: %ld a/p from a word, %ld texts cut, %ld lines without a time\n",
                      int32_t(review_counts.words - before.words),
                      int32_t(review_counts.cut - before.cut),
                      int32_t(review_counts.no_time - before.no_time));
}
