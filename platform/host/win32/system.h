// What the programs' start and log ask of Windows, where Linux answers
// with POSIX calls (log.cpp, start.cpp).
#pragma once
#include <string>

// Standard input, output and error in binary mode (the same bytes as on
// Linux), and a console's output in UTF-8.
void win32_start();
// Standard input and output are a console (not a pipe, a file, or NUL,
// which the C library takes for a terminal).
bool win32_console();
// The user the process runs as ("?" when Windows does not say).
std::string win32_user_name();
// Seconds east of UTC now.
long win32_utc_offset();
// The working directory, UTF-8 with '/' between the parts.
std::string win32_working_folder();
// Opens the log for appending: created (0600 has no meaning here), never a
// link, only an ordinary file.  The descriptor, or -1 with *problem set;
// *created when this call made it.
int win32_open_log(const char* path, bool* created, std::string* problem);
// Removes a log this run made (the path as given).
void win32_remove(const char* path);
