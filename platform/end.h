// The end of a process: one path, whichever way the end comes.
//
// The end steps, always in this order:
//   1. DOS: dos_finish removes the temporary files of all-at-once writes
//      still open, and those of files written by host path (exports):
//      the targets stay as they were.
//   2. BIOS: the device hands back what it took.  The terminal device shows
//      the screen's last contents and puts the terminal back in the modes
//      it had, the cursor below the text; the plain device hands on its
//      last lines and gives standard input its modes back.
//   3. The log (--log), when one is open: its last line, with the exit code
//      (128 + the signal under an end signal).
//   4. The process ends: with its exit code, or by the end signal.
//
// The ways in:
//   platform_exit(code)  The normal end (a program's return to DOS) and every
//                        failure end (fatal_exit, abort_by_user, a refused
//                        start).  End signals are held off from here on, so
//                        the end runs whole and the code stands.  Steps 1 to
//                        3, then std::exit(code), which runs the atexit
//                        handlers (the tests print their screens there).
//   exit() elsewhere     A return from main or an exit() the programs do not
//                        make: the atexit handler set by platform_end_setup
//                        runs steps 1 and 2; the log, if one is open, gets
//                        no last line (the code is not known there).  Steps
//                        1 and 2 may run twice; the second run finds nothing
//                        left to do.  (Usage errors, --help and --version
//                        end before the platform is set up.)
//   end signal           SIGTERM, SIGHUP, SIGINT (Ctrl-C is a key in the
//                        terminal, not a signal), and a terminal that is gone
//                        (a read at its end raises SIGHUP).  One handler,
//                        every signal blocked while it runs: step 1, the
//                        device's signal-safe end, step 3, then the
//                        signal's default action, so the parent sees the
//                        signal; _exit(128 + signal) should that return.
//
// Inside the handler only async-signal-safe calls are made: dos_finish (one
// unlinkat per file, in its folder held open since the file was made, from
// tables filled before each file is made), the
// device's signal end (write and tcsetattr; the terminal device redraws
// only when no operation of its own is under way, else it breaks off the
// sequence half sent) and the log's last line (write and close).  Nothing
// there allocates, takes a lock, uses stdio or calls exit(); a device's
// signal end and the log's must keep to the same.
//
// Not covered: SIGKILL and crashes (SIGSEGV, SIGABRT).  Their temporary
// files stay behind, hidden from every search, and the terminal may be left
// in raw mode.
#pragma once

// Sets the end up for this process, before the device is installed:
// catches the end signals and registers the atexit handler.
// device_signal_end: the device's async-signal-safe end (may be null);
// harmless when the device is not (or no longer) installed.
void platform_end_setup(void (*device_signal_end)());

// Ends the process with code through the end steps above.
[[noreturn]] void platform_exit(int code);

// The log's last line (may be null): called with the exit code by
// platform_exit after steps 1 and 2, and with 128 + the signal by the end
// signal's handler after step 2 (so it must be async-signal-safe too).
void platform_end_log(void (*log_end)(int code));
