// iCalendar through libical: the calendar's own lines once, each event
// built, serialized and freed in turn.
#include "calendar/ics.h"
#include <libical/ical.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Builds iCalendar text with libical and writes a calendar file through a memory buffer. ics_begin
// creates the file and adds the calendar's head, ics_event adds one event at a time, and
// ics_commit adds the end line, writes what is left and commits; they must be called in that
// order. The first failure of a write or an event is kept in the IcsFile, stops further writing
// and comes back from ics_commit. Heads and events pass through ics_fold, whose CR LF line ends
// and single-blank folds the comparing functions rely on.
enum : size_t { ICS_WRITE_CHUNK = 1 << 16 };
const char ics_calendar_end[] = "END:VCALENDAR\r\n";

IcsFile::~IcsFile() {
    host_discard_file(&file);
}

static void fail(IcsFile* f, const char* problem) {
    if (!f->problem) f->problem = problem;
}

static void flush(IcsFile* f) {
    if (!f->problem && !f->buffer.empty()) {
        // Cleared first so that a failed write that sets no errno is not reported with the reason
        // of some earlier call.
        errno = 0;
        if (!host_write(f->file.fd, f->buffer.data(), f->buffer.size()))
            fail(f, errno ? std::strerror(errno) : "the disk is full");
    }
    // Emptied after a failure too: later events may still be added, and the buffer must not grow
    // with them.
    f->buffer.clear();
}

static void add(IcsFile* f, const char* text) {
    f->buffer += text;
    if (f->buffer.size() >= ICS_WRITE_CHUNK) flush(f);
}

std::string ics_calendar_head(const char* prodid, const char* calname) {
    icalcomponent* calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar, icalproperty_new_prodid(prodid));
    if (calname) {
        icalproperty* name = icalproperty_new_x(calname);
        icalproperty_set_x_name(name, "X-WR-CALNAME");
        icalcomponent_add_property(calendar, name);
    }
    // The component owns the properties added to it, so freeing it frees them; the _r form returns
    // a string of its own, which outlives the component and needs its own free.
    char* text = icalcomponent_as_ical_string_r(calendar);
    icalcomponent_free(calendar);
    if (!text) return {};
    // Its lines without the END, which comes after the events.
    char* end = std::strstr(text, ics_calendar_end);
    if (end) *end = 0;
    std::string head = ics_fold(text);
    std::free(text);
    return head;
}

const char* ics_begin(IcsFile* f, int folder, const char* name, const char* prodid,
                      const char* calname) {
    f->file = host_create_file(folder, name);
    // This reason and the next go only to the caller and are not kept in f->problem, so ics_commit
    // would not report them: a non-null result must be heeded here.
    if (f->file.problem) return f->file.problem;
    std::string head = ics_calendar_head(prodid, calname);
    if (head.empty()) return "libical could not write the calendar";
    add(f, head.c_str());
    return nullptr;
}

// No zone is set, so the time is written without Z or TZID and means local time wherever it is
// read. 870 minutes become 14:30.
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

std::string ics_event_text(const IcsEvent& e) {
    icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    icalcomponent_add_property(event, icalproperty_new_uid(e.uid.c_str()));
    icalcomponent_add_property(event, icalproperty_new_dtstamp(icaltime_from_timet_with_zone(
                                          e.stamp, 0, icaltimezone_get_utc_timezone())));
    icalcomponent_add_property(
        event, icalproperty_new_dtstart(floating_time(e.year, e.month, e.day, e.start)));
    // An end equal to the start, or before it, gives an event with DTSTART alone.
    if (e.end > e.start)
        icalcomponent_add_property(
            event, icalproperty_new_dtend(floating_time(e.year, e.month, e.day, e.end)));
    icalcomponent_add_property(event, icalproperty_new_summary(e.summary.c_str()));
    if (e.marked) {
        icalcomponent_add_property(event, icalproperty_new_categories("Marked"));
        icalproperty* marked = icalproperty_new_x("TRUE");
        icalproperty_set_x_name(marked, "X-ZOL-MARKED");
        icalcomponent_add_property(event, marked);
    }
    char* text = icalcomponent_as_ical_string_r(event);
    icalcomponent_free(event);
    if (!text) return {};
    std::string folded = ics_fold(text);
    std::free(text);
    return folded;
}

void ics_event(IcsFile* f, const IcsEvent& e) {
    std::string text = ics_event_text(e);
    if (text.empty()) {
        fail(f, "libical could not write an event");
        return;
    }
    add(f, text.c_str());
}

std::string ics_single(const char* prodid, const IcsEvent& event) {
    std::string head = ics_calendar_head(prodid, nullptr), text = ics_event_text(event);
    // An empty part means libical failed; the result is then empty rather than half a calendar.
    if (head.empty() || text.empty()) return {};
    return head + text + ics_calendar_end;
}

std::string ics_fold(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 64);
    // The logical lines: folds (CR LF or a bare LF, then a blank or a tab)
    // taken out, any run of CRs before an LF part of the line's end.
    std::string line;
    auto put = [&out](const std::string& l) {
        if (l.empty()) return;
        // A continuation holds 74 octets because its leading blank counts towards the 75. A line
        // of 160 ASCII characters is cut into 75, 74 and 11.
        size_t at = 0, room = 75;
        while (l.size() - at > room) {
            // l[cut] would begin the next piece, so the cut moves back while it is a UTF-8
            // continuation byte. With a two-byte character at offsets 74 and 75, the first piece
            // ends after 74 octets.
            size_t cut = at + room;
            while (cut > at && (uint8_t(l[cut]) & 0xC0) == 0x80) cut--;
            // Without this the cut would stay at the piece's start and the loop would never end.
            if (cut == at) cut = at + room; // no character start: not UTF-8
            out.append(l, at, cut - at);
            out += "\r\n ";
            at = cut;
            room = 74;
        }
        out.append(l, at, std::string::npos);
        out += "\r\n";
    };
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            size_t j = i;
            while (j < text.size() && text[j] == '\r') j++;
            if (j < text.size() && text[j] == '\n') j++;
            if (j < text.size() && (text[j] == ' ' || text[j] == '\t')) {
                // i now stands on the blank or tab, which the loop's own step skips.
                i = j; // a fold: the line goes on
                continue;
            }
            put(line);
            line.clear();
            // One back, as the loop's step moves on to j, the next line's first character.
            i = j - 1;
            continue;
        }
        line += c;
    }
    // A last line without a line end gets its CR LF here; put drops an empty one.
    put(line);
    return out;
}

std::string ics_without_stamp(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        end = end == std::string::npos ? text.size() : end + 2;
        // A line and its continuations.
        while (end < text.size() && text[end] == ' ') {
            size_t next = text.find("\r\n", end);
            end = next == std::string::npos ? text.size() : next + 2;
        }
        // The colon or semicolon is compared too, so a longer property name that begins with
        // DTSTAMP is kept. A dropped line takes its continuations with it.
        if (text.compare(at, 8, "DTSTAMP:") != 0 && text.compare(at, 8, "DTSTAMP;") != 0)
            out.append(text, at, end - at);
        at = end;
    }
    return out;
}

const char* ics_commit(IcsFile* f) {
    add(f, ics_calendar_end);
    flush(f);
    // An earlier failure returns before the commit, so an incomplete file never replaces the
    // target.
    if (f->problem) return f->problem;
    return host_commit_file(&f->file);
}

std::string ics_canonical(const std::string& text) {
    // Folding first ends every line in CR LF, so the searches below always find one; end + 2
    // depends on that.
    std::string folded = ics_fold(text);
    std::vector<std::string> lines;
    for (size_t at = 0; at < folded.size();) {
        size_t end = folded.find("\r\n", at);
        std::string line;
        while (true) {
            line.append(folded, at, end - at);
            at = end + 2;
            if (at >= folded.size() || folded[at] != ' ') break;
            at++;
            end = folded.find("\r\n", at);
        }
        if (line.compare(0, 8, "DTSTAMP:") != 0 && line.compare(0, 8, "DTSTAMP;") != 0)
            lines.push_back(line);
    }
    // Sorting mixes the lines of all components, so the result serves for comparison only and is
    // no calendar. Repeated lines stay and count.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}
