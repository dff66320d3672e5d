// What the files of a program's start share (start.cpp, log.cpp): the
// run's settings, and the log's steps of platform_start_run.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/platform.h"

struct RunSettings {
    const char* program = "zol"; // its name, as in messages
    bool plain = false;          // the plain device, no screen
    bool quiet = false;          // -q, --quiet
    const char* users = nullptr; // --users DIR (a DOS path), or null
};
extern RunSettings run_settings;

// The log's steps of the start, in this order.  log_open: --log FILE, or a
// message on standard error (and with syslog to the system log) and exit
// code 1.  log_prepare: the run's pid
// for its lines, whether the lines from here on are the work's, and what
// takes the transcript's finished lines (null without a log).  A refused
// start removes the log file it made (log_discard); else it stays
// (log_keep).  log_begin: the first line, and the last one at the end.
using LineSink = void (*)(const char* text, size_t length);
void log_open(const char* path, bool syslog);
LineSink log_prepare(bool work);
void log_discard();
void log_keep();
void log_open_syslog();
void log_begin();

// The run's output, stream by stream.  A run side by side (--jobs, jobs.cpp)
// holds what a folder's turn writes as records of the folder's block and
// writes them in the walk's order; otherwise run_output is the stream itself.
enum RunStream : uint8_t { STREAM_STDOUT = 1, STREAM_STDERR, STREAM_LOG, STREAM_SYSLOG };
void run_output(RunStream stream, const char* data, size_t length);
// The stream itself (log.cpp): standard output, standard error, the log
// (when open), the system log (when reached: one message).
void run_output_direct(RunStream stream, const char* data, size_t length);
// The counts of the log's last line (platform_set_counts).
const PlatformCount* log_counts(unsigned* count);
