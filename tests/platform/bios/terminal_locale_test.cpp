// Whether the terminal device sends UTF-8, from the locale of the
// environment, also where that locale is not installed on the host.
#include <gtest/gtest.h>
#include "platform/bios/terminal.h"

TEST(TerminalLocale, AnInstalledLocaleGivesItsCharacterSet) {
    EXPECT_TRUE(terminal_locale_utf8("UTF-8", nullptr, nullptr, nullptr));
    // The environment is not looked at then: LC_ALL=C in a UTF-8 LANG.
    EXPECT_FALSE(terminal_locale_utf8("ANSI_X3.4-1968", "C", nullptr, "en_US.UTF-8"));
    EXPECT_FALSE(terminal_locale_utf8("ISO-8859-1", nullptr, nullptr, "de_DE.UTF-8"));
}

TEST(TerminalLocale, ALocaleNotInstalledIsJudgedByItsName) {
    struct Case {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        bool utf8;
    };
    static const Case cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", true},
        {nullptr, nullptr, "xx_YY.utf8", true},
        {nullptr, nullptr, "de_DE.Utf-8@euro", true},
        {nullptr, "fr_FR.UTF8", nullptr, true},
        {"sv_SE.utf-8", nullptr, nullptr, true},
        {nullptr, nullptr, "en_US.ISO-8859-1", false},
        {nullptr, nullptr, "en_US.UTF-16", false},
        {nullptr, nullptr, "utf", false},
        {nullptr, nullptr, nullptr, false},
        // The first one set decides; an empty one counts as not set.
        {"xx_YY.ISO-8859-15", nullptr, "en_US.UTF-8", false},
        {nullptr, "xx_YY", "en_US.UTF-8", false},
        {"", "", "en_US.UTF-8", true},
        {"", "xx_YY.UTF-8", "C", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(terminal_locale_utf8(nullptr, c.lc_all, c.lc_ctype, c.lang), c.utf8)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
            << (c.lang ? c.lang : "-");
}
