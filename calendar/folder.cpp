// The year files of a folder, one at a time: read whole through the one
// reader, walked, sorted, and handed on.
#include "calendar/folder.h"
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>
#include "console/console.h"
#include "site/yearread.h"

CalendarCounts calendar_counts;
bool (*folder_turn)(bool reading);

static bool turn(bool reading) {
    return !folder_turn || folder_turn(reading);
}

void append_glyphs(const GlyphTable& table, const char* bytes, char* out, size_t size) {
    size_t n = std::strlen(out);
    for (const char* p = bytes; *p; p++) {
        uint8_t ch = uint8_t(*p);
        if (n + table.length[ch] + 1 > size) break;
        std::memcpy(out + n, table.text[ch], table.length[ch]);
        n += table.length[ch];
    }
    out[n] = 0;
}

void day_to_date(uint32_t day, int* year, unsigned* month, unsigned* day_of_month) {
    using namespace std::chrono;
    year_month_day date{sys_days{1922y / January / 1} + days{day}};
    *year = int(date.year());
    *month = unsigned(date.month());
    *day_of_month = unsigned(date.day());
}

// A year file's name: "AP", four digits, ".ZOL".
static bool year_file_name(const char* name, int* year) {
    if (std::strlen(name) != 10 || std::strncmp(name, "AP", 2) != 0 ||
        std::strcmp(name + 6, ".ZOL") != 0)
        return false;
    for (int i = 2; i < 6; i++)
        if (name[i] < '0' || name[i] > '9') return false;
    *year = std::atoi(name + 2);
    return true;
}

// The DOS date and time of last write as the host's time.
static time_t stamp_of(uint16_t time, uint16_t date) {
    struct tm local = {};
    local.tm_year = (date >> 9) + 80;
    local.tm_mon = ((date >> 5) & 15) - 1;
    local.tm_mday = date & 31;
    local.tm_hour = time >> 11;
    local.tm_min = (time >> 5) & 63;
    local.tm_sec = (time & 31) * 2;
    local.tm_isdst = -1;
    time_t t = mktime(&local);
    return t == time_t(-1) ? 0 : t;
}

// The day number of 1 January of year.
static int64_t day_of_new_year(int year) {
    using namespace std::chrono;
    return (sys_days{std::chrono::year{year} / 1 / 1} - sys_days{1922y / January / 1}).count();
}

namespace {

// One file's walk: the appointments inside the days asked for.
struct FileWalk {
    const char* name;
    int64_t first_day, last_day;
    time_t stamp;
    std::vector<Appointment>* out;
};

void take(void* context, const YearAppointment& a) {
    FileWalk* w = static_cast<FileWalk*>(context);
    if (int64_t(a.day) < w->first_day || int64_t(a.day) > w->last_day) return;
    Appointment out;
    out.day = a.day;
    out.start = a.start_hour * 60u + a.start_minute;
    unsigned end = a.end_hour * 60u + a.end_minute;
    // An end is kept only where it is a time after the start.
    out.end = a.end_hour < 24 && a.end_minute < 60 && end > out.start ? end : out.start;
    out.marked = a.marked;
    out.ordinal = 0;
    out.stamp = w->stamp;
    std::memcpy(out.text, a.text, sizeof out.text);
    w->out->push_back(out);
}

void damaged(void* context, const YearDamage& d) {
    FileWalk* w = static_cast<FileWalk*>(context);
    int year;
    unsigned month, day;
    day_to_date(d.day, &year, &month, &day);
    report_error(w->name, nullptr, "  ERROR: file %s damaged on %04d-%02d-%02d (record %u): %s\a\n",
                 error_name(w->name), year, month, day, unsigned(d.record),
                 year_damage_text(d.kind));
}

// Reads one year file into out; false (with its error line) when it is
// not read, *unread also when that may pass (it could not be opened or
// read).
bool read_one(const char* name, int year, int64_t first_day, int64_t last_day,
              std::vector<Appointment>* out, unsigned* unread) {
    YearImage image;
    DosError rc;
    switch (read_year_image(name, &image, &rc)) {
        case YEAR_READ_OK: break;
        case YEAR_READ_CANNOT_OPEN:
            report_error(name, error_reason(rc), "  ERROR: cannot open file %s\a\n",
                         error_name(name));
            ++*unread;
            return false;
        case YEAR_READ_CANNOT_READ:
            report_error(name, error_reason(rc), "  ERROR: cannot read file %s\a\n",
                         error_name(name));
            ++*unread;
            return false;
        case YEAR_READ_TOO_LARGE:
            report_error(
                name, nullptr,
                "  ERROR: file %s is larger than a year file can be (%lu bytes), not read\a\n",
                error_name(name), int32_t(YEAR_FILE_MAX_SIZE));
            return false;
    }
    if (year_image_kind(image) != YEAR_IMAGE_YEAR_FILE) {
        report_error(name, nullptr, "  ERROR: file %s is not a year file\a\n", error_name(name));
        return false;
    }
    // A header of another year (the year or its first day) would list the
    // appointments under days that another file holds, and keep them all
    // for a later file.
    uint16_t claimed = uint16_t(image.bytes[YEAR_YEAR_AT] | image.bytes[YEAR_YEAR_AT + 1] << 8);
    uint32_t first =
        uint32_t(image.bytes[YEAR_FIRST_DAY_AT] | image.bytes[YEAR_FIRST_DAY_AT + 1] << 8);
    if (claimed != year) {
        report_error(name, nullptr, "  ERROR: file %s is dated %d, not %d; not read\a\n",
                     error_name(name), int(claimed), year);
        return false;
    }
    if (int64_t(first) != day_of_new_year(year)) {
        int y;
        unsigned m, d;
        day_to_date(first, &y, &m, &d);
        report_error(name, nullptr,
                     "  ERROR: file %s begins %04d-%02d-%02d, not %04d-01-01; not read\a\n",
                     error_name(name), y, m, d, year);
        return false;
    }
    FileWalk w{name, first_day, last_day, stamp_of(image.time, image.date), out};
    calendar_counts.lists_cut += walk_year_image(image, YearWalk{&w, take, damaged});
    return true;
}

bool earlier(const Appointment& a, const Appointment& b) {
    return a.day != b.day ? a.day < b.day : a.start < b.start;
}

// Hands on the appointments in order, numbering equal ones.
struct Emitter {
    void (*each)(void*, const Appointment&);
    void* context;
    uint32_t day = UINT32_MAX;
    unsigned start = 0;
    std::unordered_map<std::string, unsigned> texts; // of the day and time being handed on

    void emit(Appointment& a) {
        if (a.day != day || a.start != start) {
            day = a.day;
            start = a.start;
            texts.clear();
        }
        a.ordinal = ++texts[a.text];
        each(context, a);
    }
};

} // namespace

FolderRead read_folder_appointments(int64_t first_day, int64_t last_day,
                                    void (*each)(void*, const Appointment&), void* context) {
    FolderRead result{0, 0};
    if (!turn(true)) return FolderRead{0, 1};
    // The names first: the search is not held open while files are read.
    std::vector<std::string> names;
    FindBlock block;
    for (bool found = find_file(&block, "AP????.ZOL"); found; found = find_file(&block, "")) {
        int year;
        if (year_file_name(block.name, &year)) names.emplace_back(block.name);
    }
    DosError error = DosError(find_file_error());
    if (error == DOS_NAME_CLASH)
        report_error(nullptr, nullptr, "  ERROR: %s are one DOS name, not read\a\n",
                     dos_clash_names());
    else if (error != DOS_OK)
        report_error(nullptr, error_reason(error), "  ERROR: cannot read the directory (%s)\a\n",
                     folder_problem(error));
    if (error != DOS_OK) result.unread++;
    std::sort(names.begin(), names.end());

    // Entry 365 of a common year is 1 January of the next: what lies past
    // a file's year waits for the next file's appointments.  A file whose
    // header is of its own year holds at most that one day past it, so
    // nothing else is carried and memory holds one file's appointments.
    Emitter emitter{each, context, UINT32_MAX, 0, {}};
    std::vector<Appointment> carry, list;
    for (size_t k = 0; k < names.size(); k++) {
        const std::string& name = names[k];
        int year = 0;
        (void)year_file_name(name.c_str(), &year);
        list.assign(carry.begin(), carry.end());
        carry.clear();
        if (!turn(true)) {
            result.unread += unsigned(names.size() - k);
            break;
        }
        if (read_one(name.c_str(), year, first_day, last_day, &list, &result.unread))
            calendar_counts.files_read++;
        else
            calendar_counts.files_skipped++;
        std::stable_sort(list.begin(), list.end(), earlier);
        if (!turn(false)) {
            result.unread++;
            break;
        }
        int64_t next_year = day_of_new_year(year + 1);
        for (Appointment& a : list) {
            if (int64_t(a.day) >= next_year)
                carry.push_back(a);
            else
                emitter.emit(a);
        }
        list.clear();
        list.shrink_to_fit();
    }
    if (!carry.empty() && turn(false))
        for (Appointment& a : carry) emitter.emit(a);
    result.files = unsigned(names.size());
    return result;
}
