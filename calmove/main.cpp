// calmove: converts the old monthly appointment files of the current
// directory into the year files of the new appointment scheduler.
#include "calmove/convert.h"
#include "console/console.h"
#include "platform/platform.h"

static const ScreenTexts calmove_texts = {
    "ZOL Appointment Convert 4.30",
    PRODUCT_MAKER,
    {PRODUCT_BANNER[0], PRODUCT_BANNER[1], PRODUCT_BANNER[2]},
    "Version 4.30",
    "Appointment Files Convert Program",
    {"This program is used to convert all ZOL 4.10 appointment files into",
     "new files that work with the new appointment scheduler.",
     "Since the new scheduler requires times for every appointment, lines",
     "in the old files without a time will not be moved to the new files.",
     "The old files will not be deleted.  If you wish to delete the old",
     "appointment files, type the command 'DEL AP??19xx.ZOL', where 'xx'",
     "is the year of files you wish to delete."},
    {9, 10, 12, 13, 15, 16, 17},
    7,
    PRODUCT_NOTICE,
    3,
    19,
    4,
    72,
};

int main() {
    platform_start();
    video_init();
    set_screen_texts(&calmove_texts);
    show_info_screen();
    print_centred(19, "Do you wish to do the conversion? ");
    if (prompt_choice("NY") == 'Y') {
        show_title_bar();
        convert_all_month_files();
        pause_or_abort();
    }
    reset_screen();
    platform_exit(0);
}
