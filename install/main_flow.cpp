// Placeholder of the installer's main flow: the common frame only.
#include "install/main_flow.h"
#include "console/console.h"

static const ScreenTexts install_texts = {
    "ZOL Install 4.90",
    PRODUCT_MAKER,
    {PRODUCT_BANNER[0], PRODUCT_BANNER[1], PRODUCT_BANNER[2]},
    "Version 4.90",
    "Installation Program",
    {"This program is used to install ZOL onto a hard drive or network drive.",
     "If ZOL has already been installed, it will update or convert files",
     "in the ZOL directory and any ZOL user directories."},
    {9, 10, 11},
    3,
    PRODUCT_NOTICE,
    3, 19, 5, 73,
};

int install_main() {
    video_init();
    set_screen_texts(&install_texts);
    show_info_screen();
    print_centred(18, "Press ESC to leave program at any time");
    pause_or_abort();
    reset_screen();
    return 0;
}
