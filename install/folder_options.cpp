#include "install/folder_options.h"
#include <getopt.h>
#include "install/users.h"

OptionsResult parse_folder_options(int argc, char** argv, FolderOptions* out) {
    static const option options[] = {
        {"help", no_argument, nullptr, 'h'},        {"version", no_argument, nullptr, 'V'},
        {"yes", no_argument, nullptr, 'y'},         {"dry-run", no_argument, nullptr, 'n'},
        {"plain", no_argument, nullptr, 'p'},       {"log", required_argument, nullptr, 'l'},
        {"users", required_argument, nullptr, 'u'}, {nullptr, 0, nullptr, 0},
    };
    *out = FolderOptions{false, false, false, nullptr, nullptr, argc};
    opterr = 0;
    optind = 0; // a full reset of getopt's state
    for (int c; (c = getopt_long(argc, argv, ":hVyn", options, nullptr)) != -1;) {
        switch (c) {
            case 'h': return {OPTIONS_HELP, ""};
            case 'V': return {OPTIONS_VERSION, ""};
            case 'y': out->yes = true; break;
            case 'n': out->dry_run = true; break;
            case 'p': out->plain = true; break;
            case 'l': out->log_path = optarg; break;
            case 'u': out->users = optarg; break;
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
