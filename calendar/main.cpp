// zol-calendar: the appointments of the year files, as an agenda, as
// counts per year, or as iCalendar files.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <unistd.h>
#include "calendar/folder.h"
#include "calendar/ics.h"
#include "calendar/options.h"
#include "calendar/vdir.h"
#ifdef ZOL_HAVE_CURL
#include "calendar/caldav.h"
#endif
#include "console/console.h"
#include "platform/host/hostio.h"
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
    "      --vdir=DIR     write the appointments as DIR/NAME/UID.ics, one event a\n"
    "                     file (a vdir), NAME as for --ics DIR; unchanged files\n"
    "                     are left as they are, gone ones removed, files of\n"
    "                     others never touched\n"
    "      --caldav=URL   push the appointments to the CalDAV collection URL\n"
    "                     ({user} in it: NAME, percent-encoded), one event a\n"
    "                     resource; events made by others are left alone\n"
    "      --netrc=FILE   the login for --caldav (curl's netrc format; the\n"
    "                     caller's own file, no group or other permissions)\n"
    "      --cacert=FILE  the CA certificates for --caldav's HTTPS\n"
    "      --timeout=SEC  the limit of each request of --caldav (default 30)\n"
    "      --log=FILE     append the run's lines to FILE (not the list's), with\n"
    "                     a first and a last line (time, version, exit code,\n"
    "                     counts)\n"
    "      --syslog       the first and last lines and every error line also\n"
    "                     to the system log (facility daemon)\n"
    "      --users=DIR    work in the folder of every user of DIR's user base\n"
    "                     ZOL.USR (a DOS path such as 'C:\\ZOL'), then in DIR\n"
    "  -j, --jobs=N       with --users or several FOLDERs: up to N folders at once\n"
    "                     (0: as many as there are cores), each folder's lines\n"
    "                     written whole in the run's order (not with --caldav)\n"
    "\n"
    "Exit status:\n"
    "  0  every year file was read and showed no error line\n"
    "  1  a fatal end, a refused start (also a --netrc refused, or no\n"
    "     CalDAV collection reached)\n"
    "  2  a usage error; nothing was touched\n"
    "  3  a file or a folder had an error line (a file not read, a damaged\n"
    "     or misdated file, an iCalendar file not written, an event or a\n"
    "     collection that failed)\n"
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
static const PlatformCount vdir_log_counts[] = {
    {"appointments", &calendar_counts.appointments},
    {"files read", &calendar_counts.files_read},
    {"files skipped", &calendar_counts.files_skipped},
    {"lists cut", &calendar_counts.lists_cut},
    {"written", &vdir_counts.written},
    {"unchanged", &vdir_counts.unchanged},
    {"removed", &vdir_counts.removed},
    {"failed", &vdir_counts.failed},
};
#ifdef ZOL_HAVE_CURL
static const PlatformCount caldav_log_counts[] = {
    {"appointments", &calendar_counts.appointments},
    {"files read", &calendar_counts.files_read},
    {"files skipped", &calendar_counts.files_skipped},
    {"lists cut", &calendar_counts.lists_cut},
    {"sent", &caldav_counts.sent},
    {"unchanged", &caldav_counts.unchanged},
    {"deleted", &caldav_counts.deleted},
    {"failed", &caldav_counts.failed},
};
#endif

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

struct CaldavCollection;

// The export of one folder: its iCalendar file, vdir folder or CalDAV
// collection.
struct Export {
    IcsFile* file;
    VdirFolder* vdir;
    CaldavCollection* caldav;
    std::string path;    // the folder's DOS path (C:\\ZOL\\ANNA\\), in its UIDs
    std::string shown;   // the vdir folder or collection, for error lines
    bool opened;         // the vdir folder is open (made where the first event comes)
    const char* problem; // ... or why it is not
    int parent;          // the vdir's DIR
    std::string name;    // ... and the folder's name in it
};

// FNV-1a, 64 bits: the same appointment gives the same UID in every export.
static uint64_t fnv1a(uint64_t hash, const char* text, size_t length) {
    for (size_t i = 0; i < length; i++) {
        hash ^= uint8_t(text[i]);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

static char prodid[64];
#ifdef ZOL_HAVE_CURL
static bool open_collection(Export* e);
#endif

// The vdir folder, made and indexed where the export first needs it.
static bool open_vdir(Export* e) {
    if (!e->opened && !e->problem) {
        e->problem = vdir_open(e->vdir, e->parent, e->name.c_str());
        e->opened = !e->problem;
        if (e->problem) {
            report_host_error(e->shown.c_str(), nullptr, "  ERROR: cannot write %s: %s\a\n",
                              error_name(e->shown.c_str()), e->problem);
            output_errors++;
        }
    }
    return e->opened;
}

static void event_problem(const Export* e, const std::string& name, const char* problem) {
    std::string path = e->shown + name;
    char shown[HOST_SHOWN_SIZE];
    host_show_text(path.c_str(), shown, sizeof shown);
    report_host_error(path.c_str(), nullptr, "  ERROR: cannot write %s: %s\a\n", error_name(shown),
                      problem);
    output_errors++;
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
    if (e->file) {
        ics_event(e->file, event);
        return;
    }
    std::string text = ics_single(prodid, event);
    if (e->vdir) {
        if (!open_vdir(e)) return;
        if (const char* problem = vdir_event(e->vdir, event.uid, text))
            event_problem(e, event.uid + ".ics", problem);
    }
#ifdef ZOL_HAVE_CURL
    if (e->caldav && open_collection(e)) caldav_event(e->caldav, event.uid, text);
#endif
}

// Reads on with the rights of the folder's owner.
static bool begin_folder() {
    DosError rc = dos_begin_folder(".");
    if (rc != DOS_ACCESS_DENIED) return true;
    report_error(nullptr, error_reason(rc),
                 "  ERROR: cannot take the rights of the directory's owner\a\n");
    return false;
}

// --- where the exports go -----------------------------------------------

static int ics_folder = -1;            // --ics DIR, or the folder of --ics FILE, held
static const char* ics_name;           // --ics FILE's name in it (null for DIR)
static const char* ics_folder_problem; // why --ics FILE's folder could not be held
static int vdir_folder = -1;           // --vdir DIR, held
static std::set<std::string> names_taken;
static Export* writing; // the export whose rights folder_turn takes
static bool as_reader;  // the ids are those of the year files' folder

// A name for a file or folder of the export: letters, digits, '-', '_' and
// '.' kept, every other byte '_', never hidden; taken names numbered ("-2").
static std::string export_name(const char* name, const char* suffix) {
    std::string base;
    for (const char* p = name; *p; p++) {
        char c = *p;
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || (c == '.' && !base.empty());
        base += keep ? c : '_';
    }
    if (base.empty()) base = "calendar";
    std::string file = base + suffix;
    for (unsigned n = 2;; n++) {
        std::string key;
        for (char c : file) key += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (names_taken.insert(key).second) return file;
        file = base + "-" + std::to_string(n) + suffix;
    }
}

// export_name in the walk's order, whichever folders run at once: the
// run takes the names (platform_ordered_call), as "SUFFIX\0NAME".
static std::string export_name_answer(const std::string& request) {
    size_t nul = request.find('\0');
    if (nul == std::string::npos) return export_name(request.c_str(), "");
    return export_name(request.c_str() + nul + 1, request.substr(0, nul).c_str());
}

static std::string ordered_export_name(const std::string& name, const char* suffix) {
    return platform_ordered_call(std::string(suffix) + '\0' + name);
}

// The folder's own DOS path, upper-cased, with its backslash at the end
// (C:\\ZOL\\ANNA\\): the same in a --users run and a run over the folder.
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
    char dos_path[DOS_PATH_SIZE], host[HOST_PATH_SIZE];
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

// NAME as text for the calendar programs: a user's name from the user base
// (code page 437) in UTF-8, a folder's name as the host has it.
static std::string folder_title() {
    const char* user = walk_user_name();
    if (!user) return folder_name();
    char text[4096] = "";
    append_glyphs(utf8_glyphs, user, text, sizeof text);
    return text;
}

// Run as root, what an export writes belongs to the owner of the folder
// it goes to (a user's own folder: hers), so that the next run finds a file
// it may replace; the year files are read with their folder owner's.
static bool writer_rights(int folder) {
    DosError rc = dos_begin_host_owner(folder);
    if (rc == DOS_OK) return true;
    report_error(nullptr, error_reason(rc),
                 "  ERROR: cannot take the rights of the export folder's owner\a\n");
    return false;
}

static bool take_turn(bool reading) {
    if (reading == as_reader) return true;
    as_reader = reading;
    return reading ? begin_folder() : writer_rights(writing->parent);
}

// The user base's own directory gets a calendar only where it has one.
static bool no_calendar(const FolderRead& read) {
    if (read.files == 0 && !(options.users && !walk_user_name()))
        screen_printf("No year files (AP????.ZOL) in this folder\n");
    return read.files == 0;
}

static std::string joined(const char* dir, const std::string& name) {
    std::string path = dir;
    if (path.back() != '/') path += '/';
    return path + name;
}

static void export_ics() {
    std::string name = folder_name();
    std::string target = ics_name ? ics_name : ordered_export_name(name, ".ics");
    std::string path = ics_name ? options.ics : joined(options.ics, target);
    char shown[HOST_SHOWN_SIZE];
    host_show_text(path.c_str(), shown, sizeof shown);
    IcsFile file;
    const char* problem = ics_folder_problem;
    if (!problem && !writer_rights(ics_folder)) return;
    if (!problem)
        problem = ics_begin(&file, ics_folder, target.c_str(), prodid, folder_title().c_str());
    dos_end_folder();
    if (!begin_folder()) return;
    Export e{&file, nullptr, nullptr, folder_dos_path(), {}, false, nullptr, -1, {}};
    FolderRead read =
        read_folder_appointments(options.first_day, options.last_day, export_event, &e);
    dos_end_folder();
    bool none = no_calendar(read);
    if (none && options.users && !walk_user_name()) return;
    // A file that could not be read may be read another time: an older
    // export stays rather than give way to one without its appointments.
    // (What damage leaves out stays out: that export is written.)
    if (!problem && read.unread > 0) problem = "a year file could not be read; not replaced";
    if (!problem && !writer_rights(ics_folder)) return;
    if (!problem) problem = ics_commit(&file);
    dos_end_folder();
    if (problem) {
        report_host_error(path.c_str(), nullptr, "  ERROR: cannot write %s: %s\a\n",
                          error_name(shown), problem);
        output_errors++;
        return;
    }
    screen_printf("Written: %s\n", shown);
    if (options.count) print_counts();
}

static void export_vdir() {
    std::string name = folder_name();
    VdirFolder vdir;
    Export e{nullptr, &vdir, nullptr, folder_dos_path(), {}, false, nullptr, vdir_folder, {}};
    e.name = ordered_export_name(name, "");
    e.shown = joined(options.vdir, e.name + "/");
    char shown[HOST_SHOWN_SIZE];
    host_show_text(e.shown.c_str(), shown, sizeof shown);
    e.shown = shown;
    VdirCounts before = vdir_counts;
    writing = &e;
    as_reader = false;
    folder_turn = take_turn;
    FolderRead read =
        read_folder_appointments(options.first_day, options.last_day, export_event, &e);
    folder_turn = nullptr;
    if (!no_calendar(read) && writer_rights(vdir_folder) && open_vdir(&e)) {
        // What could not be read stays as the last export left it.
        const char* problem;
        while (read.unread == 0 && vdir_remove_next(&vdir, &problem) != nullptr)
            if (problem) {
                report_host_error(e.shown.c_str(), nullptr,
                                  "  ERROR: cannot remove a file of %s: %s\a\n",
                                  error_name(e.shown.c_str()), problem);
                output_errors++;
            }
        screen_printf("Written: %s (%lu written, %lu unchanged, %lu removed)\n", e.shown.c_str(),
                      int32_t(vdir_counts.written - before.written),
                      int32_t(vdir_counts.unchanged - before.unchanged),
                      int32_t(vdir_counts.removed - before.removed));
        if (options.count) print_counts();
    }
    dos_end_folder();
}

#ifdef ZOL_HAVE_CURL
static unsigned long collections_reached, collections_tried;

static bool open_collection(Export* e) {
    if (!e->opened && !e->problem) {
        collections_tried++;
        std::string problem = caldav_open(e->caldav, caldav_url(options.caldav, e->name), e->name);
        e->opened = problem.empty();
        if (e->opened) {
            collections_reached++;
        } else {
            static std::string kept;
            kept = problem;
            e->problem = kept.c_str();
            report_host_error(nullptr, nullptr, "  ERROR: %s\a\n", kept.c_str());
            output_errors++;
        }
    }
    return e->opened;
}

static void export_caldav() {
    std::string name = folder_title();
    CaldavCollection collection;
    Export e{nullptr, nullptr, &collection, folder_dos_path(), {}, false, nullptr, -1, name};
    if (!begin_folder()) return;
    FolderRead read =
        read_folder_appointments(options.first_day, options.last_day, export_event, &e);
    dos_end_folder();
    if (no_calendar(read) || !open_collection(&e)) return;
    caldav_finish(&collection, read.unread == 0);
    for (const std::string& problem : collection.problems) {
        report_host_error(nullptr, nullptr, "  ERROR: %s\a\n", problem.c_str());
        output_errors++;
    }
    screen_printf("Pushed: %s (%lu sent, %lu unchanged, %lu deleted, %lu failed)\n",
                  collection.url.c_str(), int32_t(collection.counts.sent),
                  int32_t(collection.counts.unchanged), int32_t(collection.counts.deleted),
                  int32_t(collection.counts.failed));
    if (options.count) print_counts();
}
#endif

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
        export_ics();
    else if (options.vdir)
        export_vdir();
#ifdef ZOL_HAVE_CURL
    else if (options.caldav)
        export_caldav();
#endif
    else
        list_folder();
}

// --ics: a FILE for a run over one folder, a DIR (which must be there) for
// a run over several or when it names a folder.  --vdir: a DIR that must be
// there.  A Windows build without libical writes neither.
static void check_targets(int argc) {
#ifndef ZOL_HAVE_CURL
    if (options.caldav)
        platform_usage_error(program, "--caldav: this build has no CalDAV client (no libcurl)");
#endif
    if (!options.ics && !options.vdir) return;
#ifdef ZOL_NO_ICS
    (void)argc;
    const char* line[] = {program, options.ics
                                       ? "--ics: the Windows build writes no iCalendar files"
                                       : "--vdir: the Windows build writes no iCalendar files"};
    host_stderr_line(line, 2);
    platform_exit(EXIT_FAILED);
#else
    if (options.vdir) {
        HostFolderResult folder = host_open_folder(options.vdir);
        vdir_folder = folder.fd;
        if (vdir_folder >= 0) return;
        platform_usage_error(program, (std::string("--vdir: ") + folder.problem).c_str());
    }
    bool several = options.users || argc - options.operands > 1;
    HostFolderResult folder = host_open_folder(options.ics);
    ics_folder = folder.fd;
    if (ics_folder >= 0) return;
    if (several) {
        std::string text =
            std::string("--ics: a run over several folders needs a folder: ") + folder.problem;
        platform_usage_error(program, text.c_str());
    }
    // A FILE: its folder held, its name there.
    std::string path = options.ics;
    size_t slash = path.rfind('/');
    static std::string dir, name;
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    ics_name = name.c_str();
    folder = host_open_folder(dir.c_str());
    ics_folder = folder.fd;
    if (name.empty())
        ics_folder_problem = "not an ordinary file";
    else
        ics_folder_problem = folder.problem;
#endif
}

#ifdef ZOL_HAVE_CURL
// A refusal before anything is sent: one line, exit code 1.
[[noreturn]] static void refuse_start(const std::string& text) {
    char shown[HOST_SHOWN_SIZE];
    host_show_text(text.c_str(), shown, sizeof shown);
    const char* line[] = {program, shown};
    host_stderr_line(line, 2);
    platform_exit(EXIT_FAILED);
}

// --netrc: the caller's own ordinary file, private to her; its text.
static std::string read_netrc() {
    if (!options.netrc) return {};
    std::string path = options.netrc;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string head = std::string("--netrc ") + options.netrc + ": ";
    HostFolderResult folder = host_open_folder(dir.c_str());
    if (folder.fd < 0) refuse_start(head + folder.problem);
    std::vector<char> buffer(1 << 16);
    HostFileLook look{};
    long n = host_read_file(folder.fd, name.c_str(), buffer.data(), buffer.size(), &look);
    host_close(folder.fd);
    if (n < 0) refuse_start(head + "not an ordinary file of one link that can be read");
    if (look.owner != uint32_t(geteuid())) refuse_start(head + "it belongs to another user");
    if (look.mode & 077) refuse_start(head + "its group or others have permissions on it");
    return std::string(buffer.data(), size_t(n));
}

static void start_caldav() {
    std::string pattern = options.caldav;
    size_t host = pattern.find("://") + 3;
    size_t at = pattern.find('@', host), end = pattern.find_first_of("/?#", host);
    if (at != std::string::npos && (end == std::string::npos || at < end))
        platform_usage_error(program, "--caldav: no login in the URL: --netrc holds it");
    std::string netrc = read_netrc();
    if (const char* problem = caldav_start(options.caldav, netrc, options.cacert, options.timeout))
        refuse_start(std::string("--caldav: ") + problem);
}
#endif

// Once the drive map is read: --users names a DOS directory of a mapped
// drive.
static void check_users() {
    std::string refusal = users_directory_refusal("--users", options.users);
    if (!refusal.empty()) platform_usage_error(program, refusal.c_str());
}

static int program_main(int argc, char** argv) {
    OptionsResult parsed = parse_calendar_options(argc, argv, &options);
    switch (parsed.end) {
        case OPTIONS_HELP: std::fputs(help, stdout); std::fputs(platform_help_note(), stdout);
#if !defined(ZOL_HAVE_CURL) && !defined(_WIN32)
            std::fputs(
                "\nThis build has no CalDAV client (it was built without libcurl):\n"
                "--caldav is refused.\n",
                stdout);
#endif
            return EXIT_DONE;
        case OPTIONS_VERSION:
            std::printf("%s %s\nAppointment calendar export\n", program, platform_version());
            return EXIT_DONE;
        case OPTIONS_USAGE: platform_usage_error(program, parsed.usage_error.c_str());
        case OPTIONS_RUN: break;
    }
    check_targets(argc);
    unsigned jobs = jobs_for_run(program, options.jobs, false);  // no screen: lines
    if (!options.users && argc - options.operands < 2) jobs = 1; // one folder
    // The push counts its collections in this process.
    if (jobs > 1 && options.caldav)
        platform_usage_error(program, "--jobs: --caldav pushes one folder at a time");
    if (jobs > 1) platform_jobs_prepare(program, jobs);
    if ((ics_folder >= 0 && !ics_name) || vdir_folder >= 0)
        platform_jobs_answer(export_name_answer);
    std::snprintf(prodid, sizeof prodid, "-//ZOL maintenance//%s %s//EN", program,
                  platform_version());
    fill_glyphs(&shown_glyphs, platform_locale_utf8());
    fill_glyphs(&utf8_glyphs, true);

#ifdef ZOL_HAVE_CURL
    if (options.caldav) start_caldav();
#endif
    PlatformRun run = {.program = program,
                       .plain = true,
                       .log_path = options.log_path,
                       .check = options.users ? check_users : nullptr,
                       .lines = true,
                       .syslog = options.syslog};
    platform_start_run(&run);
    if (options.vdir)
        platform_set_counts(vdir_log_counts, sizeof vdir_log_counts / sizeof vdir_log_counts[0]);
#ifdef ZOL_HAVE_CURL
    else if (options.caldav)
        platform_set_counts(caldav_log_counts,
                            sizeof caldav_log_counts / sizeof caldav_log_counts[0]);
#endif
    else
        platform_set_counts(counts, sizeof counts / sizeof counts[0]);
    video_init();
    platform_log_work(true);
    unsigned failed = run_over_folders(options.users, argv + options.operands,
                                       argc - options.operands, calendar_work, calendar_work, jobs);
#ifdef ZOL_HAVE_CURL
    // No collection reached at all: the push as a whole failed.
    if (options.caldav && collections_tried > 0 && collections_reached == 0)
        platform_exit(EXIT_FAILED);
#endif
    platform_exit(error_lines_shown() || failed || output_errors ? EXIT_ERROR_LINES : EXIT_DONE);
}

// Every end of the program, from however deep a frame, unwinds to here.
int main(int argc, char** argv) {
    return platform_main(program_main, argc, argv);
}
