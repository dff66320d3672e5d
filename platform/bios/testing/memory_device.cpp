// The BIOS device in memory: one 80x25 page, a bell counter and a queue
// of scripted keys.  Writes and scrolls are clipped to the screen.
#include "platform/bios/testing/memory_device.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/bios/bios.h"

// Keeps the whole device state in file-level statics, so there is one device per process and its
// screen can be inspected directly. Installing resets that state and hands a table of callbacks to
// bios_set_device. Calls through the table then change the screen array or take keys from the
// queue. A test queues keys before the code under test reads them, and afterwards looks at cells,
// bells and the last page used.
enum { MAX_KEYS = 4096 };

static MemoryScreen screen;
static uint16_t keys[MAX_KEYS];
// Ring buffer: the oldest key is at key_head, and the next free slot is (key_head + key_count) %
// MAX_KEYS. With head 4095 and count 2, the keys lie in slots 4095 and 0.
static int key_head, key_count;

static void blank_cells() {
    memset(screen.ch, ' ', sizeof screen.ch);
    memset(screen.attr, 7, sizeof screen.attr);
}

static void mem_get_video_mode(uint8_t* mode, uint8_t* page) {
    *mode = screen.mode;
    *page = screen.page;
}

// Bells, queued keys and last_page survive a mode change; only memory_device_install resets them.
static void mem_set_video_mode(uint8_t mode) {
    screen.mode = mode;
    screen.page = 0;
    blank_cells();
    screen.cursor_row = 0;
    screen.cursor_col = 0;
}

// Page passed to the latest cursor or write call. It is only recorded: all pages share the one
// cell array and cursor.
static uint8_t last_page;

static void mem_set_cursor(uint8_t page, uint8_t row, uint8_t col) {
    last_page = page;
    screen.cursor_row = row;
    screen.cursor_col = col;
}

// The cursor stays put, so a caller must move it between writes. A run passes from one row into
// the next: count 3 at row 0, column 79 fills that cell and columns 0 and 1 of row 1.
static void mem_write_char_attr(uint8_t page, uint8_t ch, uint8_t attr, uint16_t count) {
    last_page = page;
    if (screen.cursor_row >= BIOS_ROWS || screen.cursor_col >= BIOS_COLUMNS) return;
    int cell = screen.cursor_row * BIOS_COLUMNS + screen.cursor_col;
    for (int i = 0; i < count && cell < BIOS_ROWS * BIOS_COLUMNS; i++, cell++) {
        screen.ch[cell / BIOS_COLUMNS][cell % BIOS_COLUMNS] = ch;
        screen.attr[cell / BIOS_COLUMNS][cell % BIOS_COLUMNS] = attr;
    }
}

static void mem_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                          uint8_t right) {
    if (bottom >= BIOS_ROWS) bottom = BIOS_ROWS - 1;
    if (right >= BIOS_COLUMNS) right = BIOS_COLUMNS - 1;
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    int width = right - left + 1;
    if (lines == 0 || lines > height) lines = uint8_t(height);
    for (int r = top; r + lines <= bottom; r++) {
        memcpy(&screen.ch[r][left], &screen.ch[r + lines][left], width);
        memcpy(&screen.attr[r][left], &screen.attr[r + lines][left], width);
    }
    for (int r = bottom - lines + 1; r <= bottom; r++) {
        memset(&screen.ch[r][left], ' ', width);
        memset(&screen.attr[r][left], attr, width);
    }
}

static void mem_bell() {
    screen.bells++;
}

// An empty queue aborts, since no key could arrive later and waiting would hang.
static uint16_t mem_read_key() {
    if (key_count == 0) {
        fputs("memory device: read_key with no key queued\n", stderr);
        abort();
    }
    uint16_t key = keys[key_head];
    key_head = (key_head + 1) % MAX_KEYS;
    key_count--;
    return key;
}

static constinit const BiosDevice memory_device = {
    .get_video_mode = mem_get_video_mode,
    .set_video_mode = mem_set_video_mode,
    .set_cursor = mem_set_cursor,
    .write_char_attr = mem_write_char_attr,
    .scroll_up = mem_scroll_up,
    .bell = mem_bell,
    .read_key = mem_read_key,
    .finish = nullptr,
    .frame_drawn = nullptr,
    .writes_text = false,
};

void memory_device_install() {
    blank_cells();
    screen.cursor_row = 0;
    screen.cursor_col = 0;
    screen.mode = 3;
    screen.page = 0;
    screen.bells = 0;
    key_head = 0;
    key_count = 0;
    last_page = 0;
    bios_set_device(&memory_device);
}

MemoryScreen& memory_screen() {
    return screen;
}

void memory_push_key(uint16_t key) {
    if (key_count == MAX_KEYS) {
        fputs("memory device: key queue full\n", stderr);
        abort();
    }
    keys[(key_head + key_count) % MAX_KEYS] = key;
    key_count++;
}

void memory_push_text(const char* text) {
    for (; *text; text++) {
        uint8_t ch = uint8_t(*text);
        uint16_t key = key_for_char(ch);
        // These control characters override whatever key_for_char returned.
        if (ch == '\r' || ch == '\n')
            key = KEY_ENTER;
        else if (ch == '\t')
            key = KEY_TAB;
        else if (ch == 8)
            key = KEY_BACKSPACE;
        else if (ch == 27)
            key = KEY_ESC;
        else if (ch == 3)
            key = KEY_CTRL_C;
        else if (key == 0)
            key = ch; // no key of its own: character, scan code 0
        memory_push_key(key);
    }
}

int memory_keys_left() {
    return key_count;
}

std::string memory_row(int row) {
    return memory_text(row, 0, BIOS_COLUMNS);
}

std::string memory_text(int row, int col, int count) {
    if (row < 0 || row >= BIOS_ROWS || col < 0 || col >= BIOS_COLUMNS) return "";
    if (count > BIOS_COLUMNS - col) count = BIOS_COLUMNS - col;
    return std::string(reinterpret_cast<const char*>(&screen.ch[row][col]), count);
}

uint8_t memory_last_page() {
    return last_page;
}
