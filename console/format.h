// The formatting engine.  Arguments: 'c', 'd', 'u', 'x', 'o' and '*' read a
// 16-bit value passed as int (pass int, short or char); the long forms
// ('D', 'U', 'X', 'O', or 'l' before d, u, x, o) read an int32_t; 's' reads
// a const char*.  No floating point.  '#' before s marks text from a file
// or a name (an appointment, a user name, a directory of the user base):
// where the lines are written down (the plain transcript, the log), each
// of its control bytes (below 0x20, and 0x7F) shows as \xNN instead of
// acting; on the terminal's screen alone it acts as always.
#pragma once

void screen_printf(const char* format, ...);
// Text that the log (only, with --log) shows behind the line drawn next or
// now: "Deleting message 20" there reads "Deleting message 20 (EM000020.ZOL)".
void log_note_printf(const char* format, ...);
void buffer_printf(char* buffer, const char* format, ...);

// The lines of screen_printf's output so far whose text (after blanks and
// newlines at the start of a call or of a line) begins with "ERROR".
unsigned screen_error_lines();
void reset_screen_error_lines();
