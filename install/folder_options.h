// The options of the programs that work in folders (calmove, posttidy):
// parsed from an argv without ending the process, so that main() acts on
// the result and the parse can be run again on other arguments.
#pragma once
#include "platform/platform.h"

struct FolderOptions {
    bool yes;             // -y, --yes
    bool dry_run;         // -n, --dry-run
    bool plain;           // --plain
    const char* log_path; // --log, or null
    const char* users;    // --users, or null
    int operands;         // argv's index of the first FOLDER (argc: none)
};

// Parses argv (which getopt_long may reorder: the FOLDERs end up last),
// from a fresh getopt state.  With OPTIONS_RUN, out holds the options;
// otherwise the first thing that ends the parse (help, version or a usage
// error, in argv's order).
OptionsResult parse_folder_options(int argc, char** argv, FolderOptions* out);
