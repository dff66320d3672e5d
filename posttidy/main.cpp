// posttidy: deletes every e-mail message file of the current directory that
// no mailbox file refers to.
#include <cstdio>
#include <cstring>
#include "console/console.h"
#include "install/folder_options.h"
#include "install/users.h"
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

static const char program[] = "zol-posttidy";

static const char usage[] =
    "Usage: zol-posttidy [OPTION]... [FOLDER]...\n"
    "Deletes the e-mail message files (EM??????.ZOL) that no mailbox file\n"
    "(EM??????.MBX) of the same folder refers to.  Without a FOLDER it works in\n"
    "the current directory; with FOLDERs (or --users) in each of them in turn.\n"
    "\n"
    "  -h, --help         show this help and end\n"
    "  -V, --version      show the program's and this build's version and end\n"
    "  -y, --yes          answer the question with Y and continue at every pause\n"
    "  -n, --dry-run      read every mailbox and show what would be deleted;\n"
    "                     delete nothing\n"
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
    {"messages deleted", &messages_deleted},
    {"kept", &messages_kept},
};
static const PlatformCount dry_counts[] = {
    {"messages to delete", &messages_deleted},
    {"kept", &messages_kept},
};

static void tidy_folder() {
    message_list.count = 0;
    message_list.incomplete = false;
    tidy_mail_directory();
}

static unsigned folders_failed;

static void tidy_user_folder(const char* directory) {
    if (!run_in_dos_folder(directory, tidy_folder)) folders_failed++;
}

int main(int argc, char** argv) {
    FolderOptions o;
    OptionsResult parsed = parse_folder_options(argc, argv, &o);
    switch (parsed.end) {
        case OPTIONS_HELP: std::fputs(usage, stdout); return EXIT_DONE;
        case OPTIONS_VERSION:
            std::printf("%s %s\n%s, Version 4.20\n", program, platform_version(),
                        posttidy_texts.program_line);
            return EXIT_DONE;
        case OPTIONS_USAGE: platform_usage_error(program, parsed.usage_error.c_str());
        case OPTIONS_RUN: break;
    }
    PlatformRun run = {program, o.plain, o.log_path, nullptr};
    bool yes = o.yes;
    const char* users = o.users;
    tidy_dry_run = o.dry_run;

    platform_start_run(&run);
    platform_set_counts(tidy_dry_run ? dry_counts : counts, 2);
    set_pauses_continue(yes);
    video_init();
    set_screen_texts(&posttidy_texts);
    show_info_screen();
    print_centred(19, "Do you wish to do the cleanup? ");
    if (prompt_choice_answer("NY", yes ? 'Y' : 0) == 'Y') {
        show_title_bar();
        if (tidy_dry_run) screen_printf("Dry run: no file will be deleted.\n");
        if (users) {
            walk_user_folders(users, tidy_user_folder);
        } else if (o.operands < argc) {
            for (int i = o.operands; i < argc; i++)
                if (!run_in_host_folder(argv[i], tidy_folder)) folders_failed++;
        } else {
            tidy_mail_directory();
        }
        if (tidy_dry_run) screen_printf("Dry run: nothing was changed.\n");
        pause_or_abort();
    }
    reset_screen();
    platform_exit(error_lines_shown() || folders_failed ? EXIT_ERROR_LINES : EXIT_DONE);
}
