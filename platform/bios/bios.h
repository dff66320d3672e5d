// The PC BIOS services that the console library stands on: video
// (interrupt 10h) and keyboard (interrupt 16h).  One table of operations;
// the terminal device fills it in for users, the memory device for tests.
#pragma once
#include <cstdint>
#include "platform/bios/size.h"

struct BiosDevice {
    // 10h/0Fh: current video mode and active display page.
    void (*get_video_mode)(uint8_t* mode, uint8_t* page);
    // 10h/00h: set a video mode; the screen is cleared (blanks, attribute 7).
    void (*set_video_mode)(uint8_t mode);
    // 10h/02h: place the cursor of a page at a screen row and column.
    void (*set_cursor)(uint8_t page, uint8_t row, uint8_t col);
    // 10h/09h: write ch with attr count times from the page's cursor on,
    // row after row; the cursor does not move.
    void (*write_char_attr)(uint8_t page, uint8_t ch, uint8_t attr, uint16_t count);
    // 10h/06h: scroll the rectangle up by lines, filling with blanks in
    // attr; 0 lines blanks the whole rectangle.
    void (*scroll_up)(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right);
    // 10h/0Eh with code 7: sound the bell.
    void (*bell)();
    // 16h/00h: wait for a key; high byte scan code, low byte character code.
    uint16_t (*read_key)();
    // Not a BIOS service (may be null): called as the process ends, to
    // flush the output and hand the device back.
    void (*finish)();
    // Not a BIOS service (may be null): the console has drawn a frame on
    // the border of this rectangle (screen rows and columns, inclusive), so
    // that a device that shows only text can leave it out.
    void (*frame_drawn)(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
    // Not a BIOS service: the device writes its lines down as text (the
    // plain transcript, a log), so that a control byte of a file's text is
    // shown there as \xNN rather than acted on (put_file_text).
    bool writes_text;
};

const BiosDevice* bios_device();
void bios_set_device(const BiosDevice* device);

// BIOS key codes of the keys the programs know.
enum : uint16_t {
    KEY_ENTER = 0x1C0D,
    KEY_ESC = 0x011B,
    KEY_BACKSPACE = 0x0E08,
    KEY_TAB = 0x0F09,
    KEY_CTRL_C = 0x2E03,
    KEY_UP = 0x4800,
    KEY_DOWN = 0x5000,
    KEY_LEFT = 0x4B00,
    KEY_RIGHT = 0x4D00,
    KEY_HOME = 0x4700,
    KEY_END = 0x4F00,
    KEY_INS = 0x5200,
    KEY_DEL = 0x5300,
    KEY_PGUP = 0x4900,
    KEY_PGDN = 0x5100,
    KEY_F1 = 0x3B00, // F1 to F10 are 0x3B00 to 0x4400
    KEY_F10 = 0x4400,
};

// The BIOS key code of a printable ASCII character on a US keyboard
// (scan code in the high byte); 0 for other codes.
uint16_t key_for_char(uint8_t ch);
