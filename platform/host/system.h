// What the start, the end and the DOS layer ask of the host where Linux
// and Windows answer differently: one declaration here, one body in each
// port, side by side (posix/system.cpp, win32/system.cpp).  The shared
// files call these instead of asking which host they are built for.
#pragma once
#include <cstddef>
#include <string>

// --- The start ---------------------------------------------------------------

// Before anything else of a process; a second call does nothing.  On
// Windows: the arguments and the environment as UTF-8, standard input,
// output and error in binary mode (the same bytes as on Linux), a
// console's output in UTF-8 until the end, no dialog box for a drive
// without its disk.  Nothing on Linux.
void host_start();
// Standard input and output are a screen the terminal device can drive:
// on Linux a terminal with a TERM that is set and not "dumb"; on Windows a
// console (not a pipe, a file, or NUL, which the C library takes for a
// terminal; TERM plays no part).
bool host_screen();
// What differs on this host, for the end of --help: "" on Linux.
const char* host_help_note();

// --- The log's first line ----------------------------------------------------

// The user the process works as: the name of its effective uid ("uid N"
// where it has none); on Windows the account's name ("?" when Windows does
// not say).
std::string host_user_name();
// Seconds east of UTC now.
long host_utc_offset();

// --- Host paths --------------------------------------------------------------

// An absolute host path: from the root "/"; on Windows from a drive
// letter's root ("C:\", "C:/") or a server's share ("\\server\share").
bool host_absolute_path(const char* path);
// On Windows '\' as '/', the one separator the walks split at; nothing on
// Linux.
void host_path_separators(std::string* text);
// Where a walk of the host path text starts: "/" for an absolute path, "."
// for a relative one (text left as it is).  On Windows either separator
// (text gets '/' for both), and a drive letter's root ("C:") or a server's
// share ("//server/share"), taken off text ("/" when nothing is left).
std::string host_path_root(std::string* text);
// What a drive letter (0 = A:) stands for where no DOSDRIVE_x sets it: on
// Linux C: is the host's root "/" and no other letter has a meaning; on
// Windows every letter is Windows' own drive of that letter ("D:").  The
// root into path, and what a refusal calls it when it cannot be opened
// ("the host's root directory"); null for none.
const char* host_implicit_root(int drive, char path[4]);

// --- The system log (--syslog) ---------------------------------------------

// The system log for program's records: on Linux the system log's socket
// (host_syslog_connect); on Windows the Application event log's source
// program.  A descriptor to keep, or -1 with errno.
int host_system_log_open(const char* program);
// Where the host keeps a log of programs of its own (Windows' event log):
// one record of text (error or information) to it, true whether or not it
// took it.  False on Linux, where the caller sends its whole message to
// the socket.
bool host_event_log_report(bool error, const char* text, size_t length);

// --- Signals -----------------------------------------------------------------

// A write beyond the host's file size limit is a short count, not a
// signal; a reader gone (the spooler) is a failed write, not a signal.
void host_quiet_write_signals();
// handler for each end signal (SIGTERM, SIGHUP, SIGINT on Linux; SIGTERM,
// SIGINT, SIGBREAK on Windows: Ctrl-Break, and the console window closed),
// every signal held off while it runs.
void host_catch_end_signals(void (*handler)(int sig));
// The end signals held off from here on (nothing on Windows, where the
// C library's handlers cannot be held off).
void host_hold_end_signals();
// From the handler: the process ends by sig as its default action ends it
// (the handler reset, the signal unblocked and raised), else with exit
// code 128 + sig.  Signal-safe.
[[noreturn]] void host_end_by_signal(int sig);
