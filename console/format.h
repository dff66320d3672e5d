// The formatting engine.  Arguments: 'c', 'd', 'u', 'x', 'o' and '*' read a
// 16-bit value passed as int (pass int, short or char); the long forms
// ('D', 'U', 'X', 'O', or 'l' before d, u, x, o) read an int32_t; 's' reads
// a const char*.  No floating point.  '#' before s marks text from a file
// or a name (an appointment, a user name, a directory of the user base):
// where the lines are written down (the plain transcript, the log), each
// of its control bytes (below 0x20, and 0x7F) shows as \xNN instead of
// acting; on the terminal's screen alone it acts as always.
//
// screen_printf, log_note_printf and buffer_printf (and report_error,
// console/errors.h) check their format against their arguments as they are
// compiled (DosFormat below): a format that is not a constant, a conversion
// the language lacks, an argument of the wrong kind or count fails the
// build.  The _unchecked forms and buffer_vprintf are for those wrappers
// and the engine's own tests.
#pragma once
#include <array>
#include <cstdarg>
#include <cstddef>
#include <type_traits>

void screen_printf_unchecked(const char* format, ...);
void log_note_printf_unchecked(const char* format, ...);
void buffer_printf_unchecked(char* buffer, const char* format, ...);

namespace format_check {

// What a conversion reads, and what an argument is.
enum Kind { NUMBER_16, NUMBER_32, TEXT, NONE };

// A number goes through the variable arguments as an int (16 bits read) or
// as an int32_t: an integer or an enumeration of at most 32 bits.  A wider
// one (long, size_t) would be read in part.
template <class T>
consteval Kind kind_of() {
    if constexpr (std::is_same_v<T, bool>)
        return NONE;
    else if constexpr ((std::is_integral_v<T> || std::is_enum_v<T>)&&sizeof(T) <= 4)
        return NUMBER_32;
    else if constexpr (std::is_pointer_v<T> &&
                       std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>)
        return TEXT;
    else
        return NONE;
}

// Not constant: called, they stop the compilation with their name.
void format_has_more_conversions_than_arguments();
void format_has_fewer_conversions_than_arguments();
void format_argument_is_not_a_number_of_at_most_32_bits();
void format_argument_is_not_text();
void format_conversion_is_not_in_the_language();
void format_file_text_mark_is_not_before_s();

template <size_t N>
consteval void check(const char* f, const std::array<Kind, N>& args) {
    size_t next = 0;
    auto take = [&](Kind want) {
        if (next == N) format_has_more_conversions_than_arguments();
        Kind got = args[next++];
        if (want == TEXT && got != TEXT) format_argument_is_not_text();
        if (want != TEXT && got != NUMBER_32) format_argument_is_not_a_number_of_at_most_32_bits();
    };
    for (; *f; f++) {
        if (*f != '%') continue;
        bool is_long = false, file_text = false;
        for (;;) {
            char c = *++f;
            if (c >= '0' && c <= '9') continue;
            if (c == '-' || c == '.') continue;
            if (c == '#') {
                file_text = true;
                continue;
            }
            if (c == 'l' || c == 'L') {
                is_long = true;
                continue;
            }
            if (c == '*') {
                take(NUMBER_16);
                continue;
            }
            if (file_text && c != 's' && c != 'S') format_file_text_mark_is_not_before_s();
            if (c == '%') break;
            if (c == 'c' || c == 'C') {
                take(NUMBER_16);
                break;
            }
            if (c == 's' || c == 'S') {
                take(TEXT);
                break;
            }
            if (c == 'd' || c == 'u' || c == 'x' || c == 'o') {
                take(is_long ? NUMBER_32 : NUMBER_16);
                break;
            }
            if (c == 'D' || c == 'U' || c == 'X' || c == 'O') {
                take(NUMBER_32);
                break;
            }
            format_conversion_is_not_in_the_language(); // and a '%' at the end
        }
    }
    if (next != N) format_has_fewer_conversions_than_arguments();
}

} // namespace format_check

// A format checked against the argument types Args where it is written.
template <class... Args>
class DosFormat {
  public:
    template <size_t N>
    consteval DosFormat(const char (&text)[N]) : text_(text) {
        format_check::check(text, std::array<format_check::Kind, sizeof...(Args)>{
                                      format_check::kind_of<Args>()...});
    }
    const char* text() const { return text_; }

  private:
    const char* text_;
};

// The format of a call, its types those of the arguments that follow it.
template <class... Args>
using DosFormatOf = DosFormat<std::type_identity_t<Args>...>;

template <class... Args>
void screen_printf(DosFormatOf<Args...> format, Args... args) {
    screen_printf_unchecked(format.text(), args...);
}

// Text that the log (only, with --log) shows behind the line drawn next or
// now: "Deleted message 20" there reads "Deleted message 20 (EM000020.ZOL)".
template <class... Args>
void log_note_printf(DosFormatOf<Args...> format, Args... args) {
    log_note_printf_unchecked(format.text(), args...);
}

// The text (code page 437) that the transcript and the log hand on for the
// line the cursor stands on, in place of what the screen shows there,
// which stays; "" leaves the line out of both.  A deletion's line reads
// "Deleting message 20" on the screen, and once the file is gone
// "Deleted message 20" in the transcript.
void transcript_line(const char* text);

template <class... Args>
void buffer_printf(char* buffer, DosFormatOf<Args...> format, Args... args) {
    buffer_printf_unchecked(buffer, format.text(), args...);
}

// buffer_printf into size bytes, cut short to fit (NUL included); %#s as
// screen_printf shows it (a line for the screen).  Unchecked: for the
// callers of checked formats.
void buffer_vprintf(char* buffer, size_t size, const char* format, va_list args);
// buffer_vprintf without the text argument numbered argument (counted from
// 0, '*' widths included): the words of an error line without the file's
// name (console/errors.h).  The blanks before it go with it, and where it
// ends the format the colon before them too; at the format's start, the
// blank after it.
void buffer_vprintf_leaving_out(char* buffer, size_t size, const char* format, int argument,
                                va_list args);
