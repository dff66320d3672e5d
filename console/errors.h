// The error lines of the programs' work: one call shows the line, counts it
// for exit code 3 and hands the file and the reason on to standard error
// (in a plain run) and the log.
#pragma once
#include "console/format.h"
#include "platform/dos/dos.h"

void report_error_unchecked(const char* file, const char* reason, const char* format, ...);
void report_host_error_unchecked(const char* host_path, const char* reason, const char* format,
                                 ...);

// Shows format's line on the screen exactly as it reads (its indent,
// "ERROR: ", the text, the bell, the newline) and counts it.  In a plain
// run it also goes to standard error as "PROG: PATH: TEXT: REASON": PATH the
// host path of file (a DOS path, relative to the current directory; null:
// the current folder), TEXT the line without indent, "ERROR: ", bell and
// newline, and without file's name; REASON reason (null: none; for a DOS
// failure, error_reason(rc)).
template <class... Args>
void report_error(const char* file, const char* reason, DosFormatOf<Args...> format,
                  Args... args) {
    report_error_unchecked(file, reason, format.text(), args...);
}
// report_error's part for standard error and the log alone, of a line
// shown otherwise (a fatal end inside one folder's work).
void pass_on_error(const char* file, const char* reason, const char* line);
// report_error of a file named by its host path (a folder operand).
template <class... Args>
void report_host_error(const char* host_path, const char* reason, DosFormatOf<Args...> format,
                       Args... args) {
    report_host_error_unchecked(host_path, reason, format.text(), args...);
}
// The hint where a drive at the host's root may be what went wrong,
// worded once for every program.
inline constexpr const char DRIVE_HINT[] =
    "C: is the host's root: set DOSDRIVE_C to the shared folder";
// DRIVE_HINT on the screen as a line of its own, indented.
void show_drive_hint();
// The line for a user base that is not there ("No userbase file ZOL.USR
// found", no error line).  When its folder is missing and DOSDRIVE_C is
// unset, standard error and the log also get DRIVE_HINT.
void report_missing_userbase(const char* path, DosError rc);
// Why the DOS call that returned rc failed: the host's text for errno, or
// the DOS layer's own reason (dos_failure_text); null for 0.
const char* error_reason(DosError rc);

// Why a folder cannot be worked in or listed, in words ("no such folder",
// "not a folder", "not readable", "outside the drive map", "on no drive",
// "too many files"),
// from rc and the DOS layer's last failure.
const char* folder_problem(DosError rc);

// Error lines shown so far; counts from zero again (for tests that run
// several programs in one process).
unsigned error_lines_shown();
// The same count, for a summary that reads it at the end.
const unsigned long* error_lines_counter();
void reset_error_lines();

// What report_error writes for standard error: the line's text without its
// indent, "ERROR: ", bell and newline, and without the file's name (as
// given, or its last part).
void error_text_for_stderr(const char* line, const char* file, char* out, size_t size);
