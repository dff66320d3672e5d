// The one reporter of error lines.
#include "console/errors.h"
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include "console/format.h"
#include "platform/host/hostio.h"
#include "platform/platform.h"

static unsigned long error_lines;

enum : unsigned { LINE_SIZE = 1024 };

unsigned error_lines_shown() {
    return unsigned(error_lines);
}

// Hands out the counter's address, so a summary set up early still reads the final count, resets
// included.
const unsigned long* error_lines_counter() {
    return &error_lines;
}

void reset_error_lines() {
    error_lines = 0;
}

const char* error_reason(DosError rc) {
    return rc == DOS_OK ? nullptr : dos_failure_text(rc);
}

// The layer's last failure is believed only when its code equals rc, since it may belong to
// another call. Without a match, or with a host errno not listed, the coarser DOS code picks the
// words; DOS_OK too ends at "cannot be entered".
const char* folder_problem(DosError rc) {
    DosFailure last = dos_last_failure();
    if (last.error == rc && rc != DOS_OK) {
        if (last.reason == DOS_REASON_OUTSIDE) return "outside the drive map";
        if (last.reason == DOS_REASON_HOST) {
            switch (last.host_errno) {
                case ENOENT: return "no such folder";
                case ENOTDIR: return "not a folder";
                case EACCES:
                case EPERM: return "not readable";
                default: break;
            }
        }
    }
    switch (rc) {
        case DOS_FILE_NOT_FOUND: return "no such folder";
        case DOS_PATH_NOT_FOUND: return "not a folder, or too deep for DOS";
        case DOS_ACCESS_DENIED: return "not readable";
        case DOS_INVALID_DRIVE: return "on no drive";
        case DOS_TOO_MANY_FILES: return "too many files";
        default: return "cannot be entered";
    }
}

// An error line's frame: the blanks and line ends before it, "ERROR: ",
// and the bell, line ends and blanks that end it.  words_of gives where
// the words between begin, and their length.
static const char* words_of(const char* line, size_t* length) {
    while (*line == ' ' || *line == '\n') line++;
    static const char word[] = "ERROR: ";
    if (std::strncmp(line, word, sizeof word - 1) == 0) line += sizeof word - 1;
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\a' || line[n - 1] == '\n' || line[n - 1] == ' ')) n--;
    *length = n;
    return line;
}

static void vwords(char* out, size_t size, const char* format, int name_argument, va_list args) {
    size_t length;
    const char* words = words_of(format, &length);
    char body[LINE_SIZE];
    if (length >= sizeof body) length = sizeof body - 1;
    std::memcpy(body, words, length);
    body[length] = 0;
    buffer_vprintf_leaving_out(out, size, body, name_argument, args);
}

void error_words(char* out, size_t size, const char* format, int name_argument, ...) {
    va_list args;
    va_start(args, name_argument);
    vwords(out, size, format, name_argument, args);
    va_end(args);
}

// Where parts names its file on the host: its host path, or the host path
// of its DOS path (of the current folder without one); on an image drive,
// or beyond reach, the DOS path itself.
static const char* host_path_of(const ErrorParts& parts) {
    if (parts.host_path) return parts.host_path;
    // Returned: kept by the caller until the next error.
    static char host_path[HOST_PATH_SIZE];
    if (dos_entry_host_path(parts.file ? parts.file : ".", host_path, sizeof host_path) != DOS_OK)
        return parts.file;
    return host_path;
}

void report_error_parts(const ErrorParts& parts, int name_argument, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The screen's line: the format as it reads, apart from the line ends
    // that close it, drawn after the record is handed on.
    size_t end = std::strlen(format);
    while (end > 0 && format[end - 1] == '\n') end--;
    char head[LINE_SIZE];
    if (end >= sizeof head) end = sizeof head - 1;
    std::memcpy(head, format, end);
    head[end] = 0;
    char line[LINE_SIZE];
    va_list again;
    va_copy(again, args);
    buffer_vprintf(line, sizeof line, head, again);
    va_end(again);
    error_lines++;
    // The parts for the platform's writers (the words and the host path
    // only where one of them takes them).
    char text[LINE_SIZE];
    PlatformError error = {nullptr, nullptr, parts.reason, parts.consequence, true};
    if (platform_error_details_wanted()) {
        vwords(text, sizeof text, format, name_argument, args);
        error.text = text;
        error.host_path = host_path_of(parts);
    }
    va_end(args);
    // Handed on while the line stands on the cursor's row, so that the
    // log's copy of that row gets the reason.
    screen_printf("%s", line);
    platform_error_line(&error);
    screen_printf("%s", format + end);
}

void pass_on_error(const ErrorParts& parts, const char* message) {
    if (!platform_error_details_wanted()) return;
    char text[LINE_SIZE];
    size_t length;
    const char* words = words_of(message, &length);
    if (length >= sizeof text) length = sizeof text - 1;
    std::memcpy(text, words, length);
    text[length] = 0;
    PlatformError error = {text, host_path_of(parts), parts.reason, parts.consequence, false};
    platform_error_line(&error);
}

void report_missing_userbase(const char* path, DosError rc) {
    static constexpr char line[] = "No userbase file %s found\n";
    static const char name[] = "ZOL.USR";
    screen_printf(line, name);
    if (rc != DOS_PATH_NOT_FOUND || std::getenv("DOSDRIVE_C")) return;
    if (!platform_error_details_wanted()) return;
    char text[LINE_SIZE];
    error_words(text, sizeof text, line, 0, name);
    PlatformError error = {text, host_path_of(ErrorParts{.file = path}), DRIVE_HINT, nullptr,
                           false};
    platform_error_line(&error);
}

void show_drive_hint() {
    screen_printf("  %s\n", DRIVE_HINT);
}
