// The formatting engine: a small printf with 16-bit and 32-bit integer
// conversions, upper-case hexadecimal, signed hexadecimal and octal, and no
// floating point.  Its characters go to the screen or into a buffer.
#include "console/format.h"
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include "console/screen.h"
#include "platform/platform.h"

// The state of the conversion being read, set up afresh at every '%'.
struct Conversion {
    int16_t width;
    bool width_given;
    int16_t precision;
    bool precision_seen;
    char fill;
    bool left;
    bool is_long;
    bool file_text; // '#' before s: text from a file or a name
};

typedef void (*Sink)(unsigned ch);

static Conversion conv;
static char* buffer_next;

static const char digit_table[] = "0123456789ABCDEF";

static void to_buffer(unsigned ch) {
    *buffer_next++ = char(ch);
}

static char* note_end; // the last byte a note may take
static void to_note(unsigned ch) {
    if (buffer_next < note_end) *buffer_next++ = char(ch);
}

static char* buffer_end; // where a bounded buffer's last byte (its NUL) goes
static void to_bounded_buffer(unsigned ch) {
    if (buffer_next < buffer_end) *buffer_next++ = char(ch);
}

static void send_fill(Sink out, int count) {
    for (; count > 0; count--) out(uint8_t(conv.fill));
}

static void send_field(Sink out, const char* text, int n) {
    if (conv.width_given && !conv.left) send_fill(out, conv.width - n);
    for (int i = 0; i < n; i++) out(uint8_t(text[i]));
    if (conv.width_given && conv.left) send_fill(out, conv.width - n);
}

static void send_number(Sink out, int32_t value, unsigned radix) {
    char text[40];
    char* p = text + sizeof text;
    // The magnitude as unsigned, so that the most negative value works too.
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    do {
        *--p = digit_table[magnitude % radix];
        magnitude /= radix;
    } while (magnitude > 0);
    if (value < 0) *--p = '-';
    send_field(out, p, int(text + sizeof text - p));
}

static void send_text(Sink out, const char* text) {
    size_t length = strlen(text);
    int n = conv.precision < 0 ? 0 : conv.precision;
    if (length < size_t(n)) n = int(length);
    send_field(out, text, n);
}

static void to_screen(unsigned ch) {
    put_char(ch);
}

// Where a file's text goes: the screen, or a line bound for it.
static Sink file_text_out;

// A byte of a file's text for the screen: where the device writes its
// lines down, a control byte as \xNN, so that no such text can move the
// cursor in a transcript or log; on the screen alone, as any other byte.
static void to_screen_file(unsigned ch) {
    if ((ch >= 0x20 && ch != 0x7F) || !screen_writes_text()) {
        file_text_out(ch);
        return;
    }
    file_text_out('\\');
    file_text_out('x');
    file_text_out(uint8_t(digit_table[ch >> 4] | 0x20));
    file_text_out(uint8_t(digit_table[ch & 15] | 0x20));
}

// The argument (counted from 0, '*' widths too) that format_to leaves
// out, and where its words began in the buffer; -1: none.
static int left_out = -1;
static char* words_start;

// The conversion of the argument left out: nothing, and the blanks before
// it with it (a name that ends the words also the colon before those:
// "directory:  NAME"); at the start of the words, the blank after it.
static const unsigned char* leave_out(const unsigned char* f) {
    while (buffer_next > words_start && buffer_next[-1] == ' ') buffer_next--;
    if (f[1] == 0)
        while (buffer_next > words_start && (buffer_next[-1] == ' ' || buffer_next[-1] == ':'))
            buffer_next--;
    if (buffer_next == words_start && f[1] == ' ') f++;
    return f;
}

static void format_to(Sink out, const char* format, va_list args) {
    const unsigned char* f = reinterpret_cast<const unsigned char*>(format);
    int argument = 0;
    for (; *f; f++) {
        if (*f != '%') {
            out(*f);
            continue;
        }
        conv = Conversion{0, false, 32767, false, ' ', false, false, false};
        for (;;) {
            unsigned c = *++f;
            if (c == 0) return;
            if (c >= '0' && c <= '9') {
                bool zero = c == '0';
                int16_t number = 0;
                for (; *f >= '0' && *f <= '9'; f++) number = int16_t(number * 10 + (*f - '0'));
                f--;
                if (conv.precision_seen) {
                    conv.precision = number;
                } else {
                    conv.width = number;
                    conv.width_given = true;
                    if (zero) conv.fill = '0';
                }
                continue;
            }
            switch (c) {
                case '*':
                    argument++;
                    if (conv.precision_seen) {
                        conv.precision = int16_t(va_arg(args, int));
                    } else {
                        conv.width = int16_t(va_arg(args, int));
                        conv.width_given = true;
                    }
                    continue;
                case '-': conv.left = true; continue;
                case '#': conv.file_text = true; continue;
                case '.': conv.precision_seen = true; continue;
                case 'l':
                case 'L': conv.is_long = true; continue;
                case '%': out('%'); break;
                case 'c':
                case 'C':
                    argument++;
                    out(uint8_t(va_arg(args, int)));
                    break;
                case 's':
                case 'S':
                    if (argument++ == left_out) {
                        (void)va_arg(args, const char*);
                        f = leave_out(f);
                    } else if (conv.file_text && (out == to_screen || out == to_bounded_buffer)) {
                        file_text_out = out;
                        send_text(to_screen_file, va_arg(args, const char*));
                    } else {
                        send_text(out, va_arg(args, const char*));
                    }
                    break;
                case 'e':
                case 'E':
                case 'f':
                case 'F':
                case 'g':
                case 'G': break;
                case 'd':
                case 'D':
                case 'u':
                case 'U':
                case 'x':
                case 'X':
                case 'o':
                case 'O': {
                    argument++;
                    unsigned lower = c | 0x20;
                    unsigned radix = lower == 'x' ? 16 : lower == 'o' ? 8 : 10;
                    int32_t value;
                    if (conv.is_long || c != lower)
                        value = va_arg(args, int32_t);
                    else if (lower == 'u')
                        value = uint16_t(va_arg(args, int));
                    else
                        value = int16_t(va_arg(args, int));
                    send_number(out, value, radix);
                    break;
                }
                default: continue; // not part of the language: skipped
            }
            break;
        }
    }
}

void screen_printf_unchecked(const char* format, ...) {
    va_list args;
    va_start(args, format);
    format_to(to_screen, format, args);
    va_end(args);
}

void log_note_printf_unchecked(const char* format, ...) {
    char note[256];
    char* saved = buffer_next;
    buffer_next = note;
    note_end = note + sizeof note - 1;
    va_list args;
    va_start(args, format);
    format_to(to_note, format, args);
    va_end(args);
    *buffer_next = 0;
    buffer_next = saved;
    platform_log_note(note);
}

void transcript_line(const char* text) {
    platform_transcript_line(text);
}

void buffer_printf_unchecked(char* buffer, const char* format, ...) {
    buffer_next = buffer;
    va_list args;
    va_start(args, format);
    format_to(to_buffer, format, args);
    va_end(args);
    *buffer_next = 0;
}

void buffer_vprintf(char* buffer, size_t size, const char* format, va_list args) {
    if (size == 0) return;
    buffer_next = buffer;
    buffer_end = buffer + size - 1;
    format_to(to_bounded_buffer, format, args);
    *buffer_next = 0;
}

void buffer_vprintf_leaving_out(char* buffer, size_t size, const char* format, int argument,
                                va_list args) {
    if (size == 0) return;
    left_out = argument;
    words_start = buffer;
    buffer_vprintf(buffer, size, format, args);
    left_out = -1;
}
