// posttidy: deletes every e-mail message file of the current directory that
// no mailbox file refers to.
#include "console/console.h"
#include "platform/platform.h"
#include "posttidy/tidy.h"

static const ScreenTexts posttidy_texts = {
    "ZOL EMAIL Cleanup 4.20",
    PRODUCT_MAKER,
    {PRODUCT_BANNER[0], PRODUCT_BANNER[1], PRODUCT_BANNER[2]},
    "Version 4.20",
    "EMAIL Files Cleanup Program",
    {"This program is used to delete all EMAIL files for which", "there is no mailbox entry."},
    {10, 11},
    2,
    PRODUCT_NOTICE,
    3,
    19,
    4,
    72,
};

int main() {
    platform_start();
    video_init();
    set_screen_texts(&posttidy_texts);
    show_info_screen();
    print_centred(19, "Do you wish to do the cleanup? ");
    if (prompt_choice("NY") == 'Y') {
        show_title_bar();
        tidy_mail_directory();
        pause_or_abort();
    }
    reset_screen();
    platform_exit(0);
}
