// Start and end of a program on this host: the stand-ins for DOS (the drive
// map) and for the BIOS (the terminal or the plain device), the log, the
// exit codes and the runs over several folders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/end.h"

// Exit codes.  A signal ends the process with 128 + its number.
enum : int {
    EXIT_DONE = 0,        // the work ended and showed no error line
    EXIT_FAILED = 1,      // the user's abort, a fatal end, a refused start
    EXIT_USAGE = 2,       // an unknown option, a bad value: nothing touched
    EXIT_ERROR_LINES = 3, // the work ran to its end but showed error lines
};

// Sets up the drive map and the terminal device.  A bad drive setting, a
// terminal smaller than 80x25, or standard input or output that is not a
// terminal: a clear message on standard error and exit code 1, before the
// program touches any file.
void platform_start();

// How a program's options start it.
struct PlatformRun {
    const char* program = nullptr;  // its name, as in messages ("zol-posttidy")
    bool plain = false;             // --plain: no screen, also in a terminal
    const char* log_path = nullptr; // --log FILE, or null
    // May be null: called once the drive map is set up, before the log and
    // the device, for checks of the options that need the drives.
    void (*check)() = nullptr;
    // A command-line program: the plain device always, and standard input
    // is left as it is (no key is read).
    bool lines = false;
    bool syslog = false; // --syslog: the first, error and last lines to the system log
    // -q, --quiet: the plain device, and standard output gets only the
    // summary lines of folders that had an error line (platform_summary_line):
    // nothing at all when nothing went wrong.
    bool quiet = false;
    // --users DIR (a DOS path), or null: the log's first line names DIR's
    // host folder instead of the working folder.
    const char* users = nullptr;
};

// Sets up the drive map, opens the log and chooses the device: the plain
// device when standard input or output is not a terminal, TERM is unset or
// "dumb", or run->plain is set; the terminal device otherwise.  Refusals
// (a bad drive setting, a log that cannot be opened, a terminal too small)
// write a message to standard error and end with exit code 1 before any
// file of the program's is touched.
void platform_start_run(const PlatformRun* run);

// A line of a command-line program's own output (UTF-8, no newline),
// after every screen line before it: on standard output and in the log.
void platform_print_line(const char* text, size_t length);

// The version of this build.
const char* platform_version();
// The end of every --help: what differs in this build (empty on Linux).
const char* platform_help_note();

// Text of code page 437 for a program's own output: a byte's glyph as the
// PC screen shows it (bytes 1-31 and 127 as its symbols, never a control
// code) in UTF-8, or without utf8 an ASCII look-alike.  out holds 4 bytes;
// returns the length.
size_t platform_cp437_glyph(uint8_t ch, bool utf8, char* out);
// A host text (UTF-8) for the screen, whose cells are code page 437: each
// character as its byte there, '?' for one the code page lacks or a byte
// that is no UTF-8; at most size - 1 bytes and a NUL in out.
void platform_cp437_text(const char* text, char* out, size_t size);
// Whether the environment's locale takes UTF-8, read from the names in
// LC_ALL, LC_CTYPE and LANG (the first set decides).
bool platform_locale_utf8();

// A usage error: "PROGRAM: TEXT. Try '--help'." on standard error, exit
// code 2.  platform_usage_line is that line, its newline included, with
// every byte of TEXT that is not printable shown as \xNN.
[[noreturn]] void platform_usage_error(const char* program, const char* text);
std::string platform_usage_line(const char* program, const char* text);

// What a program's options ask for: the run, its help or version, or a
// usage error with its text (the part after "PROGRAM: ").
enum OptionsEnd { OPTIONS_RUN, OPTIONS_HELP, OPTIONS_VERSION, OPTIONS_USAGE };
struct OptionsResult {
    OptionsEnd end;
    std::string usage_error;
};
// The usage error of getopt_long's answer c ('?' an unknown option, ':' a
// missing value), naming the option.  The long options' values must be
// 256 or more: that tells their errors from a short option's.
std::string platform_option_text(char** argv, int c);

// What the log's last line counts: labels and the program's counters, read
// as the process ends.
struct PlatformCount {
    const char* label;
    const unsigned long* value;
};
void platform_set_counts(const PlatformCount* counts, unsigned count);
// A summary line ("PATH: messages deleted 3, ..."; path may be null): to
// the log (SUMMARY_TO_LOG), and in a quiet run to standard output
// (SUMMARY_TO_OUTPUT: a folder that had an error line).
enum : unsigned { SUMMARY_TO_LOG = 1, SUMMARY_TO_OUTPUT = 2 };
void platform_summary_line(const char* path, const char* text, unsigned to);
// Whether anything takes summary lines (a log, a quiet run).
bool platform_summaries_wanted();
// Whether standard output is a terminal.
bool platform_stdout_terminal();
// Whether the run has no screen (the plain device): after platform_start_run.
bool platform_plain_mode();

// An error line's parts as they reach this layer (console/errors.h makes
// them from the line's format and arguments).
struct PlatformError {
    const char* text;      // the line's words ("cannot delete file"), see report_error
    const char* host_path; // the file or folder as the host names it; null: none
    const char* reason;    // why: errno's text or the DOS layer's refusal; null: none
    // What the failure means beyond its file ("no message deleted in this
    // folder"), behind the reason after "; " (or after ": " without one)
    // wherever the reason is written; null: nothing more.
    const char* consequence;
    // The line stands on the cursor's row now (drawn up to its line end,
    // which comes after): the log writes that row down with ": REASON"
    // behind it.  False: a line shown otherwise, or none.
    bool on_row;
};
// An error line's parts.  Each output composes its own line from them: the
// log the row (see on_row); in plain mode standard error gets "PROG: PATH:
// TEXT: REASON" (a null part left out, every byte that is not printable
// shown as \xNN), unless standard error is the same file as standard
// output, which holds the transcript's line already; with --syslog "PATH:
// TEXT: REASON" goes to the system log as an error (in every kind of run).
// A text of null: the log's part alone (platform_error_details_wanted was
// false).
void platform_error_line(const PlatformError* error);
// True when platform_error_line writes anything besides the log's reason
// (a plain run with standard error a file of its own, or --syslog): the
// caller may skip composing the text and the host path.
bool platform_error_details_wanted();
// An end message (fatal_exit, the user's abort): its words, already
// without the bell and line ends, to standard error and the system log as
// platform_error_line writes them, without path or reason.
void platform_end_message(const char* words);

// The end of a process, platform_exit among its ways: platform/end.h.

// Runs over several folders.  platform_run_folder runs work; when a fatal
// end comes inside it (platform_end_folder, called while platform_in_folder
// holds), the frames of the work unwind to it (PlatformEnd, end.h), every
// DOS handle still open is closed and it returns false.  The program's end
// inside work (platform_exit) goes on through it to its catcher.
bool platform_run_folder(void (*work)());
bool platform_in_folder();
[[noreturn]] void platform_end_folder();

// The log (--log) and the system log (--syslog).  The log holds a first
// line, the screen's lines of the work (from the title bar on, pauses left
// out), and a last line, each with its time and PROG[pid].
// platform_log_work: whether the screen's lines go into the log from here
// on (the lines finished so far go under the setting before).
bool platform_log_work(bool on); // gives the setting before
// The folder (host path) whose work the following lines are, named on
// each of them, inside the one named before (two deep: an installation's
// folder, then a user's); null: back to the one named before.
void platform_log_folder(const char* host_path);
// Text that the log (only) shows behind the line being drawn now.
void platform_log_note(const char* text);
// The transcript's and the log's text for the line being drawn now, in
// place of the screen's (transcript_line, console/format.h).
void platform_transcript_line(const char* text);
// --- Runs side by side (--jobs; jobs.cpp) -----------------------------------
// Up to jobs folders at once, each folder's turn in a worker process of its
// own, forked after the options and the drive map are set up and before any
// folder is opened; what a turn writes (standard output, standard error, the
// log, the system log) is held as the folder's block and written whole, in
// the walk's order, as soon as every folder before it has ended, so the
// streams get the bytes of a run one folder at a time.  The run's own lines
// between the turns go with the block of the turn that follows them.

enum : unsigned { JOBS_MAX = 128 };
// Whether this build runs folders side by side (Windows has no fork).
bool platform_jobs_supported();
// The cores this process may run on (--jobs=0).
unsigned platform_cores();
// Before platform_start_run, for a run of jobs (2 or more) folders at once:
// the folder for the blocks (dos_private_folder), or a message on standard
// error and exit code 1.
void platform_jobs_prepare(const char* program, unsigned jobs);
// From here on the folders' turns run side by side (when prepared).  sums:
// counters a worker's turn adds to, beside the last line's counts; each
// block's additions are added as it is written.  lost(folder, reason): a
// turn whose worker died (a signal, a crash; its block has no counts),
// called in the walk's order after what the block holds is written.
void platform_jobs_begin(unsigned long* const* sums, unsigned count,
                         void (*lost)(const char* folder, const char* reason));
// One folder's turn: turn(folder) in a worker; in this process, once every
// earlier turn has ended, where no worker can be made (or without
// platform_jobs_begin).
void platform_jobs_run(void (*turn)(const char* folder), const char* folder);
// Every turn ended and written; the output is the streams' own again.
void platform_jobs_end();
// A call that the run answers in the walk's order, at most once in a
// folder's turn: in a worker it waits until every earlier folder's turn has
// made its call or ended, then the run answers it with answer (set by
// platform_jobs_answer); elsewhere answer is called at once.
std::string platform_ordered_call(const std::string& request);
void platform_jobs_answer(std::string (*answer)(const std::string& request));
