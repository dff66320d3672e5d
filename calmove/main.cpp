// calmove: converts the old monthly appointment files of the current
// directory into the year files of the new appointment scheduler.
#include <cstdio>
#include "calmove/convert.h"
#include "calmove/yearfile.h"
#include "console/console.h"
#include "install/folder_options.h"
#include "install/users.h"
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

static const char program[] = "zol-calmove";

static const char usage[] =
    "Usage: zol-calmove [OPTION]... [FOLDER]...\n"
    "Converts the old monthly appointment files (AP??????.ZOL, one per month)\n"
    "into the year files of the new appointment scheduler (AP%04d.ZOL).  The\n"
    "old files stay.  Without a FOLDER it works in the current directory; with\n"
    "FOLDERs (or --users) in each of them in turn.\n"
    "\n"
    "  -h, --help         show this help and end\n"
    "  -V, --version      show the program's and this build's version and end\n"
    "  -y, --yes          answer the question with Y and continue at every pause\n"
    "  -n, --dry-run      read every month file and show every appointment it\n"
    "                     would store; create or change no file\n"
    "      --plain        no screen: the lines of text on standard output, the\n"
    "                     keys from standard input (also chosen when either is\n"
    "                     not a terminal, or TERM is unset or dumb)\n"
    "      --log=FILE     append the run's lines to FILE, with a first and a\n"
    "                     last line (time, version, exit code, counts)\n"
    "      --users=DIR    work in the folder of every user of DIR's user base\n"
    "                     ZOL.USR (a DOS path such as 'C:\\ZOL'), then in DIR\n"
    "\n"
    "End of input answers as ESC does: an unanswered question changes nothing.\n"
    "\n"
    "Exit status:\n"
    "  0  the work ended and showed no error line\n"
    "  1  the user's abort (ESC, end of input), a fatal end, a refused start\n"
    "  2  a usage error; nothing was touched\n"
    "  3  the work ran to its end but showed an error line (ERROR...), or a\n"
    "     folder of a run over several folders failed\n"
    "  128+N  ended by signal N\n";

static const PlatformCount counts[] = {
    {"appointments stored", &appointment_counts.stored},
    {"not stored: no time", &appointment_counts.no_time},
    {"duplicate", &appointment_counts.duplicate},
    {"outside the year", &appointment_counts.outside_year},
};
static const PlatformCount dry_counts[] = {
    {"appointments to store", &appointment_counts.stored},
    {"not stored: no time", &appointment_counts.no_time},
    {"duplicate", &appointment_counts.duplicate},
    {"outside the year", &appointment_counts.outside_year},
};

static unsigned folders_failed;

static void convert_user_folder(const char* directory) {
    if (!run_in_dos_folder(directory, convert_all_month_files)) folders_failed++;
}

int main(int argc, char** argv) {
    FolderOptions o;
    OptionsResult parsed = parse_folder_options(argc, argv, &o);
    switch (parsed.end) {
        case OPTIONS_HELP: std::fputs(usage, stdout); return EXIT_DONE;
        case OPTIONS_VERSION:
            std::printf("%s %s\n%s, Version 4.30\n", program, platform_version(),
                        calmove_texts.program_line);
            return EXIT_DONE;
        case OPTIONS_USAGE: platform_usage_error(program, parsed.usage_error.c_str());
        case OPTIONS_RUN: break;
    }
    PlatformRun run = {program, o.plain, o.log_path, nullptr};
    bool yes = o.yes;
    const char* users = o.users;
    year_file_dry_run = o.dry_run;

    platform_start_run(&run);
    platform_set_counts(year_file_dry_run ? dry_counts : counts, 4);
    set_pauses_continue(yes);
    video_init();
    set_screen_texts(&calmove_texts);
    show_info_screen();
    print_centred(19, "Do you wish to do the conversion? ");
    if (prompt_choice_answer("NY", yes ? 'Y' : 0) == 'Y') {
        show_title_bar();
        if (year_file_dry_run) screen_printf("Dry run: no file will be created or changed.\n");
        if (users) {
            walk_user_folders(users, convert_user_folder);
        } else if (o.operands < argc) {
            for (int i = o.operands; i < argc; i++)
                if (!run_in_host_folder(argv[i], convert_all_month_files)) folders_failed++;
        } else {
            convert_all_month_files();
        }
        if (year_file_dry_run) screen_printf("Dry run: nothing was changed.\n");
        pause_or_abort();
    }
    reset_screen();
    platform_exit(error_lines_shown() || folders_failed ? EXIT_ERROR_LINES : EXIT_DONE);
}
