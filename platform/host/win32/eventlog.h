// --syslog on Windows: the Application event log in place of the system
// log's socket.  Each record has the program's name as its source, the
// type information or error (syslog's levels info and err), event 1 of
// the programs' message table (messages.mc, whose text is the record's
// one string) and the line as that string in UTF-16.
#pragma once
#include <climits>
#include <cstddef>

// What the log's code keeps as the system log's descriptor while the
// event source is open: no descriptor of the host table's (those are
// small numbers), so that closing it lets nothing go.
enum : int { WIN32_EVENT_LOG_FD = INT_MAX };

// Opens the event source PROGRAM: WIN32_EVENT_LOG_FD, or -1 with errno
// set.
int win32_event_log_open(const char* program);
// One record of the open source; false when Windows refused it.
bool win32_event_log_report(bool error, const char* text, size_t length);
