// iCalendar through libical: the calendar's own lines once, each event
// built, serialized and freed in turn.
#include "calendar/ics.h"
#include <libical/ical.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// The buffer is written out once it holds at least 65,536 bytes, so it can exceed that by part of
// the last text added.
enum : size_t { ICS_WRITE_CHUNK = 1 << 16 };
static const char calendar_end[] = "END:VCALENDAR\r\n";

IcsFile::~IcsFile() {
    dos_discard_host_file(&file);
}

static void fail(IcsFile* f, const char* problem) {
    if (!f->problem) f->problem = problem;
}

// After the first failure nothing more is written, yet the buffer is still emptied, so later
// events cannot pile up in memory.
static void flush(IcsFile* f) {
    if (!f->problem && !f->buffer.empty()) {
        // Cleared so that a failed write which sets no errno is not reported with the reason of
        // some earlier call.
        errno = 0;
        if (!dos_host_write(f->file.fd, f->buffer.data(), f->buffer.size()))
            fail(f, errno ? std::strerror(errno) : "the disk is full");
    }
    f->buffer.clear();
}

static void add(IcsFile* f, const char* text) {
    f->buffer += text;
    if (f->buffer.size() >= ICS_WRITE_CHUNK) flush(f);
}

const char* ics_begin(IcsFile* f, int folder, const char* name, const char* prodid) {
    f->file = dos_create_host_file(folder, name);
    if (f->file.problem) return f->file.problem;
    icalcomponent* calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar, icalproperty_new_prodid(prodid));
    char* text = icalcomponent_as_ical_string_r(calendar);
    icalcomponent_free(calendar);
    if (!text) return "libical could not write the calendar";
    // Its lines without the END, which comes after the events.
    char* end = std::strstr(text, calendar_end);
    if (end) *end = 0;
    add(f, text);
    std::free(text);
    return nullptr;
}

// No zone is attached, so the time is the same wall-clock time wherever it is read; 510 minutes
// become 8:30.
static icaltimetype floating_time(int year, unsigned month, unsigned day, unsigned minutes) {
    icaltimetype t = icaltime_null_time();
    t.year = year;
    t.month = int(month);
    t.day = int(day);
    t.hour = int(minutes / 60);
    t.minute = int(minutes % 60);
    t.second = 0;
    t.is_date = 0;
    return t;
}

void ics_event(IcsFile* f, const IcsEvent& e) {
    icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    icalcomponent_add_property(event, icalproperty_new_uid(e.uid.c_str()));
    // Unlike the start and end, the stamp is an instant, and iCalendar requires DTSTAMP in UTC.
    icalcomponent_add_property(event, icalproperty_new_dtstamp(icaltime_from_timet_with_zone(
                                          e.stamp, 0, icaltimezone_get_utc_timezone())));
    icalcomponent_add_property(
        event, icalproperty_new_dtstart(floating_time(e.year, e.month, e.day, e.start)));
    if (e.end > e.start)
        icalcomponent_add_property(
            event, icalproperty_new_dtend(floating_time(e.year, e.month, e.day, e.end)));
    icalcomponent_add_property(event, icalproperty_new_summary(e.summary.c_str()));
    if (e.marked) {
        icalcomponent_add_property(event, icalproperty_new_categories("Marked"));
        // The constructor takes only the value; the property's name has to be set separately.
        icalproperty* marked = icalproperty_new_x("TRUE");
        icalproperty_set_x_name(marked, "X-ZOL-MARKED");
        icalcomponent_add_property(event, marked);
    }
    char* text = icalcomponent_as_ical_string_r(event);
    // Frees the added properties too; the text is a separate copy that the _r call leaves to the
    // caller to free.
    icalcomponent_free(event);
    if (!text) {
        fail(f, "libical could not write an event");
        return;
    }
    add(f, text);
    std::free(text);
}

// The last flush comes before the check, so a failure in it also prevents the commit. The
// temporary file is then left to the destructor.
const char* ics_commit(IcsFile* f) {
    add(f, calendar_end);
    flush(f);
    if (f->problem) return f->problem;
    return dos_commit_host_file(&f->file);
}
