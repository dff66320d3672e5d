// A BIOS device in memory, for tests: 80x25 cells of character and
// attribute, the cursor, a count of bells and a queue of scripted keys.
#pragma once
#include <cstdint>
#include <string>
#include "platform/bios/size.h"

struct MemoryScreen {
    uint8_t ch[BIOS_ROWS][BIOS_COLUMNS];
    uint8_t attr[BIOS_ROWS][BIOS_COLUMNS];
    uint8_t cursor_row;
    uint8_t cursor_col;
    uint8_t mode; // video mode reported by get_video_mode (3 at install)
    uint8_t page;
    int bells;
};

// Makes the memory device current with a fresh screen: mode 3, page 0, every
// cell a blank in attribute 7, cursor at 0,0, no bells, no keys queued.
void memory_device_install();
MemoryScreen& memory_screen();

// Queue keys for read_key.  A read with the queue empty reports the fault
// on standard error and aborts the process, so a test never hangs.
void memory_push_key(uint16_t key);
// Each character as its key code (key_for_char; Enter for '\r' or '\n',
// also Tab, Backspace, ESC and Ctrl-C for their codes; any other character
// with scan code 0).
void memory_push_text(const char* text);
int memory_keys_left();

// The 80 characters of a screen row (cells as bytes), and one cell's text
// helpers for assertions.
std::string memory_row(int row);
// Characters of row from col, count cells.
std::string memory_text(int row, int col, int count);

// The display page named by the last cursor placement or cell write, so a
// test can see that output goes to the page the device reported.
uint8_t memory_last_page();
