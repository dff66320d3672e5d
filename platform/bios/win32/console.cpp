// The BIOS device of a Windows console: the 80x25 cells kept here and
// written with one WriteConsoleOutputW a flush (code page 437 glyphs as
// Unicode, the PC's attribute bytes as the console's, whose colour bits are
// the same), keys from ReadConsoleInputW, whose scan codes are the PC's.
// The screen is drawn at the top left of the console's window; what was
// shown before scrolls away above it, and the end leaves the last screen
// standing with the cursor below it.
#include <windows.h>
#include <cstdio>
#include "platform/bios/bios.h"
#include "platform/bios/terminal.h"

namespace {

HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
DWORD saved_in_mode, saved_out_mode;
CHAR_INFO cells[BIOS_ROWS][BIOS_COLUMNS];
SHORT origin_row, origin_col;
uint8_t cursor_row, cursor_col;
bool dirty;
volatile LONG installed;

void flush() {
    if (!dirty) return;
    COORD size = {BIOS_COLUMNS, BIOS_ROWS}, from = {0, 0};
    SMALL_RECT area = {origin_col, origin_row, SHORT(origin_col + BIOS_COLUMNS - 1),
                       SHORT(origin_row + BIOS_ROWS - 1)};
    WriteConsoleOutputW(out, &cells[0][0], size, from, &area);
    COORD at = {SHORT(origin_col + cursor_col), SHORT(origin_row + cursor_row)};
    SetConsoleCursorPosition(out, at);
    dirty = false;
}

void blank(int top, int left, int bottom, int right, uint8_t attr) {
    for (int r = top; r <= bottom; r++)
        for (int c = left; c <= right; c++) {
            cells[r][c].Char.UnicodeChar = L' ';
            cells[r][c].Attributes = WORD(attr);
        }
    dirty = true;
}

void con_get_video_mode(uint8_t* mode, uint8_t* page) {
    *mode = 3;
    *page = 0;
}

void con_set_video_mode(uint8_t) {
    blank(0, 0, BIOS_ROWS - 1, BIOS_COLUMNS - 1, 7);
    cursor_row = cursor_col = 0;
}

void con_set_cursor(uint8_t, uint8_t row, uint8_t col) {
    if (row >= BIOS_ROWS || col >= BIOS_COLUMNS) return;
    cursor_row = row;
    cursor_col = col;
    dirty = true;
}

void con_write_char_attr(uint8_t, uint8_t ch, uint8_t attr, uint16_t count) {
    unsigned at = unsigned(cursor_row) * BIOS_COLUMNS + cursor_col;
    uint32_t code = cp437_unicode(ch);
    for (unsigned i = 0; i < count && at + i < BIOS_ROWS * BIOS_COLUMNS; i++) {
        CHAR_INFO& cell = cells[(at + i) / BIOS_COLUMNS][(at + i) % BIOS_COLUMNS];
        // Beyond the basic plane: no glyph of code page 437 is.
        cell.Char.UnicodeChar = WCHAR(code <= 0xFFFF ? code : '?');
        // The blink bit (bit 7) is a bright background to the console.
        cell.Attributes = WORD(attr);
    }
    dirty = true;
}

void con_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                   uint8_t right) {
    if (bottom >= BIOS_ROWS) bottom = BIOS_ROWS - 1;
    if (right >= BIOS_COLUMNS) right = BIOS_COLUMNS - 1;
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines == 0 || lines >= height) {
        blank(top, left, bottom, right, attr);
        return;
    }
    for (int r = top; r + lines <= bottom; r++)
        for (int c = left; c <= right; c++) cells[r][c] = cells[r + lines][c];
    blank(bottom - lines + 1, left, bottom, right, attr);
}

void con_bell() {
    MessageBeep(MB_OK);
}

// The BIOS code of a key event, or 0 for none (a shift key alone, a key
// let go, a character outside code page 437).
uint16_t key_of(const KEY_EVENT_RECORD& key) {
    if (!key.bKeyDown) return 0;
    WORD scan = key.wVirtualScanCode & 0xFF;
    wchar_t ch = key.uChar.UnicodeChar;
    if (ch == 0) {
        bool known = (scan >= 0x3B && scan <= 0x44) || (scan >= 0x47 && scan <= 0x53);
        return known ? uint16_t(scan << 8) : 0;
    }
    int code = ch < 0x80 ? int(ch) : cp437_from_unicode(ch);
    if (code <= 0) return 0;
    return uint16_t(scan << 8 | code);
}

uint16_t con_read_key() {
    flush();
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(in, &record, 1, &got)) return KEY_ESC;
        if (got == 0) continue;
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            dirty = true;
            flush();
            continue;
        }
        if (record.EventType != KEY_EVENT) continue;
        uint16_t key = key_of(record.Event.KeyEvent);
        if (key != 0) return key;
    }
}

// With processed input off a Windows console gives Ctrl-C as a key, as a
// terminal does on Linux; wine's console on a Unix terminal raises the
// interrupt all the same.  While the screen is up, that interrupt is put
// back into the input as the key (the end through the key's road, the
// screen handed back), and nothing else is done with it.
BOOL WINAPI ctrl_c_as_key(DWORD event) {
    if (event != CTRL_C_EVENT || !installed) return FALSE;
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = TRUE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = 'C';
    record.Event.KeyEvent.wVirtualScanCode = KEY_CTRL_C >> 8;
    record.Event.KeyEvent.uChar.UnicodeChar = KEY_CTRL_C & 0xFF;
    record.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    DWORD written;
    return WriteConsoleInputW(in, &record, 1, &written);
}

void hand_back() {
    COORD below = {0, SHORT(origin_row + BIOS_ROWS)};
    SetConsoleCursorPosition(out, below);
    SetConsoleMode(in, saved_in_mode);
    SetConsoleMode(out, saved_out_mode);
}

void con_finish() {
    if (InterlockedExchange(&installed, 0) == 0) return;
    flush();
    hand_back();
}

constinit const BiosDevice console_device = {
    .get_video_mode = con_get_video_mode,
    .set_video_mode = con_set_video_mode,
    .set_cursor = con_set_cursor,
    .write_char_attr = con_write_char_attr,
    .scroll_up = con_scroll_up,
    .bell = con_bell,
    .read_key = con_read_key,
    .finish = con_finish,
    .frame_drawn = nullptr,
    .writes_text = false,
};

} // namespace

// The console's output is UTF-8 from the start on (host_start), and so is
// what goes to pipes and files, whatever the locale's names say.
bool terminal_locale_utf8(const char*, const char*, const char*, const char*) {
    return true;
}

void terminal_signal_end() {
    con_finish();
}

int terminal_device_install(char refusal[TERMINAL_REFUSAL_SIZE]) {
    refusal[0] = 0;
    in = GetStdHandle(STD_INPUT_HANDLE);
    out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleMode(in, &saved_in_mode) || !GetConsoleMode(out, &saved_out_mode) ||
        !GetConsoleScreenBufferInfo(out, &info)) {
        std::snprintf(refusal, TERMINAL_REFUSAL_SIZE,
                      "This program runs in a terminal: its standard input and output "
                      "must be a terminal.");
        return -1;
    }
    int cols = info.srWindow.Right - info.srWindow.Left + 1;
    int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (cols < BIOS_COLUMNS || rows < BIOS_ROWS) {
        std::snprintf(refusal, TERMINAL_REFUSAL_SIZE,
                      "The terminal is too small (%dx%d): 80x25 is needed.", cols, rows);
        return TERMINAL_TOO_SMALL;
    }
    DWORD raw = saved_in_mode & ~DWORD(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                       ENABLE_PROCESSED_INPUT | ENABLE_QUICK_EDIT_MODE);
    if (!SetConsoleMode(in, raw | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS)) {
        std::snprintf(refusal, TERMINAL_REFUSAL_SIZE, "Cannot set up the terminal: error %lu",
                      GetLastError());
        return -1;
    }
    // What the console showed scrolls away above the screen.
    for (int i = 0; i < rows; i++) {
        DWORD written;
        WriteConsoleW(out, L"\n", 1, &written, nullptr);
    }
    if (GetConsoleScreenBufferInfo(out, &info)) {
        origin_row = info.srWindow.Top;
        origin_col = info.srWindow.Left;
    }
    installed = 1;
    SetConsoleCtrlHandler(ctrl_c_as_key, TRUE);
    con_set_video_mode(3);
    flush();
    bios_set_device(&console_device);
    return 0;
}
