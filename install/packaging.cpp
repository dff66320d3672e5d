// The product's packaging.  Each list is in the order in which the
// installer copies it; help files and modules are in alphabetical order.
#include "install/packaging.h"
#include <cstdio>
#include "platform/dos/dos.h"

// The counts are fixed in the declarations: a name too many does not compile, but one too few
// leaves a null pointer at the end of the list, so the constant must change with the list. The
// same holds for the lists below.
const char* const help_files[HELP_FILE_COUNT] = {
    "ADDRESS.HLP",  "CALC.HLP",    "CALENDAR.HLP", "CARDFILE.HLP", "CHART.HLP",
    "DIALER.HLP",   "EDITOR.HLP",  "EMAIL.HLP",    "EXPENSE.HLP",  "FORMS.HLP",
    "LABELS.HLP",   "NOTEPAD.HLP", "OUTLINE.HLP",  "PROJECT.HLP",  "REPORT.HLP",
    "SCHEDULE.HLP", "SHEET.HLP",   "TASKS.HLP",    "TIMECARD.HLP", "WORDS.HLP",
};

const char* const utility_programs[UTILITY_COUNT] = {
    "ARCHIVE.COM", "PRNSET.COM", "CALMOVE.EXE", "MENUEDIT.EXE", "POSTTIDY.EXE", "USERMNT.EXE",
};

const char* const data_files[DATA_FILE_COUNT] = {
    "LETTER.TP", "MEMO.TP", "REPORT.TP", "COUNTRY.ZOL", "HOLIDAY.ZOL", "PRINTER.ZOL",
};

// Stems without an extension, at most five characters long; the two functions at the end of the
// file turn them into source and target names.
const char* const resident_programs[RESIDENT_COUNT] = {
    "ALARM",
    "CLIP",
    "MAIL",
    "PHONE",
};

const char* const kernel_files[KERNEL_COUNT] = {
    "BASE.KER",
    "NET.KER",
};

const char* const module_files[MODULE_COUNT] = {
    "ADDRESS.MOD", "CALC.MOD",     "CALENDAR.MOD", "CARDFILE.MOD", "CHART.MOD",    "COMMON.MOD",
    "DIALER.MOD",  "EDITOR.MOD",   "EMAIL.MOD",    "EXPENSE.MOD",  "FORMS.MOD",    "LABELS.MOD",
    "NOTEPAD.MOD", "OUTLINE.MOD",  "PROJECT.MOD",  "REPORT.MOD",   "SCHEDULE.MOD", "SHEET.MOD",
    "TASKS.MOD",   "TIMECARD.MOD", "WORDS.MOD",
};

// Arrays of one, so that a single file fits a CopyRow in the same way as a list does.
static const char* const macro_file[] = {"ZOL.MAC"};
static const char* const userbase_file[] = {"ZOL.USR"};
static const char* const template_file[] = {"ZOLDEF.CF5"};
static const char* const readme_file[] = {"README.DOC"};
static const char* const main_program[] = {"ZOL.COM"};

// The rows' order is the copying order. The mode applies to a whole row, so a file that needs
// another mode needs a row of its own.
const CopyRow copy_list[COPY_ROW_COUNT] = {
    {false, COPY_IF_ABSENT, "macros", macro_file, 1},
    {false, COPY_IF_ABSENT, "userbase", userbase_file, 1},
    {false, COPY_PRODUCT_FILE, "template", template_file, 1},
    {false, COPY_PRODUCT_FILE, "help", help_files, HELP_FILE_COUNT},
    {false, COPY_PRODUCT_FILE, "utility", utility_programs, UTILITY_COUNT},
    {false, COPY_PRODUCT_FILE, "readme", readme_file, 1},
    {false, COPY_IF_ABSENT, "data", data_files, DATA_FILE_COUNT},
    {true, COPY_PRODUCT_FILE, "main", main_program, 1},
    {true, COPY_RESIDENT, "resident", resident_programs, RESIDENT_COUNT},
    {true, COPY_PRODUCT_FILE, "kernel", kernel_files, KERNEL_COUNT},
    {true, COPY_PRODUCT_FILE, "module", module_files, MODULE_COUNT},
};

// Five characters plus the longest suffix make the eight a DOS name allows: PHONE gives
// PHONEIPX.COM for '3', PHONENB.COM for '2' and PHONE.COM for any other answer. out must hold
// DOS_NAME_SIZE bytes.
void resident_source_name(char* out, const char* short_name, unsigned answer) {
    const char* variant = answer == '2' ? "NB" : answer == '3' ? "IPX" : "";
    std::snprintf(out, DOS_NAME_SIZE, "%.5s%s.COM", short_name, variant);
}

// The network does not appear in the target name: each variant of PHONE becomes ZOLPHONE.COM, so
// installing for another network uses the same file name.
void resident_target_name(char* out, const char* short_name) {
    std::snprintf(out, DOS_NAME_SIZE, "ZOL%.5s.COM", short_name);
}
