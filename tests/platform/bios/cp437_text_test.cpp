// A host text for the screen's code page 437 cells.
#include <gtest/gtest.h>
#include <string>
#include "platform/platform.h"

TEST(Cp437Text, HostLettersBecomeTheScreensBytes) {
    struct Case {
        const char* host;
        size_t size;
        std::string screen;
    } cases[] = {
        {"/srv/zol-c/ZOL", 64, "/srv/zol-c/ZOL"},
        {"D:/Sites/B\xc3\xbcro Nord", 64, "D:/Sites/B\x81ro Nord"}, // ü
        {"M\xc3\x9cLLER \xce\xa9", 64, "M\x9aLLER \xea"},           // Ü, Ω
        {"\xc5\x91 \xe2\x82\xac \xf0\x9f\x98\x80", 64, "? ? ?"},    // none in the code page
        {"a\xffz \xc3", 64, "a?z ?"},                               // no UTF-8, cut short
        {"\xe2\x94\x80x", 64, "\xc4x"},                             // a box line
        {"B\xc3\xbcro", 3, "B\x81"},                                // bounded by size
    };
    for (const Case& c : cases) {
        char out[64];
        platform_cp437_text(c.host, out, c.size);
        EXPECT_EQ(std::string(out), c.screen) << c.host;
    }
}
