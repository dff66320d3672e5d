// Host text for messages outside the screen, and the one writer of lines
// on standard error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include "platform/host/host.h"
#include "platform/host/hostio.h"

static void (*stderr_output)(const char* text, size_t length);

void host_stderr_output(void (*output)(const char* text, size_t length)) {
    stderr_output = output;
}

void host_write_stderr(const char* text) {
    if (stderr_output)
        stderr_output(text, std::strlen(text));
    else
        host_write_stderr_bytes(text, std::strlen(text));
}

// Through the plain host table: a fault set for a test's file writes does
// not swallow the messages.
void host_write_stderr_bytes(const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = host->write(2, text, length);
        if (n <= 0) return;
        text += n;
        length -= size_t(n);
    }
}

// The length of the valid UTF-8 character of a printable code point (not
// C1) at text[i], or 0.
static size_t printable_utf8(const std::string& text, size_t i) {
    unsigned char c = (unsigned char)text[i];
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || c > 0xF4 || i + length > text.size()) return 0;
    unsigned code = c & (0x7F >> length);
    for (size_t k = 1; k < length; k++) {
        unsigned char next = (unsigned char)text[i + k];
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    static const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code < 0xA0) return 0; // C1 controls
    return length;
}

std::string host_shown(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = (unsigned char)text[i];
        if (c >= 32 && c < 127) {
            out += char(c);
            i++;
            continue;
        }
        size_t length = c >= 0x80 ? printable_utf8(text, i) : 0;
        if (length > 0) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02x", c);
        out += code;
        i++;
    }
    return out;
}

void host_show_text(const char* text, char* out, size_t size) {
    if (size == 0) return;
    std::string shown = host_shown(text);
    size_t n = shown.size() < size - 1 ? shown.size() : size - 1;
    // Never half a character.
    while (n > 0 && n < shown.size() && (shown[n] & 0xC0) == 0x80) n--;
    std::memcpy(out, shown.data(), n);
    out[n] = 0;
}

void host_stderr_line(const char* const* parts, unsigned count) {
    std::string line;
    for (unsigned i = 0; i < count; i++) {
        if (!parts[i]) continue;
        if (!line.empty()) line += ": ";
        line += host_shown(parts[i]);
    }
    line += '\n';
    host_write_stderr(line.c_str());
}

const char* host_errno_text(int err) {
    const char* text = std::strerror(err);
    if (std::strncmp(text, "Unknown error", 13) != 0) return text;
    // Windows' C library has words for its own codes alone; those the
    // Win32 port adds get the words of the other build, the sharing
    // violation its own.
    switch (err) {
        case ETXTBSY: return "used by another process";
        case ENOTSUP: return "Operation not supported";
        case ELOOP: return "Too many levels of symbolic links";
        case EOVERFLOW: return "Value too large for defined data type";
    }
    return text;
}
