// The end of a process: one path, whichever way the end comes.
//
// The end steps, always in this order:
//   0. Workers: a run side by side (--jobs) ends its workers with the
//      signal (SIGTERM for an end that is no signal's), waits for them and
//      writes the folders' blocks that are complete (platform_end_workers).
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
//                        start, a usage error).  End signals are held off
//                        from here on, so the end runs whole and the code
//                        stands.  Step 0 first; then, under
//                        platform_catch_end (a program's main runs under
//                        it: platform_main) it throws PlatformEnd, and the
//                        frames above the catcher
//                        unwind, each owner there releasing what it holds;
//                        the catcher then runs steps 1 to 3 and gives the
//                        code back, which main returns.  Elsewhere (a test
//                        that calls the console alone) steps 1 to 3 run in
//                        place, then std::exit(code).  Either way the
//                        atexit handlers run (the tests print their screens
//                        there).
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
//                        every signal blocked while it runs: step 0, step 1, the
//                        device's signal-safe end, step 3, then the
//                        signal's default action, so the parent sees the
//                        signal; _exit(128 + signal) should that return.
//
// Inside the handler only async-signal-safe calls are made: the workers' end
// (kill, waitpid, and the blocks' read and write), dos_finish (one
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

// The one exception of the house: an end that comes in a deep frame, thrown
// by platform_exit under platform_catch_end and by platform_end_folder
// (platform.h), caught by platform_catch_end and platform_run_folder
// alone.  Nothing else catches it, and it never crosses an interface: no C
// callback and no signal handler stands between a throw and its catcher
// (the end signal's handler above ends the process itself and throws
// nothing).
struct PlatformEnd {
    bool folder; // the end of one folder's work (platform_end_folder)
    int code;    // the exit code of the program's end
};

// Runs body(context) with the program's end caught: a platform_exit inside
// it unwinds to here, steps 1 to 3 run and its code comes back; -1 when
// body returned.
int platform_catch_end(void (*body)(void* context), void* context);
// A program's main under platform_catch_end: program's result, or the
// code of the end that came inside it, for main to return.
int platform_main(int (*program)(int argc, char** argv), int argc, char** argv);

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

// Step 0 (may be null): called with the end signal, or SIGTERM from
// platform_exit, before step 1; async-signal-safe.
void platform_end_workers(void (*end_workers)(int sig));
// In a worker of a run side by side: its end is the folder's alone, so it
// has no workers, hands no device back and writes no last line.
void platform_end_in_worker();
