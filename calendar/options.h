// The options of zol-calendar, parsed from an argv without ending the
// process, so that main() acts on the result.
#pragma once
#include <cstdint>
#include "platform/platform.h"

struct CalendarOptions {
    const char* log_path; // --log, or null
    const char* users;    // --users, or null
    const char* ics;      // --ics FILE or DIR, or null
    const char* vdir;     // --vdir DIR, or null
    const char* caldav;   // --caldav URL, or null
    const char* netrc;    // --netrc FILE, or null
    const char* cacert;   // --cacert FILE, or null
    long timeout;         // --timeout, seconds of each request
    bool count;           // --count
    bool syslog;          // --syslog
    // The days asked for, as days from 1 January 1922 (--year, --from,
    // --to; without them every day).
    int64_t first_day, last_day;
    int operands;  // argv's index of the first FOLDER (argc: none)
    unsigned jobs; // -j, --jobs: folders at once (0: as many as cores; default 1)
};

// The day number of a date (days from 1 January 1922; before it negative).
int64_t calendar_day_number(int year, unsigned month, unsigned day);

// Parses argv (which getopt_long may reorder: the FOLDERs end up last),
// from a fresh getopt state.  With OPTIONS_RUN, out holds the options;
// otherwise the first thing that ends the parse.
OptionsResult parse_calendar_options(int argc, char** argv, CalendarOptions* out);
