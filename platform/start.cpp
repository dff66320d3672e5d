// The start of a program: the drive map, the device, the log's steps.
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include "platform/bios/bios.h"
#include "platform/bios/plain.h"
#include "platform/bios/terminal.h"
#include "platform/dos/dos.h"
#include "platform/host/hostio.h"
#include "platform/host/system.h"
#include "platform/end.h"
#include "platform/platform.h"
#include "platform/run.h"

#ifndef ZOL_VERSION
#error "ZOL_VERSION comes from the project's version"
#endif

// Filled by platform_start_run; until then the defaults hold, so platform_plain_mode answers
// false.
RunSettings run_settings;

const char* platform_version() {
    return ZOL_VERSION;
}

const char* platform_help_note() {
    return host_help_note();
}

size_t platform_cp437_glyph(uint8_t ch, bool utf8, char* out) {
    if (utf8) {
        bool dec;
        return cp437_glyph(ch, true, out, &dec);
    }
    return cp437_ascii_glyph(ch, out);
}

void platform_cp437_text(const char* text, char* out, size_t size) {
    // Without this, size 0 would still get the closing NUL written past the end of out.
    if (size == 0) return;
    size_t n = 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    while (*p && n + 1 < size) {
        uint32_t code = *p;
        int extra = code < 0x80             ? 0
                    : (code & 0xE0) == 0xC0 ? 1
                    : (code & 0xF0) == 0xE0 ? 2
                    : (code & 0xF8) == 0xF0 ? 3
                                            : -1;
        // Strips the length marks from the lead byte: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3
        // following bytes. For C3 A9, 0xC3 leaves 3, and 3 << 6 | 0x29 gives 0xE9.
        if (extra > 0) code &= 0x3Fu >> extra;
        int i = 1;
        // The text's NUL is no continuation byte, so a sequence cut off at the end stops here and
        // nothing behind the NUL is read.
        for (; extra > 0 && i <= extra && (p[i] & 0xC0) == 0x80; i++)
            code = code << 6 | (p[i] & 0x3F);
        // i <= extra means that the sequence broke off early. Only one byte is skipped, so E2 82
        // before the NUL gives two '?', one for each byte.
        if (extra < 0 || i <= extra) {
            out[n++] = '?'; // not UTF-8: the byte alone
            p++;
            continue;
        }
        int ch = cp437_from_unicode(code);
        // A result of 0 becomes '?' as well: a NUL here would end the text early.
        out[n++] = ch > 0 ? char(ch) : '?';
        p += i;
    }
    out[n] = 0;
}

bool platform_locale_utf8() {
    return terminal_locale_utf8(nullptr, std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                std::getenv("LANG"));
}

// A refusal of the terminal device, as it words it.
static int install_terminal() {
    char refusal[TERMINAL_REFUSAL_SIZE];
    int rc = terminal_device_install(refusal);
    if (rc != 0) {
        const char* line = refusal;
        host_stderr_line(&line, 1);
    }
    return rc;
}

void platform_start() {
    host_start();
    platform_end_setup(terminal_signal_end);
    // A failed drive map ends the start before the terminal is touched.
    if (!dos_init() || install_terminal() != 0) platform_exit(1);
}

bool platform_stdout_terminal() {
    return isatty(1);
}

bool platform_plain_mode() {
    return run_settings.plain;
}

static bool wants_plain(const PlatformRun* run) {
    return run->plain || run->lines || !host_screen();
}

void platform_start_run(const PlatformRun* run) {
    run_settings.program = run->program;
    dos_set_program(run->program);
    host_start();
    // quiet makes the run plain too, so everything below that tests run_settings.plain covers it.
    run_settings.plain = wants_plain(run) || run->quiet;
    run_settings.quiet = run->quiet;
    run_settings.users = run->users;
    // The restore must fit the device chosen above, and is registered before the first step that
    // can refuse the start.
    platform_end_setup(run_settings.plain ? plain_device_restore : terminal_signal_end);
    if (!dos_init()) platform_exit(EXIT_FAILED);
    // A check that ends the program here leaves no log file behind, as none is opened yet.
    if (run->check) run->check();
    if (run->log_path) log_open(run->log_path, run->syslog);
    LineSink log = log_prepare(run->lines);
    if (run->lines) {
        plain_device_install_lines(log);
    } else if (run_settings.plain) {
        plain_device_install(log);
    } else {
        int rc = install_terminal();
        if (rc != 0) {
            // Only a terminal that is too small gets this hint; other refusals end with
            // install_terminal's message alone.
            if (rc == TERMINAL_TOO_SMALL) {
                const char* line =
                    "With --plain the program runs without a screen, as lines of text.";
                host_stderr_line(&line, 1);
            }
            // A refused start leaves no trace: not even the log it made.
            log_discard();
            platform_exit(EXIT_FAILED);
        }
        // The plain devices took the sink as they were installed; the terminal device gets it
        // here, and only when there is a log.
        if (log) transcript_tee_install(log);
    }
    // No step from here on refuses the start, so the log file can stay.
    log_keep();
    if (run->syslog) log_open_syslog();
    if (run_settings.quiet) plain_device_quiet();
    if (!platform_locale_utf8()) plain_device_ascii(); // the transcript and the log
    // Comes last, so that the log's first line is written with the device, the system log and the
    // character set settled.
    log_begin();
}

void platform_print_line(const char* text, size_t length) {
    plain_device_line(text, length);
}
