// The options of the programs that work in folders (calmove, posttidy):
// parsed from an argv without ending the process, so that main() acts on
// the result and the parse can be run again on other arguments.
#pragma once
#include "console/console.h"
#include "platform/platform.h"

struct FolderOptions {
    bool yes;             // -y, --yes
    bool dry_run;         // -n, --dry-run
    bool plain;           // --plain
    const char* log_path; // --log, or null
    const char* users;    // --users, or null
    int operands;         // argv's index of the first FOLDER (argc: none)
    long min_age;         // --min-age in seconds, or -1
    bool syslog;          // --syslog
    bool quiet;           // -q, --quiet
    bool review;          // --review (a dry run)
    unsigned jobs;        // -j, --jobs: folders at once (0: as many as cores; default 1)
    bool new_only;        // --new-only
};

enum : long { DURATION_MAX = 3650L * 86400 }; // ten years, in seconds

// A duration as --min-age takes it: digits, then s, m, h or d (none:
// seconds); its seconds, or -1 for anything else or past DURATION_MAX.
long parse_duration(const char* text);

// A number of folders at once as --jobs takes it: 0 (as many as the
// process has cores) to JOBS_MAX; -1 for anything else.
long parse_jobs(const char* text);
// The usage error of a --jobs value that parse_jobs refuses.
std::string jobs_usage_error(const char* text);
// The folders at once that --jobs=N asks for: N, or for 0 the cores this
// process may use (at most JOBS_MAX).  Refuses with a usage error (exit code
// 2) what this run cannot take: more than one where the build has no fork,
// or on a screen (standard output a terminal, with_screen).
unsigned jobs_for_run(const char* program, unsigned jobs, bool with_screen);

// Parses argv (which getopt_long may reorder: the FOLDERs end up last),
// from a fresh getopt state.  With OPTIONS_RUN, out holds the options;
// otherwise the first thing that ends the parse (help, version or a usage
// error, in argv's order).
OptionsResult parse_folder_options(int argc, char** argv, FolderOptions* out);

// A program that works in folders (calmove, posttidy): its texts, counts
// and work, for the frame that both share.
struct FolderProgram {
    const char* name;                // "zol-posttidy"
    const char* about;               // --help's first lines: usage, what it does
    const char* dry_run_help;        // --help's lines of -n, --dry-run (and --min-age)
    const ScreenTexts* texts;        // the version line of --version comes from here
    const char* question;            // the one-key question on row 19
    const PlatformCount* counts;     // the log's counts, of a run ...
    const PlatformCount* dry_counts; // ... and of a dry run
    unsigned count_count;
    unsigned min_age_counts; // the counts behind count_count, with --min-age only
    bool* dry_run;           // set from --dry-run
    const char* dry_start;   // a dry run's first line
    void (*work)();          // the work in the current directory
    void (*folder_work)();   // ... in each folder of a run over folders
    long* min_age;           // set from --min-age (0 without it); null: no --min-age
    bool* review;            // set from --review (a dry run); null: no --review
    bool* new_only;          // set from --new-only; null: no --new-only
    // The counts behind count_count with --new-only only (a program has
    // those of --min-age or of --new-only, not both).
    unsigned new_only_counts;
};

// The work of a run: in the folder of every user of the user base in the
// DOS directory users and then in that directory (when users is given), in
// each of the count host folders (when there are some), or else in the
// current directory.  With jobs above 1 (and platform_jobs_prepare done) the
// folders of users or of several operands run side by side, that many at
// once, the user base's own directory last, after every user's folder has
// ended.  Returns the folders that could not be worked in.
unsigned run_over_folders(const char* users, char** folders, int count, void (*work)(),
                          void (*folder_work)(), unsigned jobs = 1);

// The whole run: options, the information screen and question, the work in
// the current directory, the FOLDERs or the folders of --users, the pause,
// the end.  Returns only for --help and --version (the exit code).
int run_folder_program(const FolderProgram* program, int argc, char** argv);
