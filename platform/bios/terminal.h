// The BIOS device of a real terminal.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/cp437/cp437.h"

// Checks that standard input and output are a terminal of at least 80x25
// and makes this device current.  On failure refusal receives a clear
// message for standard error (without newline) and the result is -1, or
// TERMINAL_TOO_SMALL for a terminal smaller than 80x25.  The device's
// finish is the normal end.
enum : int { TERMINAL_TOO_SMALL = -2 };
enum : size_t { TERMINAL_REFUSAL_SIZE = 160 };
int terminal_device_install(char refusal[TERMINAL_REFUSAL_SIZE]);
// The end under an end signal (async-signal-safe, see platform/end.h): the
// screen as it stands, the terminal handed back below its text.  Nothing
// when the device is not installed or already finished.
void terminal_signal_end();

// The pieces of the device, exposed for its tests.

// Code page 437 (its characters: platform/cp437/cp437.h).  The code whose
// glyph is the Unicode character code, or -1.
int cp437_from_unicode(uint32_t code);
// The bytes that show ch in a terminal (at most 3): UTF-8, or without
// utf8 a DEC line-drawing character (*dec set, to be shown in the G0 set
// ESC ( 0) or an ASCII look-alike ('?' where there is none).  Never a
// control code.
size_t cp437_glyph(uint8_t ch, bool utf8, char* out, bool* dec);
// The one ASCII byte that stands for ch where no line-drawing set is
// switched to (a transcript outside UTF-8): '-', '|', '+' for frames.
size_t cp437_ascii_glyph(uint8_t ch, char* out);

// Whether the terminal takes UTF-8.  codeset is the character set of the
// locale of the environment, nullptr where that locale is not installed:
// then the first set (non-empty) of LC_ALL, LC_CTYPE and LANG decides,
// UTF-8 where it names "UTF-8" or "utf8" in any case.
bool terminal_locale_utf8(const char* codeset, const char* lc_all, const char* lc_ctype,
                          const char* lang);

// The SGR sequence that shows a PC attribute byte (foreground bits 0-3,
// background bits 4-6, blink bit 7); returns its length (at most 16).
size_t terminal_sgr(uint8_t attr, char* out);

// Decodes the first key of the bytes read from the terminal.  more_may_come
// false says that no more bytes followed within the wait for the rest of
// a sequence (a lone ESC is then the ESC key).  utf8: the terminal sends
// UTF-8.  Sets *used to the bytes taken and returns
//   TERM_KEY      *key is a BIOS key code
//   TERM_SKIPPED  the bytes are no key (unknown sequence, unmapped character)
//   TERM_PARTIAL  a sequence has begun; wait for more bytes (nothing used)
enum TermDecode { TERM_KEY, TERM_SKIPPED, TERM_PARTIAL };
TermDecode terminal_decode_key(const uint8_t* bytes, size_t length, bool more_may_come, bool utf8,
                               size_t* used, uint16_t* key);
