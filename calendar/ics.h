// An iCalendar file (RFC 5545) written all at once: a temporary file beside
// the target, one event serialized at a time, then renamed into place.
#pragma once
#include <sys/types.h>
#ifdef _WIN32
typedef unsigned uid_t;
typedef unsigned gid_t;
#endif
#include <cstdint>
#include <ctime>
#include <string>

struct IcsEvent {
    std::string uid;
    time_t stamp;
    int year;
    unsigned month, day, start, end; // start and end in minutes; end == start: none
    std::string summary;             // UTF-8
    bool marked;
};

// The file being written.  Its destructor closes it and removes the
// temporary file unless it was committed.
struct IcsFile {
    int folder = -1; // the target's folder, held
    int fd = -1;     // the temporary file
    std::string name, temp;
    std::string buffer;
    mode_t mode = 0600;
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
    const char* problem = nullptr; // the first failure, for the commit
    IcsFile() = default;
    IcsFile(const IcsFile&) = delete;
    IcsFile& operator=(const IcsFile&) = delete;
    ~IcsFile();
};

// Begins the file name in folder (a descriptor of the folder, or
// AT_FDCWD with name a host path).  The target may be absent or an
// ordinary file (its mode and owner are kept); a link or anything else is
// refused.  Null, or the reason of a refusal or failure.
const char* ics_begin(IcsFile* file, int folder, const char* name, const char* prodid);
void ics_event(IcsFile* file, const IcsEvent& event);
// Ends the calendar and puts the file in the target's place: null, or the
// reason why the target stays as it was.
const char* ics_commit(IcsFile* file);
