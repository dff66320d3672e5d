// The one reporter of error lines.
#include "console/errors.h"
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include "console/format.h"
#include "platform/platform.h"

static unsigned long error_lines;

enum : unsigned {
    LINE_SIZE = 1024,
    HOST_PATH_SIZE = 4096,
};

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

// Where word stands in text as a word of its own (blanks, a colon or a
// comma around it), or npos.
static size_t find_word(const std::string& text, const std::string& word) {
    // An empty word would match at once; it arises when a path ends in a backslash or colon and
    // its last part is looked up.
    if (word.empty()) return std::string::npos;
    // A hit inside a longer word is passed over: for "B.DAT" in "AB.DAT B.DAT" the hit at 1
    // follows an 'A', so the search goes on and returns 7.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        size_t end = at + word.size();
        bool starts = at == 0 || text[at - 1] == ' ';
        bool ends = end == text.size() || text[end] == ' ' || text[end] == ':' || text[end] == ',';
        if (starts && ends) return at;
    }
    return std::string::npos;
}

// Removes the first whole-word occurrence together with one neighbouring blank, so that the words
// around it do not end up two blanks apart. A name not found leaves the text alone.
static void drop_name(std::string* text, const std::string& name) {
    size_t at = find_word(*text, name);
    if (at == std::string::npos) return;
    size_t end = at + name.size();
    if (at > 0) {
        at--; // the blank before it
    } else if (end < text->size() && (*text)[end] == ' ') {
        end++;
    }
    text->erase(at, end - at);
}

// With file "C:\A\X.DAT", the line "  ERROR: reading X.DAT: bad\n" loses indent, prefix and
// newline; the full path is not in it, so the last part is dropped, leaving "reading: bad".
void error_text_for_stderr(const char* line, const char* file, char* out, size_t size) {
    std::string text = line;
    // A line of nothing but blanks and newlines gives npos here and is erased whole.
    size_t start = text.find_first_not_of(" \n");
    text.erase(0, start == std::string::npos ? text.size() : start);
    static const char word[] = "ERROR: ";
    if (text.compare(0, sizeof word - 1, word) == 0) text.erase(0, sizeof word - 1);
    while (!text.empty() && (text.back() == '\a' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (file) {
        std::string given = file;
        size_t found = find_word(text, given);
        if (found != std::string::npos) {
            drop_name(&text, given);
        } else {
            size_t cut = given.find_last_of("\\:");
            if (cut != std::string::npos) drop_name(&text, given.substr(cut + 1));
        }
    }
    // What stood before the name ("directory:  NAME") ends the text.
    while (!text.empty() && (text.back() == ' ' || text.back() == ':')) text.pop_back();
    if (size == 0) return;
    // Text too long for out is cut to size - 1 bytes, leaving room for the NUL.
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// The line on the screen, counted; file and host_file (one of them, or
// neither: the current folder) for standard error and the log.
static void report(const char* file, const char* host_file, const char* reason, const char* format,
                   va_list args) {
    char line[LINE_SIZE];
    buffer_vprintf(line, sizeof line, format, args);
    platform_log_reason(reason); // the log's copy of the line ends with it
    // Printed through "%s" because the line is already formatted: a '%' that came in with an
    // argument must not be read as a conversion.
    screen_printf("%s", line);
    // Counted before the early return below, so the count is the same whether or not details are
    // wanted.
    error_lines++;
    if (!platform_error_details_wanted()) return;
    char text[LINE_SIZE];
    if (host_file) {
        // Four characters for each of 4096 bytes and a NUL, 16385 in all; static keeps that off
        // the stack, and each call overwrites it.
        static char shown[HOST_PATH_SIZE * 4 + 1];
        dos_host_text(host_file, shown, sizeof shown);
        error_text_for_stderr(line, shown, text, sizeof text);
        platform_error_line(host_file, text, reason);
    } else {
        pass_on_error(file, reason, line);
    }
}

void report_error_unchecked(const char* file, const char* reason, const char* format, ...) {
    va_list args;
    va_start(args, format);
    report(file, nullptr, reason, format, args);
    va_end(args);
}

void report_host_error_unchecked(const char* host_path, const char* reason, const char* format,
                                 ...) {
    va_list args;
    va_start(args, format);
    report(nullptr, host_path, reason, format, args);
    va_end(args);
}

// Neither draws nor counts the line. It repeats the test for wanted details because it is also
// called directly, not just from report.
void pass_on_error(const char* file, const char* reason, const char* line) {
    if (!platform_error_details_wanted()) return;
    char text[LINE_SIZE];
    error_text_for_stderr(line, file, text, sizeof text);
    static char host_path[HOST_PATH_SIZE];
    const char* path = host_path;
    if (dos_entry_host_path(file ? file : ".", host_path, sizeof host_path) != DOS_OK)
        path = file; // on an image drive, or beyond reach: the DOS path
    platform_error_line(path, text, reason);
}

// Drawn with screen_printf, so the error count stays as it was. DOS_FILE_NOT_FOUND ends here
// without the hint, as does a DOSDRIVE_C that is set, even to an empty value.
void report_missing_userbase(const char* path, DosError rc) {
    static const char line[] = "No userbase file ZOL.USR found\n";
    screen_printf("%s", line);
    if (rc != DOS_PATH_NOT_FOUND || std::getenv("DOSDRIVE_C")) return;
    pass_on_error(path, DRIVE_HINT, line);
}

void show_drive_hint() {
    screen_printf("  %s\n", DRIVE_HINT);
}
