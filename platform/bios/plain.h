// The plain device: no screen, a transcript.  The lines of text a person
// reads on the 80x25 screen are kept apart from frames, colours and cursor
// movement and handed on as UTF-8 lines, each once, as they are done with:
// when they are cleared or scrolled away, when a key is waited for below
// them, and at the end.  The same transcript can be built beside the
// terminal device (for a log).
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/bios/bios.h"

// A row's line: 80 glyphs of at most 3 bytes, and a key's name behind it.
// A line that wraps over rows is handed on whole, up to TRANSCRIPT_LINE_MAX
// bytes.
enum : size_t {
    TRANSCRIPT_ROW_LINE_MAX = BIOS_COLUMNS * 3 + 32,
    TRANSCRIPT_LINE_MAX = 16384,
};

// Where the transcript goes.  line: a finished line (UTF-8, no newline).
// prompt (may be null): the start of the line a key wait stands on, given
// before the wait so that a person typing can see the question; that line
// still comes whole through line once it is finished.
struct TranscriptSink {
    void (*line)(const char* text, size_t length);
    void (*prompt)(const char* text, size_t length);
};

// The transcript engine, fed with what the BIOS operations do.  reset
// starts with a blank screen and sends to sink (kept, not copied).
void transcript_reset(const TranscriptSink* sink);
void transcript_set_cursor(uint8_t row, uint8_t col);
void transcript_write(uint8_t ch, uint16_t count);
void transcript_scroll(uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
void transcript_frame(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
// Before a key wait: the lines above the cursor's, then the prompt.
void transcript_key_wait();
// The key taken (end_of_input: none came, ESC stands for it).  A key that
// leaves its line as it was (a pause) is written behind it: " <Enter>".
void transcript_key(uint16_t key, bool end_of_input);
// Every line not yet handed on.
void transcript_flush();
// The lines above the cursor's row not yet handed on.
void transcript_hand_on_finished();
// A note for the log on the line of the cursor's row, handed on with it:
// inside sink->line, transcript_line_note gives that line's notes (length
// 0 for none).
void transcript_note(const char* text);
const char* transcript_line_note(size_t* length);
// The text (code page 437) handed on for the line of the cursor's row in
// place of the row's own, "" for none: the row's notes go with it.  A
// write to the row after it, or a row that wraps, ends it.  Nothing where
// no transcript is built (the terminal without a log).
void transcript_substitute(const char* text);

// The name of a key in the transcript: a printable character itself,
// otherwise "Enter", "ESC", "Ctrl-C", "F1", ...  out holds 16 bytes.
void transcript_key_name(uint16_t key, char* out);

// Makes the plain device current: keys from standard input, one byte a
// key, ESC at its end; the transcript on standard output, and each line
// also to log (may be null).  Standard input that is a terminal is put in
// raw mode until plain_device_restore.
void plain_device_install(void (*log)(const char* text, size_t length));
// The plain device of a program that reads no keys: standard input is
// left as it is, and a key wait is the end of input.
void plain_device_install_lines(void (*log)(const char* text, size_t length));
// A line of the program's own (UTF-8, no newline) after every line of the
// transcript before it: to standard output and to the log.
void plain_device_line(const char* text, size_t length);
// Where the transcript's bytes for standard output go: null, standard
// output itself; else out (a run side by side holds them with the
// folder's block).
void plain_device_output(void (*out)(const char* data, size_t length));
// Hands standard input back in the modes it had (async-signal-safe).
void plain_device_restore();
// From now on nothing goes to standard output (the log still gets every
// line): a quiet run.
void plain_device_quiet();
// The transcript's (and the log's) text in ASCII stand-ins (frames as '-',
// '|', '+') instead of UTF-8: a locale that is not UTF-8.
void plain_device_ascii();

// Keeps the current device (the terminal) and builds the transcript beside
// it, each line to log.
void transcript_tee_install(void (*log)(const char* text, size_t length));
