// The log (--log), the system log (--syslog), the summary lines and the
// error lines on standard error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/bios/plain.h"
#include "platform/dos/dos.h"
#include "platform/host/hostio.h"
#include "platform/host/system.h"
#include "platform/end.h"
#include "platform/platform.h"
#include "platform/run.h"

#ifndef ZOL_VERSION
#error "ZOL_VERSION comes from the project's version"
#endif

static int log_fd = -1;
static long utc_offset; // seconds east of UTC at the start, for the log's times
static const PlatformCount* counts;
static unsigned count_total;

void platform_set_counts(const PlatformCount* list, unsigned count) {
    counts = list;
    count_total = count;
}

// Every line is one write to a file opened with O_APPEND, so lines of
// programs that share a local log never mix.  Each begins with its time and
// PROG[pid], and a line of a folder's work with that folder's host path:
//     2026-12-25T02:30:00+01:00 zol-posttidy[4711] /srv/zol-c/ZOL/ANNA: Deleted message 20
// The lines are built by hand: the last one is also written from a signal
// handler.

enum : size_t { LOG_LINE_MAX = 16384 };
enum : int { SYSLOG_DAEMON = 3 << 3, SYSLOG_ERR = 3, SYSLOG_INFO = 6 };

struct LogLine {
    char text[LOG_LINE_MAX + 2];
    size_t length;
    size_t prefix; // where the text after "TIME PROG[pid] " begins
};

static int syslog_fd = -1;
static bool syslog_warned;
static bool log_work; // the screen's lines go into the log now
// The folders of those lines, shown, the innermost last (an installation's
// folder, then a user's folder of its walk).
enum : unsigned { LOG_FOLDER_DEPTH = 2 };
static char log_folders[LOG_FOLDER_DEPTH][HOST_SHOWN_SIZE];
static unsigned log_folder_depth;
static char pid_text[24];

static void add_bytes(LogLine* line, const char* text, size_t n) {
    if (n > LOG_LINE_MAX - line->length) n = LOG_LINE_MAX - line->length;
    std::memcpy(line->text + line->length, text, n);
    line->length += n;
}

static void add(LogLine* line, const char* text) {
    add_bytes(line, text, std::strlen(text));
}

// Text that is not the program's own: every control byte as \xNN.
static void add_shown(LogLine* line, const char* text, size_t n) {
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < n; i++) {
        uint8_t c = uint8_t(text[i]);
        if (c >= 0x20 && c != 0x7F) {
            add_bytes(line, text + i, 1);
            continue;
        }
        char code[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
        add_bytes(line, code, sizeof code);
    }
}

static void add_number(LogLine* line, unsigned long value, int width) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    while (n < width) digits[n++] = '0';
    char text[24];
    for (int i = 0; i < n; i++) text[i] = digits[n - 1 - i];
    text[n] = 0;
    add(line, text);
}

// Days since 1970-01-01 to a civil date.
static void civil_date(long days, long* year, unsigned* month, unsigned* day) {
    days += 719468;
    long era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned doe = unsigned(days - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = long(yoe) + era * 400 + (*month <= 2);
}

// "2026-12-24T06:14:32+00:00 zol-posttidy[4711] "
static void start_log_line(LogLine* line) {
    line->length = 0;
    long now = long(std::time(nullptr)) + utc_offset;
    long days = now / 86400, seconds = now % 86400;
    if (seconds < 0) {
        seconds += 86400;
        days--;
    }
    long year;
    unsigned month, day;
    civil_date(days, &year, &month, &day);
    add_number(line, static_cast<unsigned long>(year), 4);
    add(line, "-");
    add_number(line, month, 2);
    add(line, "-");
    add_number(line, day, 2);
    add(line, "T");
    add_number(line, static_cast<unsigned long>(seconds / 3600), 2);
    add(line, ":");
    add_number(line, static_cast<unsigned long>(seconds / 60 % 60), 2);
    add(line, ":");
    add_number(line, static_cast<unsigned long>(seconds % 60), 2);
    long offset = utc_offset < 0 ? -utc_offset : utc_offset;
    add(line, utc_offset < 0 ? "-" : "+");
    add_number(line, static_cast<unsigned long>(offset / 3600), 2);
    add(line, ":");
    add_number(line, static_cast<unsigned long>(offset / 60 % 60), 2);
    add(line, " ");
    add(line, run_settings.program);
    add(line, pid_text);
    add(line, " ");
    line->prefix = line->length;
}

static void write_log(LogLine* line) {
    if (log_fd < 0) return;
    line->text[line->length++] = '\n';
    run_output(STREAM_LOG, line->text, line->length);
    line->length--;
}

// One write of a whole line to standard output (async-signal-safe).
static void write_stdout(const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(1, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += size_t(n);
        length -= size_t(n);
    }
}

static void warn_syslog(const char* problem) {
    if (syslog_warned) return;
    syslog_warned = true;
    const char* parts[] = {run_settings.program, ": cannot reach the system log: ", problem,
                           "; the run goes on without it\n"};
    for (const char* part : parts) (void)host_write(2, part, std::strlen(part));
}

void run_output_direct(RunStream stream, const char* data, size_t length) {
    switch (stream) {
        case STREAM_STDOUT: write_stdout(data, length); break;
        case STREAM_STDERR: host_write_stderr_bytes(data, length); break;
        case STREAM_LOG:
            if (log_fd >= 0) (void)host_write(log_fd, data, length); // a full disk stops no run
            break;
        case STREAM_SYSLOG:
            if (syslog_fd >= 0 && !host_syslog_send(syslog_fd, data, length)) {
                host_close(syslog_fd);
                syslog_fd = -1;
                warn_syslog(std::strerror(errno));
            }
            break;
    }
}

const PlatformCount* log_counts(unsigned* count) {
    *count = count_total;
    return counts;
}

// The line's text after its time to the system log, as "<PRI>Mmm dd
// hh:mm:ss PROG[pid]: TEXT" (the system log adds the host).
static void send_syslog(const LogLine* line, int severity) {
    if (syslog_fd < 0) return;
    // A host's own log of programs (Windows' event log) keeps the time and
    // the source itself: the text alone.
    if (host_event_log_report(severity <= SYSLOG_ERR, line->text + line->prefix,
                              line->length - line->prefix))
        return;
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    LogLine message;
    message.length = 0;
    add(&message, "<");
    add_number(&message, static_cast<unsigned long>(SYSLOG_DAEMON | severity), 1);
    add(&message, ">");
    // Month and day from the line's own time stamp (YYYY-MM-DDThh:mm:ss).
    unsigned month = unsigned((line->text[5] - '0') * 10 + (line->text[6] - '0'));
    add_bytes(&message, months + 3 * ((month + 11) % 12), 3);
    add(&message, " ");
    add_bytes(&message, line->text[8] == '0' ? " " : line->text + 8, 1);
    add_bytes(&message, line->text + 9, 1);
    add(&message, " ");
    add_bytes(&message, line->text + 11, 8);
    add(&message, " ");
    add(&message, run_settings.program);
    add(&message, pid_text);
    add(&message, ": ");
    add_bytes(&message, line->text + line->prefix, line->length - line->prefix);
    run_output(STREAM_SYSLOG, message.text, message.length);
}

static void add_folder(LogLine* line) {
    if (log_folder_depth == 0) return;
    unsigned shown = log_folder_depth < LOG_FOLDER_DEPTH ? log_folder_depth : LOG_FOLDER_DEPTH;
    add(line, log_folders[shown - 1]);
    add(line, ": ");
}

// A line of the screen's transcript: its text without the blanks before
// it, and the note the program gave it for the log.
static void log_transcript_line(const char* text, size_t length) {
    if (log_fd < 0 || !log_work) return;
    while (length > 0 && *text == ' ') {
        text++;
        length--;
    }
    LogLine line;
    start_log_line(&line);
    add_folder(&line);
    add_shown(&line, text, length);
    size_t note_length;
    const char* note = transcript_line_note(&note_length);
    add_shown(&line, note, note_length);
    write_log(&line);
}

static void log_end(int code) {
    if (log_fd < 0 && syslog_fd < 0) return;
    LogLine line;
    start_log_line(&line);
    add(&line, "end: exit code ");
    add_number(&line, static_cast<unsigned long>(code), 1);
    for (unsigned i = 0; i < count_total; i++) {
        add(&line, i == 0 ? "; " : ", ");
        add(&line, counts[i].label);
        add(&line, " ");
        add_number(&line, *counts[i].value, 1);
    }
    write_log(&line);
    send_syslog(&line, code == 0 ? SYSLOG_INFO : SYSLOG_ERR);
    host_close(log_fd);
    log_fd = -1;
    host_close(syslog_fd);
    syslog_fd = -1;
}

// Opens the log (host_open_output: appended to, created 0600, walked
// safely, only an ordinary file of this user's).
static HostOutputResult log_file;

static void syslog_error(const PlatformError* error);

void log_open(const char* path, bool syslog) {
    log_file = host_open_output(path, 0600);
    if (log_file.fd < 0) {
        std::string text = std::string("cannot write the log ") + path;
        const char* parts[] = {run_settings.program, text.c_str(), log_file.problem};
        host_stderr_line(parts, 3);
        // The one trace of a refused start that an unattended run leaves.
        if (syslog) {
            std::snprintf(pid_text, sizeof pid_text, "[%ld]", long(getpid()));
            utc_offset = host_utc_offset();
            log_open_syslog();
            char shown[HOST_SHOWN_SIZE];
            host_show_text(path, shown, sizeof shown);
            std::string words = std::string("cannot write the log ") + shown;
            PlatformError error = {words.c_str(), nullptr, log_file.problem, nullptr, false};
            syslog_error(&error);
        }
        platform_exit(EXIT_FAILED);
    }
    log_fd = log_file.fd;
}

bool platform_summaries_wanted() {
    return log_fd >= 0 || run_settings.quiet;
}

static void log_hand_on();

void platform_summary_line(const char* path, const char* text, unsigned to) {
    if (!platform_summaries_wanted()) return;
    log_hand_on(); // after the lines it sums up
    LogLine line;
    start_log_line(&line);
    if (path) {
        char shown[HOST_SHOWN_SIZE];
        host_show_text(path, shown, sizeof shown);
        add(&line, shown);
        add(&line, ": ");
    }
    add_shown(&line, text, std::strlen(text));
    if (to & SUMMARY_TO_LOG) write_log(&line);
    if (run_settings.quiet && (to & SUMMARY_TO_OUTPUT)) {
        line.text[line.length] = '\n';
        run_output(STREAM_STDOUT, line.text + line.prefix, line.length + 1 - line.prefix);
    }
}

static void write_first_log_line() {
    utc_offset = host_utc_offset();
    char folder[HOST_PATH_SIZE];
    // A run over a user base's folders: the folder of the user base.
    if ((!run_settings.users ||
         dos_entry_host_path(run_settings.users, folder, sizeof folder) != DOS_OK) &&
        !host_working_folder(folder, sizeof folder))
        std::strcpy(folder, "?");
    // Host names may hold line ends and other control bytes: one line, as
    // \xNN.
    char shown[HOST_SHOWN_SIZE];
    host_show_text(folder, shown, sizeof shown);
    LogLine line;
    start_log_line(&line);
    add(&line, "start: version ");
    add(&line, ZOL_VERSION);
    add(&line, ", folder ");
    add(&line, shown);
    add(&line, ", user ");
    host_show_text(host_user_name().c_str(), shown, sizeof shown);
    add(&line, shown);
    write_log(&line);
    send_syslog(&line, SYSLOG_INFO);
}

// Hands the transcript's finished lines on under the log's present setting.
static void log_hand_on() {
    if (log_fd >= 0) transcript_hand_on_finished();
}

bool platform_log_work(bool on) {
    log_hand_on();
    bool before = log_work;
    log_work = on;
    return before;
}

void platform_log_folder(const char* host_path) {
    log_hand_on();
    if (!host_path) {
        if (log_folder_depth > 0) log_folder_depth--;
        return;
    }
    // Deeper than kept: named as the deepest kept one.
    if (log_folder_depth < LOG_FOLDER_DEPTH)
        host_show_text(host_path, log_folders[log_folder_depth], HOST_SHOWN_SIZE);
    log_folder_depth++;
}

void platform_log_note(const char* text) {
    if (log_fd >= 0) transcript_note(text);
}

void platform_transcript_line(const char* text) {
    transcript_substitute(text); // nothing where no transcript is built
}

// An error line to the system log: "HOST_PATH: TEXT: REASON".
// An error's reason with what it means behind it: "REASON; CONSEQUENCE",
// either alone, or empty.
static std::string reason_of(const PlatformError* error) {
    std::string why = error->reason ? error->reason : "";
    if (error->consequence && *error->consequence)
        why += (why.empty() ? "" : "; ") + std::string(error->consequence);
    return why;
}

static void syslog_error(const PlatformError* error) {
    if (syslog_fd < 0) return;
    LogLine line;
    start_log_line(&line);
    if (error->host_path && *error->host_path) {
        char shown[HOST_SHOWN_SIZE];
        host_show_text(error->host_path, shown, sizeof shown);
        add(&line, shown);
        add(&line, ": ");
    }
    add_shown(&line, error->text, std::strlen(error->text));
    std::string why = reason_of(error);
    if (!why.empty()) {
        add(&line, ": ");
        add_shown(&line, why.data(), why.size());
    }
    send_syslog(&line, SYSLOG_ERR);
}

void log_open_syslog() {
    syslog_fd = host_system_log_open(run_settings.program);
    if (syslog_fd < 0) warn_syslog(std::strerror(errno));
}

LineSink log_prepare(bool work) {
    std::snprintf(pid_text, sizeof pid_text, "[%ld]", long(getpid()));
    // A command-line program shows no banner, question or pause: all its
    // lines are the work's.
    log_work = work;
    return log_fd >= 0 ? log_transcript_line : nullptr;
}

void log_discard() {
    host_discard_output(&log_file);
    log_fd = -1;
}

void log_keep() {
    host_keep_output(&log_file);
}

void log_begin() {
    if (log_fd >= 0 || syslog_fd >= 0) write_first_log_line();
    if (log_fd >= 0 || syslog_fd >= 0) platform_end_log(log_end);
}

// True when standard output and standard error are one file (cron without
// redirection, 2>&1, one terminal): a line of the transcript is there
// already.  A host without inode numbers (0 for pipes and consoles) tells
// nothing apart: there, both get the line.
static bool stderr_is_stdout() {
    struct stat out, err;
    return fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_ino != 0 &&
           out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

static bool stderr_wanted() {
    // A quiet run's transcript is not written: standard error has them.
    return run_settings.plain && (run_settings.quiet || !stderr_is_stdout());
}

bool platform_error_details_wanted() {
    return syslog_fd >= 0 || stderr_wanted();
}

void platform_error_line(const PlatformError* error) {
    // The log's copy of the row the line stands on ends with the reason.
    std::string why = reason_of(error);
    if (log_fd >= 0 && error->on_row && !why.empty()) {
        transcript_note(": ");
        transcript_note(why.c_str());
    }
    if (!error->text || !platform_error_details_wanted()) return;
    syslog_error(error);
    if (!stderr_wanted()) return;
    const char* parts[] = {run_settings.program, error->host_path, error->text,
                           why.empty() ? nullptr : why.c_str()};
    host_stderr_line(parts, 4);
}

void platform_end_message(const char* words) {
    PlatformError error = {words, nullptr, nullptr, nullptr, false};
    platform_error_line(&error);
}
