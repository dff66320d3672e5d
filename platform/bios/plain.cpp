// The plain device: keys from standard input, the transcript's lines on
// standard output.
#include "platform/bios/plain.h"
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include "platform/bios/bios.h"
#include "platform/bios/terminal.h"
#include "input.h"

static void (*log_line)(const char* text, size_t length);
static bool input_ended;
static bool after_cr; // the last byte was a CR: an LF right behind it is part of it
static char prompted[TRANSCRIPT_ROW_LINE_MAX]; // shown on standard output, its line not yet ended
static size_t prompted_length;

static bool quiet;

void plain_device_quiet() {
    quiet = true;
}

static void (*output)(const char* data, size_t length);

void plain_device_output(void (*out)(const char* data, size_t length)) {
    output = out;
}

static void write_out(const char* data, size_t length) {
    if (quiet) return;
    if (output) return output(data, length);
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
    char buffer[TRANSCRIPT_LINE_MAX + 2];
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
    transcript_scroll(0, 0, 0, BIOS_ROWS - 1, BIOS_COLUMNS - 1);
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
