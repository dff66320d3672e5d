// Screen and keyboard primitives: one current text window with teletype
// output, attributes, keyboard reads and a one-line field editor.  Rows,
// columns and characters are passed as unsigned values of which the low
// byte counts.
#pragma once
#include <cstdint>
#include "platform/bios/size.h"

// The console state; also a caller's saved copy of it.
struct WindowState {
    uint8_t cursor_col;
    uint8_t cursor_row;
    uint8_t attr;
    uint8_t page;
    uint8_t left_col;
    uint8_t top_row;
    uint8_t width;
    uint8_t height;
};

// Attributes: normal text, the pause prompt, entry fields and the
// highlighted choice cell.
enum : uint8_t { ATTR_NORMAL = 7, ATTR_PAUSE = 15, ATTR_FIELD = 31 };

// Character codes: the low byte of a key, and the control characters that
// put_char acts on.
enum : uint8_t {
    CHAR_CTRL_C = 3,
    CHAR_BELL = 7,
    CHAR_BACKSPACE = 8,
    CHAR_TAB = 9,
    CHAR_LINE_FEED = 10,
    CHAR_RETURN = 13,
    CHAR_ESC = 27,
    CHAR_RUBOUT = 127,
};

// Editor mode bits of edit_field.
enum : uint8_t {
    EDIT_LETTERS = 0x01,
    EDIT_DIGITS = 0x02,
    EDIT_BLANK = 0x04,
    EDIT_OTHER = 0x10,
    EDIT_UPPER = 0x20,
    EDIT_INSERT = 0x80,
    // The entry field's mode (0xB3): no blanks, letters upper-cased,
    // inserting.
    EDIT_FIELD = EDIT_LETTERS | EDIT_DIGITS | EDIT_OTHER | EDIT_UPPER | EDIT_INSERT,
};

void video_init();
void set_attr(unsigned attr);
void set_window(unsigned top_row, unsigned height, unsigned left_col, unsigned width);
unsigned window_width();
unsigned window_height();
void save_window(WindowState* state);
void restore_window(const WindowState* state);
void goto_rc(unsigned row, unsigned col);
void home_cursor();
void clear_window();
void put_char(unsigned ch);
// The device writes its lines down as text (the plain transcript, a log).
bool screen_writes_text();
void put_char_n(unsigned ch, unsigned count);
void put_char_here(unsigned ch);
void new_line();
// Tells the device that a frame now borders the current window, so that a
// device that shows only text leaves it out.
void note_frame();
uint16_t read_key();
unsigned get_char();
unsigned edit_field(char* buffer, unsigned width, unsigned mode);
