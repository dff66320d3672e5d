// The installer's title bar as the tests of its screens set it: the title
// and work window of zol-install, a short maker, no information screen.
#pragma once
#include "console/screens.h"

inline const ScreenTexts test_install_texts = {
    .title = "ZOL Install 4.90",
    .maker = "Maker",
    .banner = {"", "", ""},
    .version_line = "",
    .program_line = "",
    .description = {},
    .description_row = {},
    .description_count = 0,
    .notice = "",
    .work_top = 3,
    .work_height = 19,
    .work_left = 5,
    .work_width = 73,
};
