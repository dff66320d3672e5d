// The plain device and the transcript engine.  The engine keeps the
// screen's characters and, for each row, whether it changed since it was
// last handed on; a row's line runs from its first written cell to its
// last character, frame cells left out.
#include "platform/bios/plain.h"
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include "platform/bios/bios.h"
#include "platform/bios/terminal.h"
#include "input.h"

enum { ROWS = 25, COLS = 80 };
// A row's line: 80 glyphs of at most 3 bytes, and a key's name behind it.
// A line that wraps over rows is handed on whole, up to LONG_LINE_MAX bytes.
enum { LINE_MAX = COLS * 3 + 32, LONG_LINE_MAX = 16384, NOTE_MAX = 1024 };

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
    char last[LINE_MAX];
    size_t last_length;
    // The column of the write after which the text went on in the row
    // below (the teletype's wrap), or -1.
    int wrap_col;
    // What the program gave the log for the row's line (transcript_note).
    char note[NOTE_MAX];
    size_t note_length;
};

static const TranscriptSink* sink;
static TranscriptCell cells[ROWS][COLS];
static TranscriptRow rows[ROWS];
static uint8_t cursor_row, cursor_col;
// The last write of a single cell, until the cursor is placed: a cursor
// placed at the start of the row below means the text wrapped there.
static bool wrap_watch;
static int watch_row, watch_col;
// The rows of a wrapped line handed on so far, waiting for its last row.
static char carry[LONG_LINE_MAX];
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
}

void transcript_reset(const TranscriptSink* to) {
    sink = to;
    for (int r = 0; r < ROWS; r++) {
        blank_row(r, 0, COLS - 1);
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

// The row's text up to column end (exclusive; COLS for the whole line,
// then without the blanks behind it), as UTF-8 in out (LINE_MAX bytes).
static size_t row_text(int r, int end, char* out) {
    int first = 0;
    while (first < end && (!cells[r][first].written || cells[r][first].frame)) first++;
    if (end == COLS) {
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
    if (cursor_row >= ROWS) return;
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

// Whether the row's text goes on in the row below: it wrapped after a
// cell of text (a frame's edge wraps too, but is no text).
static bool wraps(int r) {
    int c = rows[r].wrap_col;
    return c >= 0 && cells[r][c].written && !cells[r][c].frame;
}

static void hand_on(int r) {
    TranscriptRow* row = &rows[r];
    row->dirty = false;
    char text[LINE_MAX];
    if (wraps(r)) {
        // Up to the wrap, blanks and all; the line goes on below.
        size_t n = row_text(r, row->wrap_col + 1, text);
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
    size_t n = row_text(r, COLS, text);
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
    if (last >= ROWS) last = ROWS - 1;
    for (int r = 0; r <= last; r++)
        if (rows[r].dirty) hand_on(r);
}

void transcript_set_cursor(uint8_t row, uint8_t col) {
    if (wrap_watch && watch_row >= 0 && row == watch_row + 1 && col <= watch_col &&
        watch_row + 1 < ROWS) {
        rows[watch_row].wrap_col = watch_col;
        // The row below follows it out, even when nothing is written there.
        rows[watch_row + 1].dirty = true;
    }
    wrap_watch = false;
    cursor_row = row;
    cursor_col = col;
}

void transcript_write(uint8_t ch, uint16_t count) {
    if (cursor_row >= ROWS || cursor_col >= COLS) return;
    unsigned at = cursor_row * COLS + cursor_col;
    unsigned end = at + count < ROWS * COLS ? at + count : ROWS * COLS;
    wrap_watch = count == 1;
    watch_row = cursor_row;
    watch_col = cursor_col;
    for (; at < end; at++) {
        int r = int(at / COLS);
        cells[r][at % COLS] = {ch, true, false};
        rows[r].dirty = true;
        rows[r].key = 0;
        rows[r].wrap_col = -1;
    }
}

void transcript_scroll(uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    if (bottom >= ROWS) bottom = ROWS - 1;
    if (right >= COLS) right = COLS - 1;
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
    if (bottom >= ROWS) bottom = ROWS - 1;
    if (right >= COLS) right = COLS - 1;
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
    if (cursor_row >= ROWS) {
        hand_on_rows(ROWS - 1);
        return;
    }
    hand_on_rows(cursor_row - 1);
    if (!sink || !sink->prompt) return;
    char text[LINE_MAX];
    size_t n = row_text(cursor_row, cursor_col < COLS ? int(cursor_col) : int(COLS), text);
    if (n > 0) sink->prompt(text, n);
}

void transcript_key(uint16_t key, bool end_of_input) {
    if (cursor_row >= ROWS) return;
    rows[cursor_row].key = key;
    rows[cursor_row].end_of_input = end_of_input;
    rows[cursor_row].dirty = true;
}

void transcript_flush() {
    hand_on_rows(ROWS - 1);
    if (carry_length > 0) send_line(carry, carry_length, carry_note, carry_note_length);
    carry_length = carry_note_length = 0;
}

void transcript_hand_on_finished() {
    hand_on_rows(cursor_row < ROWS ? cursor_row - 1 : ROWS - 1);
}

// --- the plain device ---------------------------------------------------

static void (*log_line)(const char* text, size_t length);
static bool input_ended;
static bool after_cr;           // the last byte was a CR: an LF right behind it is part of it
static char prompted[LINE_MAX]; // shown on standard output, its line not yet ended
static size_t prompted_length;

static bool quiet;

void plain_device_quiet() {
    quiet = true;
}

static void write_out(const char* data, size_t length) {
    if (quiet) return;
    while (length > 0) {
        ssize_t n = write(1, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // nobody reads the output any more; the work goes on
        data += n;
        length -= size_t(n);
    }
}

// A finished line to standard output (the rest of it, when its start was
// shown as a prompt) and to the log.
static void plain_line(const char* text, size_t length) {
    static char buffer[LONG_LINE_MAX + 2];
    size_t n = 0, from = 0;
    if (prompted_length > 0 && length >= prompted_length &&
        memcmp(text, prompted, prompted_length) == 0)
        from = prompted_length;
    else if (prompted_length > 0)
        buffer[n++] = '\n';
    prompted_length = 0;
    memcpy(buffer + n, text + from, length - from);
    n += length - from;
    buffer[n++] = '\n';
    write_out(buffer, n);
    if (log_line) log_line(text, length);
}

static void plain_prompt(const char* text, size_t length) {
    if (prompted_length > 0 && length >= prompted_length &&
        memcmp(text, prompted, prompted_length) == 0) {
        write_out(text + prompted_length, length - prompted_length);
    } else {
        if (prompted_length > 0) write_out("\n", 1);
        write_out(text, length);
    }
    memcpy(prompted, text, length);
    prompted_length = length;
}

static const TranscriptSink plain_sink = {plain_line, plain_prompt};

static void plain_get_video_mode(uint8_t* mode, uint8_t* page) {
    *mode = 3;
    *page = 0;
}

static void plain_set_video_mode(uint8_t) {
    transcript_scroll(0, 0, 0, ROWS - 1, COLS - 1);
    transcript_set_cursor(0, 0);
}

static void plain_set_cursor(uint8_t, uint8_t row, uint8_t col) {
    transcript_set_cursor(row, col);
}

static void plain_write_char_attr(uint8_t, uint8_t ch, uint8_t, uint16_t count) {
    transcript_write(ch, count);
}

static void plain_scroll_up(uint8_t lines, uint8_t, uint8_t top, uint8_t left, uint8_t bottom,
                            uint8_t right) {
    transcript_scroll(lines, top, left, bottom, right);
}

static void plain_bell() {}

// One byte a key: a printable byte its character, LF, CR or CR LF one
// Enter, ESC the ESC key, other bytes as the terminal maps them.  At the
// end of the input every wait gets ESC.
static uint16_t next_key(bool* end_of_input) {
    *end_of_input = false;
    for (;;) {
        if (input_ended) {
            *end_of_input = true;
            return KEY_ESC;
        }
        uint8_t b;
        ssize_t n = read(0, &b, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A non-blocking input (shared with another process): wait for
            // it instead of spinning.
            if (!input_wait_ready()) input_ended = true;
            continue;
        }
        if (n <= 0) {
            input_ended = true;
            continue;
        }
        bool cr_before = after_cr;
        after_cr = b == '\r';
        if (b == '\n' && cr_before) continue;
        if (b == '\n' || b == '\r') return KEY_ENTER;
        if (b == 0x1B) return KEY_ESC;
        size_t used;
        uint16_t key = 0;
        if (terminal_decode_key(&b, 1, false, false, &used, &key) == TERM_KEY) return key;
    }
}

static uint16_t plain_read_key() {
    transcript_key_wait();
    bool end_of_input;
    uint16_t key = next_key(&end_of_input);
    transcript_key(key, end_of_input);
    return key;
}

void plain_device_restore() {
    input_modes_restore();
}

static void plain_finish() {
    transcript_flush();
    if (prompted_length > 0) write_out("\n", 1);
    prompted_length = 0;
    plain_device_restore();
}

static void plain_frame(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    transcript_frame(top, left, bottom, right);
}

static constinit const BiosDevice plain_device = {
    .get_video_mode = plain_get_video_mode,
    .set_video_mode = plain_set_video_mode,
    .set_cursor = plain_set_cursor,
    .write_char_attr = plain_write_char_attr,
    .scroll_up = plain_scroll_up,
    .bell = plain_bell,
    .read_key = plain_read_key,
    .finish = plain_finish,
    .frame_drawn = plain_frame,
    .writes_text = true,
};

void plain_device_install(void (*log)(const char* text, size_t length)) {
    log_line = log;
    input_ended = after_cr = false;
    prompted_length = 0;
    transcript_reset(&plain_sink);
    input_modes_raw();
    bios_set_device(&plain_device);
}

void plain_device_install_lines(void (*log)(const char* text, size_t length)) {
    plain_device_install(nullptr);
    plain_device_restore();
    log_line = log;
    input_ended = true;
}

void plain_device_line(const char* text, size_t length) {
    transcript_flush();
    plain_line(text, length);
}

// --- the transcript beside another device -------------------------------

static const BiosDevice* shown_device;
static TranscriptSink tee_sink;

static void tee_get_video_mode(uint8_t* mode, uint8_t* page) {
    shown_device->get_video_mode(mode, page);
}

static void tee_set_video_mode(uint8_t mode) {
    shown_device->set_video_mode(mode);
    plain_set_video_mode(mode);
}

static void tee_set_cursor(uint8_t page, uint8_t row, uint8_t col) {
    shown_device->set_cursor(page, row, col);
    transcript_set_cursor(row, col);
}

static void tee_write_char_attr(uint8_t page, uint8_t ch, uint8_t attr, uint16_t count) {
    shown_device->write_char_attr(page, ch, attr, count);
    transcript_write(ch, count);
}

static void tee_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                          uint8_t right) {
    transcript_scroll(lines, top, left, bottom, right);
    shown_device->scroll_up(lines, attr, top, left, bottom, right);
}

static void tee_bell() {
    shown_device->bell();
}

static uint16_t tee_read_key() {
    transcript_key_wait();
    uint16_t key = shown_device->read_key();
    transcript_key(key, false);
    return key;
}

static void tee_finish() {
    transcript_flush();
    if (shown_device->finish) shown_device->finish();
}

static void tee_frame(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    if (shown_device->frame_drawn) shown_device->frame_drawn(top, left, bottom, right);
    transcript_frame(top, left, bottom, right);
}

static constinit const BiosDevice tee_device = {
    .get_video_mode = tee_get_video_mode,
    .set_video_mode = tee_set_video_mode,
    .set_cursor = tee_set_cursor,
    .write_char_attr = tee_write_char_attr,
    .scroll_up = tee_scroll_up,
    .bell = tee_bell,
    .read_key = tee_read_key,
    .finish = tee_finish,
    .frame_drawn = tee_frame,
    .writes_text = true,
};

void transcript_tee_install(void (*log)(const char* text, size_t length)) {
    shown_device = bios_device();
    tee_sink = {log, nullptr};
    transcript_reset(&tee_sink);
    bios_set_device(&tee_device);
}
