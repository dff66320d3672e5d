// Code page 437, the PC's character set, and its characters in Unicode: the
// one table that the screen (platform/bios) and the names of files
// (platform/dos) both read.
#pragma once
#include <cstddef>
#include <cstdint>

// The Unicode character of a code (code 0 is a blank, as on the PC's screen).
uint32_t cp437_unicode(uint8_t ch);
// The code whose character is the Unicode character code (a code from 1 to
// 255), or -1 where the code page has none.  No stand-ins.
int cp437_code(uint32_t code);
// The UTF-8 bytes of a code's character (1 to 3) into out.
size_t cp437_utf8(uint8_t ch, char* out);
// The Unicode character that the UTF-8 bytes at text begin with, at most
// size of them: its length, or 0 where they are no valid UTF-8 character
// (a stray or missing continuation byte, an overlong form, a surrogate,
// beyond U+10FFFF).
size_t cp437_decode_utf8(const char* text, size_t size, uint32_t* code);
