/*
 * Runs a program that works on mail folders, from its command line to its exit status.
 * run_folder_program parses the options, settles the number of jobs, starts the platform run,
 * registers the counters and asks the question; on Y, run_over_folders walks the users' folders,
 * the named folders or the current directory. Each folder is a turn, whose summary is the
 * difference between the live counters and a baseline taken before it. Serial turns share these
 * statics directly, while with several jobs turn_between carries the baseline to the turn. The
 * counters must therefore be registered before the first turn.
 */
#include "site/folder_program.h"
#include <getopt.h>
#include <cstdio>
#include <string>
#include "console/errors.h"
#include "platform/dos/dos.h"
#include "platform/host/hostio.h"
#include "site/folders.h"
#include "site/users.h"

// Returns seconds, or -1 for anything but digits with at most one unit letter behind them: 90 and
// 90s give 90, 30m gives 1800. An empty text, a sign or a unit without digits leaves p at text and
// is refused.
long parse_duration(const char* text) {
    static const struct {
        char unit;
        long seconds;
    } units[] = {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}};
    long value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');
        // Tested at each digit, not after the loop, so that a long row of digits is refused before
        // value can overflow.
        if (value > DURATION_MAX) return -1;
    }
    if (p == text) return -1;
    if (*p == '\0') return value; // seconds, as sleep takes them
    // The unit must be the last character, so 1d12h is refused. The limit is divided rather than
    // the value multiplied, to test before the product is formed: for 2h, 2 is held against
    // DURATION_MAX / 3600 and only then becomes 7200.
    for (const auto& u : units)
        if (*p == u.unit && p[1] == '\0')
            return value <= DURATION_MAX / u.seconds ? value * u.seconds : -1;
    return -1;
}

// Returns the number, or -1 for an empty text, a sign, a trailing character or more than JOBS_MAX.
// 0 is valid and stays 0 here; jobs_for_run turns it into the number of cores.
long parse_jobs(const char* text) {
    long value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');
        if (value > long(JOBS_MAX)) return -1;
    }
    return p == text || *p ? -1 : value;
}

std::string jobs_usage_error(const char* text) {
    return "--jobs: '" + std::string(text) + "' is no number from 0 to " +
           std::to_string(unsigned(JOBS_MAX));
}

// The default of 1 returns before the checks, so a run without --jobs is never refused here. The
// code relies on platform_usage_error not returning.
unsigned jobs_for_run(const char* program, unsigned jobs, bool with_screen) {
    if (jobs == 1) return 1;
    if (!platform_jobs_supported())
        platform_usage_error(program,
                             "--jobs: this build does its folders one at a time, "
                             "as Windows has no fork; give --jobs=1 or leave it out");
    // The screens show one folder's work at a time.
    if (with_screen)
        platform_usage_error(program,
                             "--jobs: on a screen the folders go one at a time; "
                             "give --plain or --quiet, or redirect the output");
    // Resolved only after the refusals, so --jobs=0 is refused on a screen even where there is a
    // single core. More cores than JOBS_MAX give JOBS_MAX.
    if (jobs == 0) {
        unsigned cores = platform_cores();
        return cores < JOBS_MAX ? cores : JOBS_MAX;
    }
    return jobs;
}

// Fills *out and tells the caller how to go on; it prints nothing and ends nothing itself. The
// options are taken in order and the first help, version or usage error returns at once, so *out
// is complete only with OPTIONS_RUN.
OptionsResult parse_folder_options(int argc, char** argv, FolderOptions* out) {
    enum {
        // Starts above the range of a character, so that a long option's value cannot be mistaken
        // for a short option's letter.
        HELP = 256,
        VERSION,
        YES,
        DRY_RUN,
        PLAIN,
        LOG,
        USERS,
        MIN_AGE,
        SYSLOG,
        QUIET,
        REVIEW,
        JOBS,
        NEW_ONLY
    };
    static const option options[] = {
        {"help", no_argument, nullptr, HELP},
        {"version", no_argument, nullptr, VERSION},
        {"yes", no_argument, nullptr, YES},
        {"dry-run", no_argument, nullptr, DRY_RUN},
        {"plain", no_argument, nullptr, PLAIN},
        {"log", required_argument, nullptr, LOG},
        {"users", required_argument, nullptr, USERS},
        {"min-age", required_argument, nullptr, MIN_AGE},
        {"syslog", no_argument, nullptr, SYSLOG},
        {"quiet", no_argument, nullptr, QUIET},
        {"review", no_argument, nullptr, REVIEW},
        {"jobs", required_argument, nullptr, JOBS},
        {"new-only", no_argument, nullptr, NEW_ONLY},
        {nullptr, 0, nullptr, 0},
    };
    *out = FolderOptions{false, false, false, nullptr, nullptr, argc,
                         -1,    false, false, false,   1,       false};
    // Keeps getopt_long from writing its own messages: the error text goes back to the caller
    // instead.
    opterr = 0;
    optind = 0; // a full reset of getopt's state
    // The leading colon makes a missing argument come back as ':' rather than '?'; both end in the
    // default case, which passes c on to tell them apart.
    for (int c; (c = getopt_long(argc, argv, ":hVynqj:", options, nullptr)) != -1;) {
        switch (c) {
            case 'h':
            case HELP: return {OPTIONS_HELP, ""};
            case 'V':
            case VERSION: return {OPTIONS_VERSION, ""};
            case 'y':
            case YES: out->yes = true; break;
            case 'n':
            case DRY_RUN: out->dry_run = true; break;
            case PLAIN: out->plain = true; break;
            case LOG:
                // Catches --log= with nothing behind it, which getopt_long accepts as an argument.
                if (!*optarg) return {OPTIONS_USAGE, "--log: the file name is empty"};
                out->log_path = optarg;
                break;
            case USERS: out->users = optarg; break;
            case MIN_AGE:
                // The field starts at -1 for an option not given, so --min-age=0 can still be
                // refused by a program that has no such option; elsewhere 0 means off.
                out->min_age = parse_duration(optarg);
                if (out->min_age < 0)
                    return {OPTIONS_USAGE, "--min-age: '" + std::string(optarg) +
                                               "' is no duration such as 90s, 30m, 2h or 1d "
                                               "(at most 3650d)"};
                break;
            case SYSLOG: out->syslog = true; break;
            case 'q':
            case QUIET: out->quiet = true; break;
            // A review is a dry run as well, and so also meets the condition that --quiet sets
            // below.
            case REVIEW: out->review = out->dry_run = true; break;
            case 'j':
            case JOBS: {
                long jobs = parse_jobs(optarg);
                if (jobs < 0) return {OPTIONS_USAGE, jobs_usage_error(optarg)};
                out->jobs = unsigned(jobs);
                break;
            }
            case NEW_ONLY: out->new_only = true; break;
            default: return {OPTIONS_USAGE, platform_option_text(argv, c)};
        }
    }
    // By default getopt_long has moved the options ahead of the operands in argv, so the folders
    // are argv[operands] up to argv[argc - 1], even when an option was typed after a folder.
    out->operands = optind;
    if (out->users && optind < argc)
        return {OPTIONS_USAGE, "--users and FOLDER operands do not go together"};
    // Nothing shows the question of a quiet run.
    if (out->quiet && !out->yes && !out->dry_run)
        return {OPTIONS_USAGE, "--quiet needs --yes or --dry-run: its question is not shown"};
    // Only the length can be judged this early; whether the directory lies on a mapped drive waits
    // for check_users.
    if (out->users && !users_directory_fits(out->users))
        return {OPTIONS_USAGE, "--users: the directory has more than 62 characters"};
    return {OPTIONS_RUN, ""};
}

// --help's lines that both programs share, before and after -n.
static const char help_options[] =
    "\n"
    "  -h, --help         show this help and end\n"
    "  -V, --version      show the program's and this build's version and end\n"
    "  -y, --yes          answer the question with Y and continue at every pause\n";
// Printed as an argument of %s, not as a format, so a percent sign in it needs no doubling.
static const char help_rest[] =
    "      --plain        no screen: the lines of text on standard output, the\n"
    "                     keys from standard input (also chosen when either is\n"
    "                     not a terminal, or TERM is unset or dumb)\n"
    "      --log=FILE     append the run's lines to FILE, with a first and a\n"
    "                     last line (time, version, exit code, counts) and a\n"
    "                     summary line for each folder\n"
    "  -q, --quiet        nothing at all when nothing went wrong; else the errors\n"
    "                     on standard error and on standard output the summary\n"
    "                     line of each folder that had one (with --yes or\n"
    "                     --dry-run)\n"
    "      --syslog       the first and last lines and every error line also\n"
    "                     to the system log (facility daemon)\n"
    "      --users=DIR    work in the folder of every user of DIR's user base\n"
    "                     ZOL.USR (a DOS path such as 'C:\\ZOL'), then in DIR\n"
    "  -j, --jobs=N       with --users or several FOLDERs: up to N folders at once\n"
    "                     (0: as many as there are cores), each folder's lines\n"
    "                     written whole in the run's order; not on a screen\n"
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

// Null unless the run goes over a user base; lost_turn reads it to tell whether a folder's name is
// a DOS directory or a host path.
static void (*user_folder_work)();
// Kept here because the check that platform_start_run is given takes no arguments.
static const char* checked_program;
static const char* checked_users;

// Once the drive map is read, before anything is touched: --users names a
// DOS directory of a mapped drive.
static void check_users() {
    std::string refusal = users_directory_refusal("--users", checked_users);
    if (!refusal.empty()) platform_usage_error(checked_program, refusal.c_str());
}
// What run_over_folders returns and the exit status depends on. folders_not_done is counted apart,
// at a turn's end, for the run's last line.
static unsigned long folders_failed;

// The counts of the run's last line: the program's, then the error lines
// and the folders.  A folder's summary line gives what its turn added.
enum : unsigned { RUN_COUNTS_MAX = 16 };
// Holds pointers to the live counters, not their values, so each reading gives the count of that
// moment.
static PlatformCount run_counts[RUN_COUNTS_MAX];
static unsigned run_count_total;
static unsigned program_counts; // the program's own, then the error lines
// The baseline of the present turn: a counter that stood at 9 here and stands at 12 at the turn's
// end is summarised as 3.
static unsigned long counts_before[RUN_COUNTS_MAX];
static unsigned long folders_done, folders_not_done;

static void take_counts_before() {
    for (unsigned i = 0; i < program_counts; i++) counts_before[i] = *run_counts[i].value;
}

// A folder's summary: what its turn added, or that it could not be done;
// to the log when anything was added, and (in a quiet run) to standard
// output too when the turn had an error line or could not be done.  The
// work in the current directory alone (log false) has the run's last line
// for its summary in the log.
static void summarise_turn(const char* host_path, bool done, bool log) {
    std::string text = done ? "" : "folder not done";
    bool any = !done, failed = !done;
    // A folder that could not be done skips the loop, and its summary is the words alone, without
    // counts.
    for (unsigned i = 0; done && i < program_counts; i++) {
        unsigned long added = *run_counts[i].value - counts_before[i];
        if (added) any = true;
        // The error counter is known by its address, so neither its label nor its place in the
        // list matters.
        if (added && run_counts[i].value == error_lines_counter()) failed = true;
        text +=
            (i == 0 ? "" : ", ") + std::string(run_counts[i].label) + " " + std::to_string(added);
    }
    // A turn that added nothing goes nowhere, and one that added only ordinary counts goes to the
    // log alone. An error line sets both any and failed, and so asks for both places.
    unsigned to =
        (any && log ? unsigned(SUMMARY_TO_LOG) : 0u) | (failed ? unsigned(SUMMARY_TO_OUTPUT) : 0u);
    if (to) platform_summary_line(host_path, text.c_str(), to);
    // The next baseline starts here, so what is added between two serial turns counts towards the
    // later one.
    take_counts_before();
}

static void folder_turn_end(const char* host_path, bool done) {
    (done ? folders_done : folders_not_done)++;
    if (platform_summaries_wanted()) summarise_turn(host_path, done, true);
}

// Three places are held back for the entries added below: with RUN_COUNTS_MAX at 16, at most 13 of
// the program's counts are taken and further ones are dropped.
static void set_run_counts(const PlatformCount* list, unsigned count) {
    run_count_total = 0;
    for (unsigned i = 0; i < count && run_count_total + 3 < RUN_COUNTS_MAX; i++)
        run_counts[run_count_total++] = list[i];
    run_counts[run_count_total++] = {"error lines", error_lines_counter()};
    // Taken between the additions on purpose: the folder summaries then cover the error lines but
    // not the two folder totals.
    program_counts = run_count_total;
    run_counts[run_count_total++] = {"folders done", &folders_done};
    run_counts[run_count_total++] = {"folders failed", &folders_not_done};
    platform_set_counts(run_counts, run_count_total);
    take_counts_before();
}

// --- side by side (--jobs) --------------------------------------------------
//
// Each turn's summary counts what the turn added, and what the run itself
// added since the turn before began (an error line of the walk's), as a run
// one folder at a time counts it: turn_between holds the latter as the turn
// begins, in this process or in its worker.
static bool side_by_side;
static unsigned long turn_between[RUN_COUNTS_MAX];
static unsigned long at_last_turn[RUN_COUNTS_MAX];
static void (*host_folder_work)();

// Must run just before a turn is handed over, and note_last_turn just after it; otherwise an error
// line of the walk would be counted for the wrong folder or for none.
static void take_turn_between() {
    for (unsigned i = 0; i < program_counts; i++)
        turn_between[i] = *run_counts[i].value - at_last_turn[i];
}

static void note_last_turn() {
    for (unsigned i = 0; i < program_counts; i++) at_last_turn[i] = *run_counts[i].value;
}

static void begin_turn() {
    if (!side_by_side) return;
    // Puts the baseline back by what came between: with turn_between 2 and a counter at 7 it
    // becomes 5, and one more error line gives 8 - 5 = 3. The counters are unsigned, so this holds
    // even if the subtraction wraps below zero.
    for (unsigned i = 0; i < program_counts; i++)
        counts_before[i] = *run_counts[i].value - turn_between[i];
}

static void user_turn(const char* directory) {
    begin_turn();
    if (!run_in_dos_folder(directory, user_folder_work)) folders_failed++;
}

// Takes only the folder, as platform_jobs_run calls it; the work to do there comes from
// host_folder_work, which must be set before.
static void host_turn(const char* host_path) {
    begin_turn();
    if (!run_in_host_folder(host_path, host_folder_work)) folders_failed++;
}

// A turn whose worker died: its folder not done, for the reason given.
static void lost_turn(const char* folder, const char* reason) {
    char host_path[HOST_PATH_SIZE];
    if (user_folder_work) {
        report_error(folder, nullptr, "ERROR: folder %#s: %s\a\n", error_name(folder), reason);
        // Without a host path the summary shows the DOS name, so the folder is still named.
        if (dos_entry_host_path(folder, host_path, sizeof host_path) != DOS_OK)
            std::snprintf(host_path, sizeof host_path, "%s", folder);
    } else {
        char text[HOST_SHOWN_SIZE];
        host_show_text(folder, text, sizeof text);
        report_host_error(folder, nullptr, "ERROR: folder %s: %s\a\n", error_name(text), reason);
        std::snprintf(host_path, sizeof host_path, "%s", folder);
    }
    // Both totals are raised here, as the turn that would have raised them did not come to its
    // end.
    folders_failed++;
    folder_turn_end(host_path, false);
}

// With one job it only clears side_by_side, and the turns then run directly in this process.
static void begin_side_by_side(unsigned jobs) {
    side_by_side = jobs > 1;
    if (!side_by_side) return;
    unsigned long* sums[] = {&folders_failed, &folders_done, &folders_not_done,
                             const_cast<unsigned long*>(error_lines_counter())};
    platform_jobs_begin(sums, sizeof sums / sizeof sums[0], lost_turn);
    note_last_turn();
}

static void work_in_user_folder(const char* directory) {
    if (!side_by_side) return user_turn(directory);
    take_turn_between();
    // The user base's own directory last, after every user's folder.
    if (!walk_user_name()) {
        platform_jobs_end();
        user_turn(directory);
    } else {
        platform_jobs_run(user_turn, directory);
    }
    note_last_turn();
}

// Returns how many folders failed. With users the folders list is not used; with neither users nor
// folders, work runs once in the current directory instead of folder_work.
unsigned run_over_folders(const char* users, char** folders, int count, void (*work)(),
                          void (*folder_work)(), unsigned jobs) {
    folders_failed = 0;
    set_folder_turn_end(folder_turn_end);
    take_counts_before();
    // Cleared first, so that lost_turn takes the names of a run over host folders as host paths.
    user_folder_work = nullptr;
    if (users) {
        user_folder_work = folder_work;
        begin_side_by_side(jobs);
        unsigned skipped = walk_user_folders(users, work_in_user_folder);
        // Also reached when no jobs were begun, or when work_in_user_folder has ended them already
        // for the last directory.
        platform_jobs_end();
        // The walk reports the folders it skipped only as a number, so they are added to both
        // totals here.
        folders_failed += skipped;
        folders_not_done += skipped;
    } else if (count > 1 && jobs > 1) {
        host_folder_work = folder_work;
        begin_side_by_side(jobs);
        for (int i = 0; i < count; i++) {
            take_turn_between();
            platform_jobs_run(host_turn, folders[i]);
            note_last_turn();
        }
        platform_jobs_end();
    } else if (count > 0) {
        for (int i = 0; i < count; i++)
            if (!run_in_host_folder(folders[i], folder_work)) folders_failed++;
    } else {
        // Stays empty when the working folder cannot be told; the summary then gets a null path.
        char here[HOST_PATH_SIZE] = "";
        if (host_working_folder(here, sizeof here)) platform_log_folder(here);
        work();
        platform_log_folder(nullptr);
        // Counted by hand, since this branch does not go through the folder runners that end a
        // turn.
        folders_done++;
        if (platform_summaries_wanted()) summarise_turn(*here ? here : nullptr, true, false);
    }
    set_folder_turn_end(nullptr);
    side_by_side = false;
    return unsigned(folders_failed);
}

int run_folder_program(const FolderProgram* p, int argc, char** argv) {
    FolderOptions o;
    OptionsResult parsed = parse_folder_options(argc, argv, &o);
    switch (parsed.end) {
        case OPTIONS_HELP:
            std::printf("%s%s%s%s%s", p->about, help_options, p->dry_run_help, help_rest,
                        platform_help_note());
            return EXIT_DONE;
        case OPTIONS_VERSION:
            std::printf("%s %s\n%s, %s\n", p->name, platform_version(), p->texts->program_line,
                        p->texts->version_line);
            return EXIT_DONE;
        // Has no break: platform_usage_error must not return, or the run would start with options
        // that were refused.
        case OPTIONS_USAGE: platform_usage_error(p->name, parsed.usage_error.c_str());
        case OPTIONS_RUN: break;
    }
    // Compares with 0 inclusive, so even --min-age=0 is refused where the program has no place to
    // store it.
    if (o.min_age >= 0 && !p->min_age)
        platform_usage_error(p->name, "--min-age: this program keeps no file by its age");
    if (p->min_age) *p->min_age = o.min_age > 0 ? o.min_age : 0;
    if (o.review && !p->review)
        platform_usage_error(p->name, "--review: this program has nothing to review");
    if (p->review) *p->review = o.review;
    if (o.new_only && !p->new_only)
        platform_usage_error(p->name, "--new-only: this program lists no appointments");
    if (p->new_only) *p->new_only = o.new_only;
    unsigned jobs =
        jobs_for_run(p->name, o.jobs, platform_stdout_terminal() && !o.plain && !o.quiet);
    // Comes after jobs_for_run, so a --jobs that cannot be honoured is refused even when there is
    // only one folder.
    if (!o.users && argc - o.operands < 2) jobs = 1; // one folder
    // Done before platform_start_run, and only when more than one job is left.
    if (jobs > 1) platform_jobs_prepare(p->name, jobs);
    // Both must be set before platform_start_run, which is handed check_users.
    checked_program = p->name;
    checked_users = o.users;
    PlatformRun run = {.program = p->name,
                       .plain = o.plain,
                       .log_path = o.log_path,
                       .check = o.users ? check_users : nullptr,
                       .syslog = o.syslog,
                       .quiet = o.quiet,
                       .users = o.users};
    *p->dry_run = o.dry_run;

    unsigned failed = 0;
    platform_start_run(&run);
    // The counts behind the program's own come with their option only.
    unsigned extra =
        (o.min_age > 0 ? p->min_age_counts : 0) + (o.new_only ? p->new_only_counts : 0);
    // The optional counts lie behind the program's own in the same list: with count_count 4 and
    // min_age_counts 1, --min-age takes five entries and a run without it four.
    set_run_counts(o.dry_run ? p->dry_counts : p->counts, p->count_count + extra);
    // A dry run changes nothing: it answers the question itself, and
    // without a screen stops at no pause (on a screen its pauses stay, so
    // that what it found can be read before the screen is cleared).
    bool answered = o.yes || o.dry_run;
    set_pauses_continue(o.yes || (o.dry_run && platform_plain_mode()));
    video_init();
    set_screen_texts(p->texts);
    show_info_screen();
    print_centred(19, p->question);
    // An answer other than Y skips the work; failed then stays 0, and only an error line can
    // change the exit status.
    if (prompt_choice_answer("NY", answered ? 'Y' : 0) == 'Y') {
        show_title_bar();
        if (o.dry_run) screen_printf("%s", p->dry_start);
        failed = run_over_folders(o.users, argv + o.operands, argc - o.operands, p->work,
                                  p->folder_work, jobs);
        if (o.dry_run) screen_printf("Dry run: nothing was changed.\n");
        pause_or_abort();
    }
    reset_screen();
    // Both are tested, so a failed folder gives EXIT_ERROR_LINES even if no error line was counted
    // for it.
    platform_exit(error_lines_shown() || failed ? EXIT_ERROR_LINES : EXIT_DONE);
}
