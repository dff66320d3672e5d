/*
 * Turns an argv into a FolderOptions and a result code, leaving printing and exit to the caller.
 * The loop returns at the first help, version or faulty option, so what follows it is not looked
 * at. The rules on --users wait until the loop has ended, because only then has getopt_long moved
 * the operands to the end and left optind at the first of them.
 */
#include "install/folder_options.h"
#include <getopt.h>
#include "install/users.h"

OptionsResult parse_folder_options(int argc, char** argv, FolderOptions* out) {
    // Starts at 256, above the character codes, so that a long option cannot clash with a short
    // letter or with getopt's '?' and ':'.
    enum { HELP = 256, VERSION, YES, DRY_RUN, PLAIN, LOG, USERS };
    static const option options[] = {
        {"help", no_argument, nullptr, HELP},         {"version", no_argument, nullptr, VERSION},
        {"yes", no_argument, nullptr, YES},           {"dry-run", no_argument, nullptr, DRY_RUN},
        {"plain", no_argument, nullptr, PLAIN},       {"log", required_argument, nullptr, LOG},
        {"users", required_argument, nullptr, USERS}, {nullptr, 0, nullptr, 0},
    };
    *out = FolderOptions{false, false, false, nullptr, nullptr, argc};
    opterr = 0;
    optind = 0; // a full reset of getopt's state
    for (int c; (c = getopt_long(argc, argv, ":hVyn", options, nullptr)) != -1;) {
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
                if (!*optarg) return {OPTIONS_USAGE, "--log: the file name is empty"};
                out->log_path = optarg;
                break;
            case USERS: out->users = optarg; break;
            default: return {OPTIONS_USAGE, platform_option_text(argv, c)};
        }
    }
    out->operands = optind;
    if (out->users && optind < argc)
        return {OPTIONS_USAGE, "--users and FOLDER operands do not go together"};
    if (out->users && !users_directory_fits(out->users))
        return {OPTIONS_USAGE, "--users: the directory has more than 62 characters"};
    return {OPTIONS_RUN, ""};
}
