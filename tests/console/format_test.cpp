/*
 * Compares the console's own printf with fixed texts, first in a buffer and then on the memory
 * screen. The helper bp() formats one case and returns the result, so the large table already
 * holds actual and wanted text when its loop compares them. The rules differ from standard C:
 * plain number conversions use 16 bits, x and o are signed, and the fill goes outside the sign.
 * The screen tests share one memory device, which their fixture installs and clears before each of
 * them.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "console/format.h"
#include "console/screen.h"
#include "platform/bios/testing/memory_device.h"

// Formats one case and returns it as a string. The buffer is filled with Z first, so a missing NUL
// shows up as extra letters in the result. The output and its NUL must fit in 256 bytes.
template <typename... Args>
static std::string bp(const char* format, Args... args) {
    char buffer[256];
    memset(buffer, 'Z', sizeof buffer);
    buffer_printf_unchecked(buffer, format, args...);
    return buffer;
}

// The result is formatted while the table is being built, before the comparing loop starts; the
// format is kept just to name the case in a failure message.
struct FormatCase {
    const char* format;
    std::string got;
    std::string want;
};

// Plain conversions keep the low 16 bits: 70000 - 65536 gives 4464, and 40000 read as signed gives
// 40000 - 65536 = -25536. The fill is added around the finished text, so -42 in width 5 becomes
// 00-42, and 42 set to the left with zero fill becomes 42000.
TEST(BufferPrintf, Conversions) {
    const char* abc = "abc";
    // Characters that mean nothing after a '%' are skipped until a conversion letter comes. In "%i
    // items" the scan passes over i, blank, i and t, then stops at e, a floating-point letter that
    // prints nothing, which leaves "ms". In "%f %d" the f takes no argument, so d prints the 7.
    const std::vector<FormatCase> cases = {
        // 16-bit arguments: signed d, x and o; unsigned u; only the low 16 bits count
        {"%d", bp("%d", -1), "-1"},
        {"%u", bp("%u", -1), "65535"},
        {"%x", bp("%x", 0xFFFF), "-1"},
        {"%o", bp("%o", 0xFFFF), "-1"},
        {"%x", bp("%x", 255), "FF"},
        {"%x", bp("%x", 0x7FFF), "7FFF"},
        {"%o", bp("%o", 8), "10"},
        {"%d", bp("%d", 0), "0"},
        {"%d", bp("%d", 70000), "4464"},
        {"%u", bp("%u", 40000), "40000"},
        {"%d", bp("%d", 40000), "-25536"},
        // 32-bit: upper-case letter or 'l'/'L', signed in all four
        {"%X", bp("%X", int32_t(255)), "FF"},
        {"%lx", bp("%lx", int32_t(0x12345678)), "12345678"},
        {"%Lx", bp("%Lx", int32_t(0xABCDEF)), "ABCDEF"},
        {"%U", bp("%U", int32_t(-1)), "-1"},
        {"%lu", bp("%lu", int32_t(-1)), "-1"},
        {"%D", bp("%D", int32_t(123456789)), "123456789"},
        {"%ld", bp("%ld", int32_t(70000)), "70000"},
        {"%O", bp("%O", int32_t(-8)), "-10"},
        {"%D", bp("%D", INT32_MIN), "-2147483648"},
        {"%lX", bp("%lX", INT32_MIN), "-80000000"},
        // width and fill lie outside the whole converted text
        {"%04d", bp("%04d", 7), "0007"},
        {"%2d", bp("%2d", 5), " 5"},
        {"%02d", bp("%02d", 5), "05"},
        {"%05d", bp("%05d", -42), "00-42"},
        {"%-05d", bp("%-05d", 42), "42000"},
        {"%-4d|", bp("%-4d|", 42), "42  |"},
        {"%1d", bp("%1d", 12345), "12345"},
        {"%*d", bp("%*d", -5, 42), "42"},
        {"%*d", bp("%*d", 4, 42), "  42"},
        {"%3.1d", bp("%3.1d", 5), "  5"},
        {"%010d", bp("%010d", 1), "0000000001"},
        // texts
        {"%5s", bp("%5s", abc), "  abc"},
        {"%-5s", bp("%-5s", abc), "abc  "},
        {"%.2s", bp("%.2s", abc), "ab"},
        {"%05s", bp("%05s", abc), "00abc"},
        {"%.0s", bp("%.0s", abc), ""},
        {"%5.1s", bp("%5.1s", abc), "    a"},
        {"%-*s", bp("%-*s", 10, "C:\\ZOL"), "C:\\ZOL    "},
        {"%.*s", bp("%.*s", 3, "abcdef"), "abc"},
        {"%-12s  ", bp("%-12s  ", "ZOL.COM"), "ZOL.COM       "},
        {"%s", bp("%s", "100%"), "100%"},
        {"%S", bp("%S", abc), "abc"},
        // characters: low byte, no width
        {"%c", bp("%c", 65), "A"},
        {"%5c", bp("%5c", 65), "A"},
        {"%-5c|", bp("%-5c|", 65), "A|"},
        {"%c", bp("%c", 0x141), "A"},
        {"%C", bp("%C", 'z'), "z"},
        // '%' itself, unknown characters, floating point, the end of the format
        {"%%", bp("%%"), "%"},
        {"%5%", bp("%5%"), "%"},
        {"%-05%x", bp("%-05%x"), "%x"},
        {"%f %d", bp("%f %d", 7, 8), " 7"},
        {"%E%G%d", bp("%E%G%d", 9), "9"},
        {"%i items", bp("%i items"), "ms"},
        {"%+d", bp("%+d", 5), "5"},
        {"%#x", bp("%#x", 255), "FF"},
        {"%hd", bp("%hd", 3), "3"},
        {"%\xE9"
         "d",
         bp("%\xE9"
            "d",
            3),
         "3"},
        {"abc%", bp("abc%"), "abc"},
        {"abc%5", bp("abc%5"), "abc"},
        {"", bp(""), ""},
        // texts of the programs
        {"AP%04d.ZOL", bp("AP%04d.ZOL", 1991), "AP1991.ZOL"},
        {"ZOL version %d.%02d found\n", bp("ZOL version %d.%02d found\n", 4, 9),
         "ZOL version 4.09 found\n"},
        {"Deleting message %ld\n", bp("Deleting message %ld\n", int32_t(123456)),
         "Deleting message 123456\n"},
        {"EM%06lu.ZOL", bp("EM%06lu.ZOL", int32_t(42)), "EM000042.ZOL"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(c.got, c.want) << "format \"" << c.format << "\"";
}

// The Z filler shows how far a call writes. After "12ab" and its NUL, the sixth byte must still be
// Z, as callers may pass buffers with no room to spare.
TEST(BufferPrintf, StoresExactlyTheOutputAndOneNul) {
    char buffer[8];
    memset(buffer, 'Z', sizeof buffer);
    buffer_printf(buffer, "");
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'Z');
    buffer_printf(buffer, "%d%s", 12, "ab");
    EXPECT_EQ(std::string(buffer, 6), std::string("12ab\0Z", 6));
}

// In the first call '*' takes 3 and d takes 7, then '.*' takes 2 and s takes "xyz". The f takes
// nothing, so 'q' is left for c.
TEST(BufferPrintf, ArgumentsAreTakenInOrder) {
    // '*' takes one argument, 'f' none; each conversion gets its own.
    EXPECT_EQ(bp("%*d|%.*s|%f%c", 3, 7, 2, "xyz", 'q'), "  7|xy|q");
    // Nothing carries over from one call to the next.
    EXPECT_EQ(bp("%-08d", 1), "10000000");
    // The call before set left alignment and zero fill; neither may affect this one.
    EXPECT_EQ(bp("%d", 1), "1");
}

class ScreenPrintf : public ::testing::Test {
  protected:
    // The device goes in first because the console calls after it act on it, and the attribute is
    // set before the window is blanked with it.
    void SetUp() override {
        memory_device_install();
        set_attr(7);
        set_window(0, 25, 0, 80);
        clear_window();
    }
};

TEST_F(ScreenPrintf, ControlCharactersActOnTheWindow) {
    set_window(2, 3, 10, 20);
    set_attr(0x1E);
    // The line feed also returns to column 0, so "cd" starts at the left of the second row. After
    // the carriage return X replaces c, the bell moves nothing, and the backspace lets Y replace
    // X. The cursor ends in window column 1, which is screen column 11.
    screen_printf("ab\ncd\rX\a\bY");
    EXPECT_EQ(memory_text(2, 10, 3), "ab ");
    EXPECT_EQ(memory_text(3, 10, 3), "Yd ");
    EXPECT_EQ(memory_screen().attr[3][11], 0x1E);
    EXPECT_EQ(memory_screen().bells, 1);
    EXPECT_EQ(memory_screen().cursor_row, 3);
    EXPECT_EQ(memory_screen().cursor_col, 11);
}

TEST_F(ScreenPrintf, LongOutputWrapsAndScrollsInTheWindow) {
    set_window(2, 3, 10, 20);
    screen_printf("%s", "0123456789ABCDEFGHIJklmnopqrstuvwxyz0123456789abcdefghijKLM");
    // 59 characters: three rows of 20 less one, so nothing scrolls yet.
    EXPECT_EQ(memory_text(2, 10, 20), "0123456789ABCDEFGHIJ");
    EXPECT_EQ(memory_text(4, 10, 20), "456789abcdefghijKLM ");
    EXPECT_EQ(memory_screen().cursor_col, 10 + 19);
    // The cursor is on the window's last row, so the line feed moves the rows up by one and the 5
    // starts a blank row.
    screen_printf("\n%d", 5);
    EXPECT_EQ(memory_text(2, 10, 20), "klmnopqrstuvwxyz0123");
    EXPECT_EQ(memory_text(3, 10, 20), "456789abcdefghijKLM ");
    EXPECT_EQ(memory_text(4, 10, 20), "5                   ");
    // Columns 9 and 30 lie just outside the window's columns 10 to 29, and neither wrapping nor
    // scrolling may touch them.
    EXPECT_EQ(memory_text(2, 9, 1), " ");
    EXPECT_EQ(memory_text(2, 30, 1), " ");
}
