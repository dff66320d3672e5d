// The Windows build's iCalendar files: none (libical is not there); --ics
// is refused with its reason and nothing is written.
#include "calendar/ics.h"

IcsFile::~IcsFile() = default;

const char* ics_begin(IcsFile* file, int, const char*, const char*, const char*) {
    file->problem = "the Windows build writes no iCalendar files";
    return file->problem;
}

void ics_event(IcsFile*, const IcsEvent&) {}

const char* ics_commit(IcsFile* file) {
    return file->problem ? file->problem : "the Windows build writes no iCalendar files";
}

std::string ics_single(const char*, const IcsEvent&) {
    return {};
}

std::string ics_without_stamp(const std::string& text) {
    return text;
}
