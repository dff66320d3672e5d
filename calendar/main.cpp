// zol-calendar: the appointments of the year files, as an agenda, as
// counts per year, or as iCalendar files.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include "calendar/folder.h"
#include "calendar/ics.h"
#include "calendar/options.h"
#include "console/console.h"
#include "platform/platform.h"
#include "site/folder_program.h"
#include "site/users.h"

static const char program[] = "zol-calendar";

static const char help[] =
    "Usage: zol-calendar [OPTION]... [FOLDER]...\n"
    "Lists the appointments of the year files (AP%04d.ZOL) of the scheduler,\n"
    "one line each in date and time order, or writes them as iCalendar files.\n"
    "The files are only read.  Without a FOLDER it works in the current\n"
    "directory; with FOLDERs (or --users) in each of them in turn.\n"
    "\n"
    "  -h, --help         show this help and end\n"
    "  -V, --version      show the program's and this build's version and end\n"
    "      --year=YYYY    only the appointments of that year\n"
    "      --from=DATE    only those on DATE (YYYY-MM-DD) or after it\n"
    "      --to=DATE      only those on DATE or before it\n"
    "      --count        per year: the appointments, the days that have some,\n"
    "                     and the marked ones, instead of the list\n"
    "      --ics=FILE     write the appointments to FILE as iCalendar instead\n"
    "                     of the list; with several folders (or into an\n"
    "                     existing folder) --ics=DIR writes DIR/NAME.ics, NAME\n"
    "                     the user's name (--users) or the folder's\n"
    "      --log=FILE     append the run's lines to FILE (not the list's), with\n"
    "                     a first and a last line (time, version, exit code,\n"
    "                     counts)\n"
    "      --syslog       the first and last lines and every error line also\n"
    "                     to the system log (facility daemon)\n"
    "      --users=DIR    work in the folder of every user of DIR's user base\n"
    "                     ZOL.USR (a DOS path such as 'C:\\ZOL'), then in DIR\n"
    "\n"
    "Exit status:\n"
    "  0  every year file was read and showed no error line\n"
    "  1  a fatal end, a refused start\n"
    "  2  a usage error; nothing was touched\n"
    "  3  a file or a folder had an error line (a file not read, a damaged\n"
    "     file, an iCalendar file not written)\n"
    "  128+N  ended by signal N\n";

static CalendarOptions options;
static GlyphTable shown_glyphs, utf8_glyphs;
static unsigned long output_errors; // iCalendar files not written
static const PlatformCount counts[] = {
    {"appointments", &calendar_counts.appointments},
    {"files read", &calendar_counts.files_read},
    {"files skipped", &calendar_counts.files_skipped},
    {"lists cut", &calendar_counts.lists_cut},
};

static void fill_glyphs(GlyphTable* table, bool utf8) {
    for (unsigned ch = 0; ch < 256; ch++)
        table->length[ch] = uint8_t(platform_cp437_glyph(uint8_t(ch), utf8, table->text[ch]));
}

static void print_line(const char* text) {
    platform_print_line(text, std::strlen(text));
}

// A line of the agenda: standard output's alone, not the log's.
static void agenda_output(const char* text) {
    bool logged = platform_log_work(false);
    print_line(text);
    platform_log_work(logged);
}

// --- what a folder's appointments become ------------------------------------

static void agenda_line(void*, const Appointment& a) {
    calendar_counts.appointments++;
    int year;
    unsigned month, day;
    day_to_date(a.day, &year, &month, &day);
    char line[256];
    int n = std::snprintf(line, sizeof line, "%04d-%02u-%02u %02u:%02u", year, month, day,
                          a.start / 60, a.start % 60);
    if (a.end > a.start)
        n += std::snprintf(line + n, sizeof line - size_t(n), "-%02u:%02u", a.end / 60, a.end % 60);
    std::snprintf(line + n, sizeof line - size_t(n), "%s", a.marked ? " * " : "    ");
    append_glyphs(shown_glyphs, a.text, line, sizeof line);
    agenda_output(line);
}

// Per year of the appointments' dates: appointments, days, marked.
struct YearCount {
    unsigned long appointments, days, marked;
    uint32_t last_day;
};
static std::map<int, YearCount> year_counts;

static void count_appointment(void*, const Appointment& a) {
    calendar_counts.appointments++;
    int year;
    unsigned month, day;
    day_to_date(a.day, &year, &month, &day);
    YearCount& c = year_counts[year];
    if (c.appointments == 0 || c.last_day != a.day) c.days++;
    c.last_day = a.day;
    c.appointments++;
    if (a.marked) c.marked++;
}

static void print_counts() {
    for (const auto& [year, c] : year_counts) {
        char line[128];
        std::snprintf(line, sizeof line, "%04d: %lu appointment%s on %lu day%s, %lu marked", year,
                      c.appointments, c.appointments == 1 ? "" : "s", c.days,
                      c.days == 1 ? "" : "s", c.marked);
        print_line(line);
    }
    if (year_counts.empty()) print_line("No appointments");
    year_counts.clear();
}

// The export of one folder.
struct Export {
    IcsFile* file;
    std::string path; // the folder's DOS path (C:\ZOL\ANNA\), in its UIDs
};

// FNV-1a, 64 bits: the same appointment gives the same UID in every export.
static uint64_t fnv1a(uint64_t hash, const char* text, size_t length) {
    for (size_t i = 0; i < length; i++) {
        hash ^= uint8_t(text[i]);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

static void export_event(void* context, const Appointment& a) {
    Export* e = static_cast<Export*>(context);
    if (options.count)
        count_appointment(nullptr, a);
    else
        calendar_counts.appointments++;
    IcsEvent event;
    day_to_date(a.day, &event.year, &event.month, &event.day);
    event.start = a.start;
    event.end = a.end;
    event.marked = a.marked;
    event.stamp = a.stamp;
    char summary[APPOINTMENT_TEXT_SIZE * 3 + 1] = "";
    append_glyphs(utf8_glyphs, a.text, summary, sizeof summary);
    event.summary = summary;
    uint64_t hash = fnv1a(0xCBF29CE484222325ull, e->path.c_str(), e->path.size() + 1);
    hash = fnv1a(hash, a.text, std::strlen(a.text));
    char uid[128];
    std::snprintf(uid, sizeof uid, "%04d%02u%02uT%02u%02u00-%016llx-%u@zol-calendar", event.year,
                  event.month, event.day, a.start / 60, a.start % 60,
                  static_cast<unsigned long long>(hash), a.ordinal);
    event.uid = uid;
    ics_event(e->file, event);
}

// Reads on with the rights of the folder's owner.
static bool begin_folder() {
    DosError rc = dos_begin_folder(".");
    if (rc != DOS_ACCESS_DENIED) return true;
    report_error(nullptr, error_reason(rc),
                 "  ERROR: cannot take the rights of the directory's owner\a\n");
    return false;
}

// --- where the iCalendar files go -------------------------------------------

static int ics_folder = -1; // --ics DIR, held
static std::set<std::string> ics_names_taken;

// A name for a file of the folder: letters, digits, '-', '_' and '.' kept,
// every other byte '_', never hidden; taken names numbered ("-2").
static std::string ics_file_name(const char* name) {
    std::string base;
    for (const char* p = name; *p; p++) {
        char c = *p;
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || (c == '.' && !base.empty());
        base += keep ? c : '_';
    }
    if (base.empty()) base = "calendar";
    std::string file = base + ".ics";
    for (unsigned n = 2;; n++) {
        std::string key;
        for (char c : file) key += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (ics_names_taken.insert(key).second) return file;
        file = base + "-" + std::to_string(n) + ".ics";
    }
}

// The folder's own DOS path, upper-cased, with its backslash at the end
// (C:\ZOL\ANNA\): the same in a --users run and a run over the folder.
static std::string folder_dos_path() {
    char dos_path[DOS_PATH_SIZE];
    dos_path[0] = char('A' + dos_current_drive());
    dos_path[1] = ':';
    dos_path[2] = '\\';
    if (dos_current_directory(0, dos_path + 3) != DOS_OK) dos_path[3] = 0;
    std::string path = dos_path;
    for (char& c : path)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (path.back() != '\\') path += '\\';
    return path;
}

// The folder's NAME: the user's, or the last part of its host path.
static std::string folder_name() {
    if (const char* user = walk_user_name()) return user;
    char dos_path[DOS_PATH_SIZE], host[4096];
    dos_path[0] = char('A' + dos_current_drive());
    dos_path[1] = ':';
    dos_path[2] = '\\';
    if (dos_current_directory(0, dos_path + 3) != DOS_OK) dos_path[3] = 0;
    if (dos_host_path(dos_path, host, sizeof host) != DOS_OK) return "calendar";
    std::string path = host;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The export of the current folder.  The file is begun and committed with
// the process's own ids, the year files are read with the folder owner's:
// a run as root writes where the administrator asked, whoever owns the
// folders.
static void export_folder() {
    std::string name = folder_name();
    std::string target = ics_folder >= 0 ? ics_file_name(name.c_str()) : options.ics;
    IcsFile file;
    char prodid[64];
    std::snprintf(prodid, sizeof prodid, "-//ZOL maintenance//%s %s//EN", program,
                  platform_version());
    const char* problem = ics_begin(&file, ics_folder, target.c_str(), prodid, name.c_str());
    if (!begin_folder()) return;
    Export e{&file, folder_dos_path()};
    FolderRead read =
        read_folder_appointments(options.first_day, options.last_day, export_event, &e);
    dos_end_folder();
    // The user base's own directory gets a calendar only where it has one.
    if (read.files == 0 && options.users && !walk_user_name()) return;
    if (read.files == 0) screen_printf("No year files (AP????.ZOL) in this folder\n");
    // A file that could not be read may be read another time: an older
    // export stays rather than give way to one without its appointments.
    // (What damage leaves out stays out: that export is written.)
    if (!problem && read.unread > 0) problem = "a year file could not be read; not replaced";
    if (!problem) problem = ics_commit(&file);
    std::string path = target;
    if (ics_folder >= 0) {
        path = options.ics;
        if (path.back() != '/') path += '/';
        path += target;
    }
    char shown[4096 * 4 + 1];
    dos_host_text(path.c_str(), shown, sizeof shown);
    if (problem) {
        report_host_error(path.c_str(), nullptr, "  ERROR: cannot write %s: %s\a\n",
                          error_name(shown), problem);
        output_errors++;
        return;
    }
    screen_printf("Written: %s\n", shown);
    if (options.count) print_counts();
}

// --- the work in a folder ---------------------------------------------------

static void list_folder() {
    if (!begin_folder()) return;
    FolderRead read =
        read_folder_appointments(options.first_day, options.last_day,
                                 options.count ? count_appointment : agenda_line, nullptr);
    dos_end_folder();
    if (read.files == 0) screen_printf("No year files (AP????.ZOL) in this folder\n");
    if (options.count) print_counts();
}

static void calendar_work() {
    if (options.ics)
        export_folder();
    else
        list_folder();
}

// --ics: a FILE for a run over one folder, a DIR (which must be there) for
// a run over several or when it names a folder.
static void check_ics_target(int argc) {
    if (!options.ics) return;
#ifdef _WIN32
    (void)argc;
    const char* line[] = {program, "--ics: the Windows build writes no iCalendar files"};
    dos_stderr_line(line, 2);
    platform_exit(EXIT_FAILED);
#else
    bool several = options.users || argc - options.operands > 1;
    HostFolderResult folder = dos_open_host_folder(options.ics);
    ics_folder = folder.fd;
    if (ics_folder >= 0 || !several) return;
    std::string text =
        std::string("--ics: a run over several folders needs a folder: ") + folder.problem;
    platform_usage_error(program, text.c_str());
#endif
}

static int program_main(int argc, char** argv) {
    OptionsResult parsed = parse_calendar_options(argc, argv, &options);
    switch (parsed.end) {
        case OPTIONS_HELP:
            std::fputs(help, stdout);
            std::fputs(platform_help_note(), stdout);
            return EXIT_DONE;
        case OPTIONS_VERSION:
            std::printf("%s %s\nAppointment calendar export\n", program, platform_version());
            return EXIT_DONE;
        case OPTIONS_USAGE: platform_usage_error(program, parsed.usage_error.c_str());
        case OPTIONS_RUN: break;
    }
    check_ics_target(argc);
    fill_glyphs(&shown_glyphs, platform_locale_utf8());
    fill_glyphs(&utf8_glyphs, true);

    PlatformRun run = {program, true, options.log_path, nullptr, true, options.syslog};
    platform_start_run(&run);
    platform_set_counts(counts, sizeof counts / sizeof counts[0]);
    video_init();
    platform_log_work(true);
    unsigned failed = run_over_folders(options.users, argv + options.operands,
                                       argc - options.operands, calendar_work, calendar_work);
    platform_exit(error_lines_shown() || failed || output_errors ? EXIT_ERROR_LINES : EXIT_DONE);
}

// Every end of the program, from however deep a frame, unwinds to here.
int main(int argc, char** argv) {
    return platform_main(program_main, argc, argv);
}
