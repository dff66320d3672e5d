// The transcript engine.  It keeps the screen's characters and, for each
// row, whether it changed since it was last handed on; a row's line runs
// from its first written cell to its last character, frame cells left out.
#include "platform/bios/plain.h"
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include "platform/bios/bios.h"
#include "platform/bios/terminal.h"
#include "input.h"

enum { NOTE_MAX = 1024 };

struct TranscriptCell {
    uint8_t ch;
    bool written; // since the cell was last cleared
    bool frame;
};

struct TranscriptRow {
    bool dirty;        // changed since last handed on
    uint16_t key;      // a key taken on the row that left it as it was
    bool end_of_input; // ... none came
    // What was last handed on, so that a row written again as it stood
    // does not come twice.
    char last[TRANSCRIPT_ROW_LINE_MAX];
    size_t last_length;
    // The column of the write after which the text went on in the row
    // below (the teletype's wrap), or -1.
    int wrap_col;
    // What the program gave the log for the row's line (transcript_note).
    char note[NOTE_MAX];
    size_t note_length;
    // The text handed on instead of the row's (transcript_substitute).
    bool substituted;
    char substitute[TRANSCRIPT_ROW_LINE_MAX];
    size_t substitute_length;
};

static const TranscriptSink* sink;
static TranscriptCell cells[BIOS_ROWS][BIOS_COLUMNS];
static TranscriptRow rows[BIOS_ROWS];
static uint8_t cursor_row, cursor_col;
// The last write of a single cell, until the cursor is placed: a cursor
// placed at the start of the row below means the text wrapped there.
static bool wrap_watch;
static int watch_row, watch_col;
// The rows of a wrapped line handed on so far, waiting for its last row.
static char carry[TRANSCRIPT_LINE_MAX];
static size_t carry_length;
// The note of the line being handed on, and of the wrapped line in carry.
static char note_now[NOTE_MAX];
static size_t note_now_length;
static char carry_note[NOTE_MAX];
static size_t carry_note_length;

static void append_note(char* to, size_t* length, const char* text, size_t n) {
    if (n > NOTE_MAX - *length) n = NOTE_MAX - *length;
    memcpy(to + *length, text, n);
    *length += n;
}

static void blank_row(int r, int left, int right) {
    for (int c = left; c <= right; c++) cells[r][c] = {' ', false, false};
}

static void forget_row(TranscriptRow* row) {
    row->dirty = false;
    row->key = 0;
    row->end_of_input = false;
    row->last_length = 0;
    row->wrap_col = -1;
    row->note_length = 0;
    row->substituted = false;
}

void transcript_reset(const TranscriptSink* to) {
    sink = to;
    for (int r = 0; r < BIOS_ROWS; r++) {
        blank_row(r, 0, BIOS_COLUMNS - 1);
        forget_row(&rows[r]);
    }
    cursor_row = cursor_col = 0;
    wrap_watch = false;
    carry_length = 0;
    carry_note_length = 0;
}

void transcript_key_name(uint16_t key, char* out) {
    static const struct {
        uint16_t key;
        const char* name;
    } names[] = {
        {KEY_ENTER, "Enter"}, {KEY_ESC, "ESC"},       {KEY_BACKSPACE, "Backspace"},
        {KEY_TAB, "Tab"},     {KEY_CTRL_C, "Ctrl-C"}, {KEY_UP, "Up"},
        {KEY_DOWN, "Down"},   {KEY_LEFT, "Left"},     {KEY_RIGHT, "Right"},
        {KEY_HOME, "Home"},   {KEY_END, "End"},       {KEY_INS, "Ins"},
        {KEY_DEL, "Del"},     {KEY_PGUP, "PgUp"},     {KEY_PGDN, "PgDn"},
    };
    for (const auto& n : names)
        if (n.key == key) {
            strcpy(out, n.name);
            return;
        }
    uint8_t ch = uint8_t(key);
    if (ch == ' ') {
        strcpy(out, "Space");
    } else if (ch > ' ' && ch < 0x7F) {
        out[0] = char(ch);
        out[1] = 0;
    } else if (key >= KEY_F1 && key <= KEY_F10 && ch == 0) {
        out[0] = 'F';
        unsigned n = (key >> 8) - (KEY_F1 >> 8) + 1;
        if (n < 10) {
            out[1] = char('0' + n);
            out[2] = 0;
        } else {
            strcpy(out + 1, "10");
        }
    } else {
        static const char hex[] = "0123456789ABCDEF";
        memcpy(out, "key ", 4);
        for (int i = 0; i < 4; i++) out[4 + i] = hex[(key >> (12 - 4 * i)) & 15];
        out[8] = 0;
    }
}

static size_t append(char* out, size_t n, const char* text) {
    size_t length = strlen(text);
    memcpy(out + n, text, length);
    return n + length;
}

static bool ascii_text; // outside UTF-8: ASCII stand-ins

void plain_device_ascii() {
    ascii_text = true;
}

// The bytes of a code page 437 character in the transcript and the log.
static size_t text_glyph(uint8_t ch, char* out) {
    if (ascii_text) return cp437_ascii_glyph(ch, out);
    bool dec;
    return cp437_glyph(ch, true, out, &dec);
}

// The row's text up to column end (exclusive), as UTF-8 in out
// (TRANSCRIPT_ROW_LINE_MAX bytes); a line's end (trim) without the blanks
// behind it, a wrap's every cell up to it, even at the screen's edge.
static size_t row_text(int r, int end, bool trim, char* out) {
    int first = 0;
    while (first < end && (!cells[r][first].written || cells[r][first].frame)) first++;
    if (trim) {
        while (end > first) {
            const TranscriptCell& cell = cells[r][end - 1];
            if (cell.written && !cell.frame && cell.ch != ' ' && cell.ch != 0) break;
            end--;
        }
    }
    size_t n = 0;
    for (int c = first; c < end; c++) {
        if (cells[r][c].frame) continue;
        n += text_glyph(cells[r][c].ch, out + n);
    }
    return n;
}

static void send_line(const char* text, size_t n, const char* note, size_t note_length) {
    memcpy(note_now, note, note_length);
    note_now_length = note_length;
    if (sink && sink->line) sink->line(text, n);
    note_now_length = 0;
}

const char* transcript_line_note(size_t* length) {
    *length = note_now_length;
    return note_now;
}

void transcript_note(const char* text) {
    if (cursor_row >= BIOS_ROWS) return;
    TranscriptRow* row = &rows[cursor_row];
    // Code page 437 as UTF-8, as the line's own text; control bytes stay
    // as they are for the log to show.
    for (const char* p = text; *p; p++) {
        char glyph[4] = {*p};
        size_t n = 1;
        if (uint8_t(*p) >= 0x80) n = text_glyph(uint8_t(*p), glyph);
        append_note(row->note, &row->note_length, glyph, n);
    }
}

void transcript_substitute(const char* text) {
    if (!sink || cursor_row >= BIOS_ROWS) return;
    TranscriptRow* row = &rows[cursor_row];
    row->substituted = true;
    row->substitute_length = 0;
    for (const char* p = text; *p; p++) {
        if (row->substitute_length + 4 > sizeof row->substitute) break;
        row->substitute_length += text_glyph(uint8_t(*p), row->substitute + row->substitute_length);
    }
    row->dirty = true;
}

// Whether the row's text goes on in the row below: it wrapped after a
// cell of text (a frame's edge wraps too, but is no text).
static bool wraps(int r) {
    int c = rows[r].wrap_col;
    return c >= 0 && cells[r][c].written && !cells[r][c].frame;
}

static void hand_on(int r) {
    TranscriptRow* row = &rows[r];
    row->dirty = false;
    char text[TRANSCRIPT_ROW_LINE_MAX];
    if (wraps(r)) {
        // Up to the wrap, blanks and all; the line goes on below.
        size_t n = row_text(r, row->wrap_col + 1, false, text);
        if (carry_length + n > sizeof carry) {
            send_line(carry, carry_length, carry_note, carry_note_length);
            carry_length = carry_note_length = 0;
        }
        memcpy(carry + carry_length, text, n);
        carry_length += n;
        append_note(carry_note, &carry_note_length, row->note, row->note_length);
        row->note_length = 0;
        return;
    }
    size_t n = row_text(r, BIOS_COLUMNS, true, text);
    if (row->substituted && carry_length == 0) {
        row->substituted = false;
        row->last_length = 0;
        if (row->substitute_length > 0)
            send_line(row->substitute, row->substitute_length, row->note, row->note_length);
        row->note_length = 0;
        return;
    }
    if (row->key != 0) {
        char name[16];
        if (row->end_of_input)
            strcpy(name, "end of input");
        else
            transcript_key_name(row->key, name);
        n = append(text, n, n ? " <" : "<");
        n = append(text, n, name);
        n = append(text, n, ">");
    }
    if (carry_length > 0) {
        // The last row of a wrapped line.
        size_t room = sizeof carry - carry_length;
        if (n > room) n = room;
        memcpy(carry + carry_length, text, n);
        append_note(carry_note, &carry_note_length, row->note, row->note_length);
        send_line(carry, carry_length + n, carry_note, carry_note_length);
        carry_length = carry_note_length = 0;
        row->last_length = 0;
        row->note_length = 0;
        return;
    }
    if (n == 0) return;
    if (n == row->last_length && memcmp(text, row->last, n) == 0) return;
    memcpy(row->last, text, n);
    row->last_length = n;
    send_line(text, n, row->note, row->note_length);
    row->note_length = 0;
}

// Hands on every changed row from the top down to row last.
static void hand_on_rows(int last) {
    if (last >= BIOS_ROWS) last = BIOS_ROWS - 1;
    for (int r = 0; r <= last; r++)
        if (rows[r].dirty) hand_on(r);
}

void transcript_set_cursor(uint8_t row, uint8_t col) {
    if (wrap_watch && watch_row >= 0 && row == watch_row + 1 && col <= watch_col &&
        watch_row + 1 < BIOS_ROWS) {
        rows[watch_row].wrap_col = watch_col;
        // The row below follows it out, even when nothing is written there.
        rows[watch_row + 1].dirty = true;
    }
    wrap_watch = false;
    cursor_row = row;
    cursor_col = col;
}

void transcript_write(uint8_t ch, uint16_t count) {
    if (cursor_row >= BIOS_ROWS || cursor_col >= BIOS_COLUMNS) return;
    unsigned at = cursor_row * BIOS_COLUMNS + cursor_col;
    unsigned end = at + count < BIOS_ROWS * BIOS_COLUMNS ? at + count : BIOS_ROWS * BIOS_COLUMNS;
    wrap_watch = count == 1;
    watch_row = cursor_row;
    watch_col = cursor_col;
    for (; at < end; at++) {
        int r = int(at / BIOS_COLUMNS);
        cells[r][at % BIOS_COLUMNS] = {ch, true, false};
        rows[r].dirty = true;
        rows[r].key = 0;
        rows[r].wrap_col = -1;
        rows[r].substituted = false;
    }
}

void transcript_scroll(uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    if (bottom >= BIOS_ROWS) bottom = BIOS_ROWS - 1;
    if (right >= BIOS_COLUMNS) right = BIOS_COLUMNS - 1;
    if (top > bottom || left > right) return;
    unsigned height = bottom - top + 1u;
    if (lines == 0 || lines > height) lines = uint8_t(height);
    // A write into the last cell of the window's bottom row scrolls it
    // before the cursor goes to the start of that row: the row moved up.
    if (wrap_watch && lines == 1 && watch_row == bottom && watch_col == right && bottom > top)
        watch_row--;
    else
        wrap_watch = false;
    // What goes away is handed on first, with everything above it.
    hand_on_rows(top + lines - 1);
    for (unsigned r = top; r <= bottom; r++) {
        if (r + lines <= bottom) {
            for (unsigned c = left; c <= right; c++) cells[r][c] = cells[r + lines][c];
            rows[r] = rows[r + lines];
        } else {
            blank_row(int(r), left, right);
            forget_row(&rows[r]);
        }
    }
}

void transcript_frame(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    if (bottom >= BIOS_ROWS) bottom = BIOS_ROWS - 1;
    if (right >= BIOS_COLUMNS) right = BIOS_COLUMNS - 1;
    if (top > bottom || left > right) return;
    for (int c = left; c <= right; c++) {
        cells[top][c].frame = cells[top][c].written;
        cells[bottom][c].frame = cells[bottom][c].written;
    }
    for (int r = top; r <= bottom; r++) {
        cells[r][left].frame = cells[r][left].written;
        cells[r][right].frame = cells[r][right].written;
    }
}

void transcript_key_wait() {
    if (cursor_row >= BIOS_ROWS) {
        hand_on_rows(BIOS_ROWS - 1);
        return;
    }
    hand_on_rows(cursor_row - 1);
    if (!sink || !sink->prompt) return;
    char text[TRANSCRIPT_ROW_LINE_MAX];
    size_t n = row_text(cursor_row, cursor_col < BIOS_COLUMNS ? int(cursor_col) : int(BIOS_COLUMNS),
                        cursor_col >= BIOS_COLUMNS, text);
    if (n > 0) sink->prompt(text, n);
}

void transcript_key(uint16_t key, bool end_of_input) {
    if (cursor_row >= BIOS_ROWS) return;
    rows[cursor_row].key = key;
    rows[cursor_row].end_of_input = end_of_input;
    rows[cursor_row].dirty = true;
}

void transcript_flush() {
    hand_on_rows(BIOS_ROWS - 1);
    if (carry_length > 0) send_line(carry, carry_length, carry_note, carry_note_length);
    carry_length = carry_note_length = 0;
}

void transcript_hand_on_finished() {
    hand_on_rows(cursor_row < BIOS_ROWS ? cursor_row - 1 : BIOS_ROWS - 1);
}
