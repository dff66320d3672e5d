// install: installs or upgrades the product from its distribution disks.
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>
#include "install/main_flow.h"
#include "install/state.h"
#include "platform/platform.h"

static const char program[] = "zol-install";

static const char usage[] =
    "Usage: zol-install [OPTION]...\n"
    "Installs the product from its distribution disk (run it in the folder that\n"
    "holds INSTALL.EXE) or removes the program files of older versions.\n"
    "Questions no option answers are asked as usual.\n"
    "\n"
    "  -h, --help              show this help and end\n"
    "  -V, --version           show the program's and this build's version and end\n"
    "  -y, --yes               continue at every pause; both README questions are\n"
    "                          answered N unless --readme or --print says otherwise\n"
    "      --dir=DIR           the install directory (a DOS path, at most 49\n"
    "                          characters, no blank), such as 'C:\\ZOL'\n"
    "      --upgrade           choice 1: install this version\n"
    "      --remove-old        choice 2: remove the program files of older versions\n"
    "      --network=KIND      the network: none, netbios or novell\n"
    "      --readme=WHAT       skip or show README.DOC\n"
    "      --print=WHERE       skip, or print README.DOC to WHERE (a DOS device such\n"
    "                          as LPT1, or a file; at most 23 characters)\n"
    "      --plain             no screen: the lines of text on standard output, the\n"
    "                          keys from standard input (also chosen when either is\n"
    "                          not a terminal, or TERM is unset or dumb)\n"
    "      --log=FILE          append the run's lines to FILE, with a first and a\n"
    "                          last line (time, version, exit code, counts)\n"
    "\n"
    "End of input answers as ESC does: an unanswered question changes nothing.\n"
    "\n"
    "Exit status:\n"
    "  0  the work ended and showed no error line\n"
    "  1  the user's abort (ESC, end of input), a fatal end, a refused start\n"
    "  2  a usage error; nothing was touched\n"
    "  3  the work ran to its end but showed an error line (ERROR..., \"Cannot\n"
    "     open file README.DOC\", \"Error writing to device\")\n"
    "  128+N  ended by signal N\n";

static const PlatformCount counts[] = {
    {"files copied", &files_copied},
    {"failed", &files_failed},
};

// A field's answer as the editor takes it: at most width characters, no
// blank or control code, letters in upper case.
static std::string field_answer(const char* option, const char* text, size_t width) {
    std::string value = text;
    if (value.size() > width)
        platform_usage_error(
            program,
            (std::string(option) + ": more than " + std::to_string(width) + " characters").c_str());
    for (char& c : value) {
        uint8_t u = uint8_t(c);
        if (u <= ' ' || u == 127)
            platform_usage_error(program,
                                 (std::string(option) + ": no blank or control character").c_str());
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return value;
}

static std::string directory_answer, print_answer;

// The qualified install directory must leave room for its backslash.
static void check_directory() {
    if (!install_answers.directory) return;
    char qualified[QUALIFY_BUFFER_SIZE];
    qualify_directory(qualified, install_answers.directory);
    if (std::strlen(qualified) > sizeof install_directory - 2)
        platform_usage_error(program, ("--dir: the directory " + std::string(qualified) +
                                       " has more than 62 characters")
                                          .c_str());
}

static unsigned word_answer(const char* option, const char* value, const char* const* words,
                            const char* keys) {
    for (unsigned i = 0; words[i]; i++)
        if (std::strcmp(value, words[i]) == 0) return uint8_t(keys[i]);
    std::string text = std::string(option) + ": '" + value + "' is none of";
    for (unsigned i = 0; words[i]; i++) text += std::string(i ? ", " : " ") + words[i];
    platform_usage_error(program, text.c_str());
}

int main(int argc, char** argv) {
    enum { DIR = 256, UPGRADE, REMOVE_OLD, NETWORK, README, PRINT, PLAIN, LOG };
    static const option options[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {"yes", no_argument, nullptr, 'y'},
        {"dir", required_argument, nullptr, DIR},
        {"upgrade", no_argument, nullptr, UPGRADE},
        {"remove-old", no_argument, nullptr, REMOVE_OLD},
        {"network", required_argument, nullptr, NETWORK},
        {"readme", required_argument, nullptr, README},
        {"print", required_argument, nullptr, PRINT},
        {"plain", no_argument, nullptr, PLAIN},
        {"log", required_argument, nullptr, LOG},
        {nullptr, 0, nullptr, 0},
    };
    static const char* const networks[] = {"none", "netbios", "novell", nullptr};
    static const char* const readme_words[] = {"skip", "show", nullptr};
    PlatformRun run = {program, false, nullptr, check_directory};
    InstallAnswers& a = install_answers;
    bool yes = false;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":hVy", options, nullptr)) != -1;) {
        switch (c) {
            case 'h': std::fputs(usage, stdout); return EXIT_DONE;
            case 'V':
                std::printf("%s %s\n%s, Version 4.90\n", program, platform_version(),
                            install_texts.program_line);
                return EXIT_DONE;
            case 'y': yes = true; break;
            case DIR:
                directory_answer = field_answer("--dir", optarg, 49);
                a.directory = directory_answer.c_str();
                break;
            case UPGRADE:
            case REMOVE_OLD:
                if (a.choice && a.choice != (c == UPGRADE ? '1' : '2'))
                    platform_usage_error(program, "--upgrade and --remove-old do not go together");
                a.choice = c == UPGRADE ? '1' : '2';
                break;
            case NETWORK: a.network = word_answer("--network", optarg, networks, "123"); break;
            case README: a.view_readme = word_answer("--readme", optarg, readme_words, "NY"); break;
            case PRINT:
                if (std::strcmp(optarg, "skip") == 0) {
                    a.print_readme = 'N';
                    a.print_name = nullptr;
                } else {
                    print_answer = field_answer("--print", optarg, 23);
                    a.print_readme = 'Y';
                    a.print_name = print_answer.c_str();
                }
                break;
            case PLAIN: run.plain = true; break;
            case LOG: run.log_path = optarg; break;
            default: platform_option_error(program, argv, c);
        }
    }
    if (optind < argc)
        platform_usage_error(program,
                             ("unexpected argument '" + std::string(argv[optind]) + "'").c_str());
    if (a.choice == '2' && (a.network || a.view_readme || a.print_readme))
        platform_usage_error(program,
                             "--network, --readme and --print go with choice 1, not --remove-old");
    if (yes) {
        if (!a.view_readme) a.view_readme = 'N';
        if (!a.print_readme) a.print_readme = 'N';
    }

    platform_start_run(&run);
    platform_set_counts(counts, 2);
    set_pauses_continue(yes);
    platform_exit(install_main());
}
