/*
 * Turns the command line into an InstallOptions whose answers are the same keys the installer's
 * prompts return, so a given option stands in for a key press. getopt_long splits the arguments,
 * two helpers check and convert the values, and the first error ends the parse with its text.
 * Rules between options are checked after the loop, when all of them are known, and the defaults
 * of --yes are filled in last. Nothing is printed and no process is ended here; the caller acts on
 * the result. The length of the qualified directory is a separate check, to be called once the
 * drive map exists.
 */
#include "install/options.h"
#include <getopt.h>
#include <cstdint>
#include <cstring>
#include "install/readme.h"
#include "install/state.h"
#include "site/users.h"

// A field's answer as the editor takes it: at most width characters, no
// blank or control code, letters in upper case.  The usage error's text,
// or "" with *value set.
static std::string field_answer(const char* option, const char* text, size_t width,
                                std::string* value) {
    *value = text;
    if (value->size() > width)
        return std::string(option) + ": more than " + std::to_string(width) + " characters";
    // Empty text passes this loop and is accepted as an empty answer.
    for (char& c : *value) {
        // Compared as unsigned: where char is signed, a byte such as 0x84 would be negative and be
        // refused as a control character. Such bytes pass through without a case change.
        uint8_t u = uint8_t(c);
        if (u <= ' ' || u == 127) return std::string(option) + ": no blank or control character";
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return "";
}

// The key of value among words, or 0 with the usage error's text.
static unsigned word_answer(const char* option, const char* value, const char* const* words,
                            const char* keys, std::string* error) {
    // words ends with a null pointer and keys runs parallel to it: "novell" at index 2 gives '3'
    // from "123". The match is exact, so "Novell" is refused.
    for (unsigned i = 0; words[i]; i++)
        if (std::strcmp(value, words[i]) == 0) return uint8_t(keys[i]);
    *error = std::string(option) + ": '" + value + "' is none of";
    // Lists the accepted words after the message, for example "--network: 'x' is none of none,
    // netbios, novell".
    for (unsigned i = 0; words[i]; i++) *error += std::string(i ? ", " : " ") + words[i];
    return 0;
}

OptionsResult parse_install_options(int argc, char** argv, InstallOptions* out) {
    enum {
        // Starts above the range of a character, so that no long option's code can equal 'h', 'V',
        // 'y' or getopt's own '?' and ':'.
        HELP = 256,
        VERSION,
        YES,
        DIR,
        UPGRADE,
        REMOVE_OLD,
        NETWORK,
        README,
        PRINT,
        PLAIN,
        LOG,
        SYSLOG,
        LIST_USERS
    };
    static const option options[] = {
        {"help", no_argument, nullptr, HELP},
        {"version", no_argument, nullptr, VERSION},
        {"yes", no_argument, nullptr, YES},
        {"dir", required_argument, nullptr, DIR},
        {"upgrade", no_argument, nullptr, UPGRADE},
        {"remove-old", no_argument, nullptr, REMOVE_OLD},
        {"network", required_argument, nullptr, NETWORK},
        {"readme", required_argument, nullptr, README},
        {"print", required_argument, nullptr, PRINT},
        {"plain", no_argument, nullptr, PLAIN},
        {"log", required_argument, nullptr, LOG},
        {"syslog", no_argument, nullptr, SYSLOG},
        {"list-users", required_argument, nullptr, LIST_USERS},
        {nullptr, 0, nullptr, 0},
    };
    static const char* const networks[] = {"none", "netbios", "novell", nullptr};
    static const char* const readme_words[] = {"skip", "show", nullptr};
    InstallOptions& o = *out;
    o = InstallOptions{};
    std::string error;
    // Keeps getopt from printing its own messages. Together with the leading ':' in the option
    // string, a missing value returns ':' and an unknown option '?', and both reach the default
    // case.
    opterr = 0;
    optind = 0; // a full reset of getopt's state
    for (int c; (c = getopt_long(argc, argv, ":hVy", options, nullptr)) != -1;) {
        switch (c) {
            case 'h':
            case HELP: return {OPTIONS_HELP, ""};
            case 'V':
            case VERSION: return {OPTIONS_VERSION, ""};
            case 'y':
            case YES: o.yes = true; break;
            case DIR:
                error = field_answer("--dir", optarg, DIRECTORY_ENTRY_MAX, &o.directory);
                o.directory_given = true;
                break;
            case UPGRADE:
            case REMOVE_OLD:
                // Giving the same choice twice is accepted; only the opposite one is refused.
                if (o.choice && o.choice != (c == UPGRADE ? '1' : '2'))
                    return {OPTIONS_USAGE, "--upgrade and --remove-old do not go together"};
                o.choice = c == UPGRADE ? '1' : '2';
                break;
            case NETWORK:
                o.network = word_answer("--network", optarg, networks, "123", &error);
                break;
            case README:
                o.view_readme = word_answer("--readme", optarg, readme_words, "NY", &error);
                break;
            case PRINT:
                // Only the lower-case word is the keyword; "SKIP" would be taken as a file name.
                // Clearing the name drops one left by an earlier --print, as the last --print
                // wins.
                if (std::strcmp(optarg, "skip") == 0) {
                    o.print_readme = 'N';
                    o.print_name.clear();
                } else {
                    error = field_answer("--print", optarg, OUTPUT_NAME_MAX, &o.print_name);
                    o.print_readme = 'Y';
                }
                break;
            case PLAIN: o.plain = true; break;
            case LOG:
                if (!*optarg) return {OPTIONS_USAGE, "--log: the file name is empty"};
                // Points into argv without a copy, as list_users does, so argv has to outlive the
                // options.
                o.log_path = optarg;
                break;
            case SYSLOG: o.syslog = true; break;
            case LIST_USERS:
                if (!users_directory_fits(optarg))
                    return {OPTIONS_USAGE,
                            "--list-users: the directory has more than 62 characters"};
                o.list_users = optarg;
                break;
            default: return {OPTIONS_USAGE, platform_option_text(argv, c)};
        }
        // One place for the errors of field_answer and word_answer, whose cases only break out of
        // the switch.
        if (!error.empty()) return {OPTIONS_USAGE, error};
    }
    if (optind < argc)
        return {OPTIONS_USAGE, "unexpected argument '" + std::string(argv[optind]) + "'"};
    // Names the other options one by one; a new option has to be added here to be refused beside
    // --list-users.
    if (o.list_users && (o.yes || o.plain || o.log_path || o.syslog || o.directory_given ||
                         o.choice || o.network || o.view_readme || o.print_readme))
        return {OPTIONS_USAGE, "--list-users goes with no other option"};
    // Has to stay ahead of the --yes defaults. Were they filled in first, "--remove-old --yes"
    // would carry 'N' for both README answers and be refused here.
    if (o.choice == '2' && (o.network || o.view_readme || o.print_readme))
        return {OPTIONS_USAGE,
                "--network, --readme and --print go with choice 1, not --remove-old"};
    // Fills only what is still open: "--yes --print=LPT1" gives 'N' for viewing and keeps 'Y' for
    // printing. Directory, choice and network are left alone, so those not given are still asked.
    if (o.yes) {
        if (!o.view_readme) o.view_readme = 'N';
        if (!o.print_readme) o.print_readme = 'N';
    }
    return {OPTIONS_RUN, ""};
}

std::string install_directory_error(const char* directory) {
    char qualified[QUALIFY_BUFFER_SIZE];
    qualify_directory(qualified, directory);
    // The same bound as in set_install_directory, applied early so that a bad --dir is a usage
    // error and not an abort in mid-run. The 62 in the message is fixed text and does not follow
    // the array's size.
    if (std::strlen(qualified) <= sizeof install_directory - 2) return "";
    return "--dir: the directory " + std::string(qualified) + " has more than 62 characters";
}
