// Screen and keyboard primitives over the BIOS device: one current window
// with teletype output, keyboard reads and the one-line field editor.
#include "console/screen.h"
#include <cstring>
#include "platform/bios/bios.h"

// Cursor 0,0, normal attribute, page 0, the full screen.
static WindowState console = {0, 0, ATTR_NORMAL, 0, 0, 0, BIOS_COLUMNS, BIOS_ROWS};

// Video modes: 80x25 grey, 80x25 colour, 80x25 monochrome.
enum : uint8_t { VIDEO_BW80 = 2, VIDEO_CO80 = 3, VIDEO_MONO80 = 7 };

// Turns the window's cursor into screen coordinates and moves the device's cursor there. Code that
// changes cursor_row or cursor_col calls this afterwards, or the visible cursor would lag behind
// the state.
static void place_cursor() {
    bios_device()->set_cursor(console.page, uint8_t(console.top_row + console.cursor_row),
                              uint8_t(console.left_col + console.cursor_col));
}

// The corners passed to the BIOS are inclusive, hence the - 1: a window at row 1 with height 23
// ends at row 23. A count of 0 blanks the whole window, which clear_window relies on.
static void scroll_window(uint8_t lines) {
    bios_device()->scroll_up(lines, console.attr, console.top_row, console.left_col,
                             uint8_t(console.top_row + console.height - 1),
                             uint8_t(console.left_col + console.width - 1));
}

// An 80-column text mode that is already set stays, together with its active page; any other mode
// is replaced by colour text on page 0.
void video_init() {
    uint8_t mode, page;
    bios_device()->get_video_mode(&mode, &page);
    if (mode != VIDEO_BW80 && mode != VIDEO_CO80 && mode != VIDEO_MONO80) {
        bios_device()->set_video_mode(VIDEO_CO80);
        page = 0;
    }
    console.page = page;
}

void set_attr(unsigned attr) {
    console.attr = uint8_t(attr);
}

// Nothing is checked or cleared here: the caller keeps the window inside the screen, and the old
// characters stay until clear_window. Attribute and page carry over.
void set_window(unsigned top_row, unsigned height, unsigned left_col, unsigned width) {
    console.top_row = uint8_t(top_row);
    console.height = uint8_t(height);
    console.left_col = uint8_t(left_col);
    console.width = uint8_t(width);
    console.cursor_row = 0;
    console.cursor_col = 0;
    place_cursor();
}

unsigned window_width() {
    return console.width;
}

unsigned window_height() {
    return console.height;
}

void save_window(WindowState* state) {
    *state = console;
}

// Brings back attribute and page along with the window and cursor, but not the characters that
// were overwritten meanwhile.
void restore_window(const WindowState* state) {
    console = *state;
    place_cursor();
}

void goto_rc(unsigned row, unsigned col) {
    row &= 0xFF;
    col &= 0xFF;
    // The limit is the screen, not the window. A position beyond it is ignored and the cursor
    // stays put.
    if (row >= BIOS_ROWS || col >= BIOS_COLUMNS) return;
    console.cursor_row = uint8_t(row);
    console.cursor_col = uint8_t(col);
    place_cursor();
}

void home_cursor() {
    console.cursor_row = 0;
    console.cursor_col = 0;
    place_cursor();
}

void clear_window() {
    scroll_window(0);
    home_cursor();
}

// Wrapping is immediate: in an 80-column window a character at column 79 moves the cursor to
// column 0 of the next row. Writing the bottom-right cell therefore scrolls the window.
void put_char(unsigned ch) {
    ch &= 0xFF;
    switch (ch) {
        case CHAR_BELL: bios_device()->bell(); return;
        case CHAR_BACKSPACE:
            // A backspace never climbs to the previous row, so the field editor needs its field to
            // lie within one row.
            if (console.cursor_col == 0) return;
            console.cursor_col--;
            break;
        case CHAR_LINE_FEED:
            console.cursor_row++;
            console.cursor_col = 0;
            break;
        case CHAR_RETURN: console.cursor_col = 0; break;
        default:
            bios_device()->write_char_attr(console.page, uint8_t(ch), console.attr, 1);
            console.cursor_col++;
            break;
    }
    if (console.cursor_col >= console.width) {
        console.cursor_col = 0;
        console.cursor_row++;
    }
    // Past the last row the cursor steps back onto it and the window's content moves up by one
    // line instead.
    if (console.cursor_row >= console.height) {
        console.cursor_row--;
        scroll_window(1);
    }
    place_cursor();
}

bool screen_writes_text() {
    return bios_device()->writes_text;
}

void put_char_n(unsigned ch, unsigned count) {
    ch &= 0xFF;
    count &= 0xFFFF;
    if (count == 0) return;
    if (ch < 32) {
        while (count--) put_char(ch);
        return;
    }
    // A printable run goes out in one device call, without wrapping or scrolling, so the caller
    // keeps it within the row. After 78 characters from column 1 the cursor stands at column 79.
    bios_device()->write_char_attr(console.page, uint8_t(ch), console.attr, uint16_t(count));
    console.cursor_col = uint8_t(console.cursor_col + count);
    place_cursor();
}

// Leaves the cursor alone, which lets draw_frame fill the bottom-right cell without the scroll
// that put_char would cause.
void put_char_here(unsigned ch) {
    bios_device()->write_char_attr(console.page, uint8_t(ch), console.attr, 1);
}

void note_frame() {
    const BiosDevice* device = bios_device();
    if (!device->frame_drawn) return;
    device->frame_drawn(console.top_row, console.left_col,
                        uint8_t(console.top_row + console.height - 1),
                        uint8_t(console.left_col + console.width - 1));
}

void new_line() {
    put_char(CHAR_LINE_FEED);
}

uint16_t read_key() {
    return bios_device()->read_key();
}

unsigned get_char() {
    for (;;) {
        // Keys without a character, such as the arrows, have a low byte of 0 and are skipped.
        unsigned ch = read_key() & 0xFF;
        if (ch != 0) return ch;
    }
}

// The field editor's state for one call: the buffer, the field width, the
// position p in the field, the text length L and the insert flag.
struct Field {
    // Edited in place and kept NUL-terminated; a full field needs width + 1 bytes.
    char* text;
    unsigned width;
    unsigned p;
    unsigned len;
    bool insert;
};

static void field_write(const Field* f, unsigned from, unsigned count) {
    for (unsigned i = 0; i < count; i++) put_char(uint8_t(f->text[from + i]));
}

// The position and the screen cursor move as a pair; the backspace erases nothing.
static void field_left(Field* f) {
    if (f->p == 0) return;
    f->p--;
    put_char(CHAR_BACKSPACE);
}

static void field_right(Field* f) {
    if (f->p >= f->len) return;
    // Writing the character again is what moves the screen cursor right.
    put_char(uint8_t(f->text[f->p]));
    f->p++;
}

// Overwrites only when inserting is off and the position is inside the text; at the end of the
// text it appends in either mode. A full field drops the character.
static void field_enter(Field* f, char x) {
    if (!f->insert && f->p < f->len) {
        f->text[f->p] = x;
        put_char(uint8_t(x));
        f->p++;
        return;
    }
    if (f->len >= f->width) return;
    // The extra byte carries the NUL along. Inserting X at position 1 of "ABC" moves "BC" and the
    // NUL, writes "XBC", then backs up 2 cells to stand after the X.
    memmove(f->text + f->p + 1, f->text + f->p, f->len - f->p + 1);
    f->text[f->p] = x;
    field_write(f, f->p, f->len + 1 - f->p);
    put_char_n(CHAR_BACKSPACE, f->len - f->p);
    f->p++;
    f->len++;
}

static void field_delete(Field* f) {
    if (f->p >= f->len) return;
    // Deleting at position 1 of "ABCD" moves "CD" and the NUL left, rewrites "CD", blanks the old
    // last cell and backs up 3 cells.
    memmove(f->text + f->p, f->text + f->p + 1, f->len - f->p);
    field_write(f, f->p, f->len - f->p - 1);
    put_char(' ');
    put_char_n(CHAR_BACKSPACE, f->len - f->p);
    f->len--;
}

// The mode bit that admits a typed character of 32 or more.
static unsigned char_class(unsigned ch) {
    if (ch == ' ') return EDIT_BLANK;
    if (ch >= '0' && ch <= '9') return EDIT_DIGITS;
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) return EDIT_LETTERS;
    return EDIT_OTHER;
}

// Returns the key that ended the edit: Return, ESC or Ctrl-C. The buffer holds the edits in all
// three cases, so a caller that wants to cancel must act on the key.
unsigned edit_field(char* buffer, unsigned width, unsigned mode) {
    Field f = {buffer, width & 0xFF, 0, 0, (mode & EDIT_INSERT) != 0};
    unsigned shown = unsigned(strlen(buffer));
    if (shown > f.width) shown = f.width;
    field_write(&f, 0, shown);
    put_char_n(' ', f.width - shown);
    put_char_n(CHAR_BACKSPACE, f.width);
    f.len = unsigned(strlen(buffer));

    for (;;) {
        // Keeps the cursor on the field's last cell once the text fills it, rather than one cell
        // beyond.
        if (f.p == f.width) field_left(&f);
        uint16_t key = read_key();
        unsigned ch = key & 0xFF;
        if (ch == 0) {
            switch (key >> 8) {
                case KEY_LEFT >> 8: field_left(&f); break;
                case KEY_RIGHT >> 8: field_right(&f); break;
                case KEY_HOME >> 8:
                    while (f.p > 0) field_left(&f);
                    break;
                case KEY_END >> 8:
                    while (f.p < f.len) field_right(&f);
                    break;
                case KEY_INS >> 8: f.insert = !f.insert; break;
                case KEY_DEL >> 8: field_delete(&f); break;
                default: break;
            }
        } else if (ch == CHAR_CTRL_C || ch == CHAR_RETURN || ch == CHAR_ESC) {
            while (f.p > 0) field_left(&f);
            // The cursor is back at the field's start, so prompt_field can print the accepted text
            // over it.
            return ch;
        } else if (ch == CHAR_BACKSPACE || ch == CHAR_RUBOUT) {
            if (f.p > 0) {
                field_left(&f);
                field_delete(&f);
            }
        } else if (ch == CHAR_TAB) {
            // Fills up to the next multiple of ten: 7 blanks from position 3, 10 from position 10.
            for (unsigned n = 10 - f.p % 10; n > 0; n--) field_enter(&f, ' ');
        } else if (ch >= 32) {
            // Folding comes before the class test, so the test sees the character that will be
            // stored.
            if ((mode & EDIT_UPPER) && ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
            if (mode & char_class(ch)) field_enter(&f, char(ch));
        }
    }
}
