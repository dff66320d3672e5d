// An iCalendar file (RFC 5545) written all at once: a temporary file beside
// the target, one event serialized at a time, then renamed into place.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include "platform/host/hostio.h"

struct IcsEvent {
    std::string uid;
    time_t stamp;
    int year;
    unsigned month, day, start, end; // start and end in minutes; end == start: none
    std::string summary;             // UTF-8
    bool marked;
};

// The file being written.  Its destructor removes the temporary file
// unless it was committed.
struct IcsFile {
    HostFileResult file;
    std::string buffer;
    const char* problem = nullptr; // the first failure, for the commit
    IcsFile() = default;
    IcsFile(const IcsFile&) = delete;
    IcsFile& operator=(const IcsFile&) = delete;
    ~IcsFile();
};

// Begins the file name in folder (a handle of host_open_folder, or -1
// with name a host path), under the rules of host_create_file; the
// calendar is called calname (X-WR-CALNAME).  Null, or the reason of a
// refusal or failure.
const char* ics_begin(IcsFile* file, int folder, const char* name, const char* prodid,
                      const char* calname);
void ics_event(IcsFile* file, const IcsEvent& event);
// Ends the calendar and puts the file in the target's place: null, or the
// reason why the target stays as it was.
const char* ics_commit(IcsFile* file);

// The same texts without a file, for the one-event files of a vdir and a
// CalDAV collection: a calendar's head (VERSION, PRODID and X-WR-CALNAME
// where calname is not null), one event's lines, and the calendar's end.
std::string ics_calendar_head(const char* prodid, const char* calname);
std::string ics_event_text(const IcsEvent& event);
extern const char ics_calendar_end[];
// The whole of a calendar that holds one event.
std::string ics_single(const char* prodid, const IcsEvent& event);

// Lines (each ended by LF, CR LF or CR CR LF, perhaps folded with CR LF
// and a blank or a tab) unfolded and folded again: every line ends in CR
// LF, none is longer than 75 octets, and no fold splits a UTF-8 character.
std::string ics_fold(const std::string& text);
// The text without its DTSTAMP lines: what two versions of one event are
// compared by.
std::string ics_without_stamp(const std::string& text);
// The text as a calendar program may give it back: its lines unfolded,
// DTSTAMP left out, in byte order (a server that stores an event may
// write its lines in another order and fold them elsewhere).
std::string ics_canonical(const std::string& text);
