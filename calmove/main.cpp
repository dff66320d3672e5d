// calmove: converts the old monthly appointment files of the current
// directory into the year files of the new appointment scheduler.
#include "calmove/convert.h"
#include "calmove/yearfile.h"
#include "console/console.h"
#include "site/folder_program.h"
#include "platform/platform.h"

// Sets up the calmove program as data: screen texts, help, counter tables and flags are gathered
// in one FolderProgram, which main hands through platform_main and program_main to
// run_folder_program. The conversion itself is reached through that table's function pointers, and
// it shares its flags and counters with the table by address.
static const ScreenTexts calmove_texts = {
    .title = "ZOL Appointment Convert 4.30",
    .maker = PRODUCT_MAKER,
    .banner = {PRODUCT_BANNER[0], PRODUCT_BANNER[1], PRODUCT_BANNER[2]},
    .version_line = "Version 4.30",
    .program_line = "Appointment Files Convert Program",
    .description = {"This program is used to convert all ZOL 4.10 appointment files into",
                    "new files that work with the new appointment scheduler.",
                    "Since the new scheduler requires times for every appointment, lines",
                    "in the old files without a time will not be moved to the new files.",
                    "The old files will not be deleted.  If you wish to delete the old",
                    "appointment files, type the command 'DEL AP??19xx.ZOL', where 'xx'",
                    "is the year of files you wish to delete."},
    .description_row = {9, 10, 12, 13, 15, 16, 17},
    .description_count = 7,
    .notice = PRODUCT_NOTICE,
    .work_top = 3,
    .work_height = 19,
    .work_left = 4,
    .work_width = 72,
};

// The usage line in about spells this name out again, so the two must change together.
static const char program[] = "zol-calmove";

static const char about[] =
    "Usage: zol-calmove [OPTION]... [FOLDER]...\n"
    "Converts the old monthly appointment files (AP??????.ZOL, one per month)\n"
    "into the year files of the new appointment scheduler (AP%04d.ZOL).  The\n"
    "old files stay.  Without a FOLDER it works in the current directory; with\n"
    "FOLDERs (or --users) in each of them in turn.\n";

// The 49 is written out here, while the converter cuts at APPOINTMENT_TEXT_MAX, so a change of
// that constant must be carried into this text.
static const char dry_run_help[] =
    "  -n, --dry-run      read every month file and show every appointment it\n"
    "                     would store; create or change no file (no question\n"
    "                     asked)\n"
    "      --review       a dry run that lists, instead of the appointments, the\n"
    "                     lines where a/p (am/pm) was taken from the start of a\n"
    "                     word, the texts cut to 49 characters and the lines\n"
    "                     without a time (file, date, line), with their counts\n"
    "      --new-only     list only the appointments this run stores: duplicates\n"
    "                     and month files converted before are counted, not\n"
    "                     listed\n";

// The rows hold addresses, so the values are those at the time of reading, and the conversion adds
// to them from folder to folder without a reset. The last row moves only under --new-only: a month
// file with three appointments, all already in the year file, adds 3 to duplicate and 1 to
// files_converted_before.
static const PlatformCount counts[] = {
    {"appointments stored", &appointment_counts.stored},
    {"not stored: no time", &appointment_counts.no_time},
    {"duplicate", &appointment_counts.duplicate},
    {"outside the year", &appointment_counts.outside_year},
    {"files converted before", &files_converted_before},
};
// Must keep the row order of counts, since both tables share the same count fields below.
// insert_appointment raises stored in a dry run too, where only the image in memory changes, hence
// the different first label.
static const PlatformCount dry_counts[] = {
    {"appointments to store", &appointment_counts.stored},
    {"not stored: no time", &appointment_counts.no_time},
    {"duplicate", &appointment_counts.duplicate},
    {"outside the year", &appointment_counts.outside_year},
    {"files converted before", &files_converted_before},
};

// convert_all_month_files works on the current directory, so one function serves both work
// entries. The convert_review flag by itself changes only what is printed; it is year_file_dry_run
// that keeps files from being written, so a review needs both set.
static const FolderProgram calmove_program = {
    .name = program,
    .about = about,
    .dry_run_help = dry_run_help,
    .texts = &calmove_texts,
    .question = "Do you wish to do the conversion? ",
    .counts = counts,
    .dry_counts = dry_counts,
    .count_count = 4,
    .min_age_counts = 0,
    .dry_run = &year_file_dry_run,
    .dry_start = "Dry run: no file will be created or changed.\n",
    .work = convert_all_month_files,
    .folder_work = convert_all_month_files,
    .min_age = nullptr, // month files are only read: none is kept for its age
    .review = &convert_review,
    .new_only = &convert_new_only,
    .new_only_counts = 1,
};

static int program_main(int argc, char** argv) {
    return run_folder_program(&calmove_program, argc, argv);
}

// Every end of the program, from however deep a frame, unwinds to here.
int main(int argc, char** argv) {
    return platform_main(program_main, argc, argv);
}
