// The error lines of the programs' work: one call shows the line, counts it
// for exit code 3 and hands the file and the reason on to standard error
// (in a plain run) and the log.
#pragma once
#include <cstddef>
#include <type_traits>
#include "console/format.h"
#include "platform/dos/dos.h"

// One error of the work, in its parts: the line's format and arguments
// (report_error's), the file or folder it concerns and why.  Each output
// composes its own line from the parts where it writes it: the screen (and
// the transcript and the log, which write the screen's lines down) the
// line as the format reads, the log that row with ": REASON" behind it,
// standard error "PROG: PATH: TEXT: REASON" and the system log "PATH: TEXT:
// REASON" (platform_error_line).  Nothing reads a finished line back.
struct ErrorParts {
    // The file or folder, a DOS path relative to the current directory
    // (null: the current folder) ...
    const char* file = nullptr;
    // ... or its host path (a folder operand, an output file), when set.
    const char* host_path = nullptr;
    // The host call's text for errno or the DOS layer's refusal
    // (error_reason(rc)); null: none.
    const char* reason = nullptr;
    // What the failure means beyond its file (PlatformError's); null: none.
    const char* consequence = nullptr;
};

// The file's name among an error line's arguments: shown on the screen
// (and so in the transcript and the log) where the format puts it, left
// out of the text that standard error and the system log give, which name
// the file by its host path.  At most one in a line.
struct ErrorName {
    const char* text;
};
inline ErrorName error_name(const char* text) {
    return {text};
}

namespace error_args {
// What the format reads for an argument: an ErrorName is text.
template <class T>
struct Passed {
    using type = T;
    static T value(T v) { return v; }
};
template <>
struct Passed<ErrorName> {
    using type = const char*;
    static const char* value(ErrorName n) { return n.text; }
};
// The place of the ErrorName among Args, or -1.
template <class... Args>
consteval int name_argument() {
    constexpr bool is_name[] = {std::is_same_v<Args, ErrorName>..., false};
    int at = -1;
    for (int i = 0; i < int(sizeof...(Args)); i++)
        if (is_name[i]) at = at < 0 ? i : -2;
    return at;
}
} // namespace error_args

// An error line's format, checked against what it reads of Args.
template <class... Args>
using ErrorFormat = DosFormat<std::type_identity_t<typename error_args::Passed<Args>::type>...>;

void report_error_parts(const ErrorParts& parts, int name_argument, const char* format, ...);

// Shows format's line on the screen exactly as it reads (its indent,
// "ERROR: ", the text, the bell, the newline) and counts it for exit code
// 3.  In a plain run (standard error a file of its own) and with --syslog
// the parts go on as platform_error_line says: TEXT is the format's words
// without its indent, "ERROR: ", bell and newline, and without the
// ErrorName argument (and the blank before it; a name that ends the words
// takes the colon before it too).
template <class... Args>
void report_error(const ErrorParts& parts, ErrorFormat<Args...> format, Args... args) {
    constexpr int name = error_args::name_argument<Args...>();
    static_assert(name >= -1, "an error line names one file");
    report_error_parts(parts, name, format.text(), error_args::Passed<Args>::value(args)...);
}
// The short forms: a file by its DOS path, or by its host path.
template <class... Args>
void report_error(const char* file, const char* reason, ErrorFormat<Args...> format, Args... args) {
    report_error(ErrorParts{.file = file, .reason = reason}, format, args...);
}
template <class... Args>
void report_host_error(const char* host_path, const char* reason, ErrorFormat<Args...> format,
                       Args... args) {
    report_error(ErrorParts{.host_path = host_path, .reason = reason}, format, args...);
}
// A line shown otherwise (a fatal end inside one folder's work: the
// message, no conversions) to standard error and the system log alone.
void pass_on_error(const ErrorParts& parts, const char* message);
// The words an error line gives standard error and the system log (see
// report_error), from its format and arguments (name_argument: the
// ErrorName's place, or -1), into out (size bytes, cut short to fit).
void error_words(char* out, size_t size, const char* format, int name_argument, ...);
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
