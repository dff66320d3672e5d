// posttidy: deletes every e-mail message file of the current directory that
// no mailbox file refers to.
#include <ctime>
#include "console/console.h"
#include "site/folder_program.h"
#include "platform/platform.h"
#include "posttidy/tidy.h"

static const ScreenTexts posttidy_texts = {
    .title = "ZOL EMAIL Cleanup 4.20",
    .maker = PRODUCT_MAKER,
    .banner = {PRODUCT_BANNER[0], PRODUCT_BANNER[1], PRODUCT_BANNER[2]},
    .version_line = "Version 4.20",
    .program_line = "EMAIL Files Cleanup Program",
    .description = {"This program is used to delete all EMAIL files for which",
                    "there is no mailbox entry."},
    .description_row = {10, 11},
    .description_count = 2,
    .notice = PRODUCT_NOTICE,
    .work_top = 3,
    .work_height = 19,
    .work_left = 4,
    .work_width = 72,
};

static const char program[] = "zol-posttidy";

static const char about[] =
    "Usage: zol-posttidy [OPTION]... [FOLDER]...\n"
    "Deletes the e-mail message files (EM??????.ZOL) that no mailbox file\n"
    "(EM??????.MBX) of the same folder refers to.  Without a FOLDER it works in\n"
    "the current directory; with FOLDERs (or --users) in each of them in turn.\n";

static const char dry_run_help[] =
    "  -n, --dry-run      read every mailbox and show what would be deleted;\n"
    "                     delete nothing (no question asked)\n"
    "      --min-age=AGE  keep every message file changed less than AGE before\n"
    "                     the start (90s, 30m, 2h, 1d), and stop deleting in a\n"
    "                     folder whose mailbox changed after it was read\n";

// "too new" has to stay last: posttidy_program splits these five entries into count_count = 4 and
// min_age_counts = 1. A new entry needs those numbers changed, and its twin in dry_counts.
static const PlatformCount counts[] = {
    {"messages deleted", &messages_deleted},
    {"kept", &messages_kept},
    {"could not be deleted", &messages_failed},
    {"not examined", &messages_not_examined},
    {"too new", &messages_too_new},
};
// Same variables in the same order as counts, only worded for a dry run: messages_deleted then
// counts what would have been deleted.
static const PlatformCount dry_counts[] = {
    {"messages to delete", &messages_deleted},
    {"kept", &messages_kept},
    {"would not be deleted", &messages_failed},
    {"not examined", &messages_not_examined},
    {"too new", &messages_too_new},
};

// The list is shared by all folders of a run, so it is emptied and its incomplete mark cleared
// before each turn; otherwise a folder would start with the entries of the one before it.
static void tidy_folder() {
    message_list.count = 0;
    message_list.incomplete = false;
    tidy_mail_directory();
}

// work goes straight to tidy_mail_directory, while folder_work goes through tidy_folder for its
// reset. dry_run and min_age point at the tidy code's own variables, so a value stored through
// them is seen there without being passed on.
static const FolderProgram posttidy_program = {
    .name = program,
    .about = about,
    .dry_run_help = dry_run_help,
    .texts = &posttidy_texts,
    .question = "Do you wish to do the cleanup? ",
    .counts = counts,
    .dry_counts = dry_counts,
    .count_count = 4,
    .min_age_counts = 1,
    .dry_run = &tidy_dry_run,
    .dry_start = "Dry run: no file will be deleted.\n",
    .work = tidy_mail_directory,
    .folder_work = tidy_folder,
    .min_age = &tidy_min_age,
    .review = nullptr,   // it converts nothing: no lines to review
    .new_only = nullptr, // every deletion is new
    .new_only_counts = 0,
};

// The clock is read before the options are parsed, so time spent on the way to the work does not
// move the limit. With a start at 12:00 and --min-age=30m the limit is 11:30: a file changed at
// 11:40 stays, one changed at 11:20 is old enough to go.
static int program_main(int argc, char** argv) {
    // Files changed after this, less --min-age, stay.
    clock_gettime(CLOCK_REALTIME, &tidy_run_start);
    return run_folder_program(&posttidy_program, argc, argv);
}

// Every end of the program, from however deep a frame, unwinds to here.
int main(int argc, char** argv) {
    return platform_main(program_main, argc, argv);
}
