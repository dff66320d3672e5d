// install: installs or upgrades the product from its distribution disks.
#include <cstdio>
#include <string>
#include "install/list_users.h"
#include "install/main_flow.h"
#include "install/options.h"
#include "install/state.h"
#include "platform/dos/dos.h"
#include "platform/platform.h"
#include "site/users.h"

static const char program[] = "zol-install";

// The limits in this text are typed in by hand: 49 is DIRECTORY_ENTRY_MAX and 23 is
// OUTPUT_NAME_MAX, so a change to either constant has to be made here too. Status 3 comes from the
// end of install_main, which returns it when error lines were shown.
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
    "      --syslog            the first and last lines and every error line also\n"
    "                          to the system log (facility daemon)\n"
    "      --list-users=DIR    list the user base ZOL.USR of DIR (a DOS path such\n"
    "                          as 'C:\\ZOL') as the walk reads it: each user's\n"
    "                          name and directory, and whether the walk would\n"
    "                          visit it; needs no distribution\n"
    "\n"
    "End of input answers as ESC does: an unanswered question changes nothing.\n"
    "\n"
    "Exit status:\n"
    "  0  the work ended and showed no error line\n"
    "  1  the user's abort (ESC, end of input), a fatal end, a refused start;\n"
    "     --list-users: the user base is missing or damaged\n"
    "  2  a usage error; nothing was touched\n"
    "  3  the work ran to its end but showed an error line (ERROR..., \"Cannot\n"
    "     open file README.DOC\", \"Error writing to device\")\n"
    "  128+N  ended by signal N\n";

// Holds the addresses of the counters, not their values, because the table is set up before the
// first file is copied. The number of rows is passed separately in program_main, so a new row
// needs that number raised as well.
static const PlatformCount counts[] = {
    {"files copied", &files_copied},
    {"failed", &files_failed},
};

static InstallOptions options; // install_answers points into its strings

// Handed to platform_start_run as the run's check rather than called during the parse, because
// qualifying the directory needs the drive map. A null directory means that --dir was not given;
// the user then types one, and set_install_directory checks its length.
static void check_directory() {
    if (!install_answers.directory) return;
    std::string error = install_directory_error(install_answers.directory);
    if (!error.empty()) platform_usage_error(program, error.c_str());
}

// Turns the parse result into one of three paths: a text and an immediate end, the user list, or
// an installer run. Options reach the installer only through install_answers and the PlatformRun,
// so a new option that the flow asks about has to be copied here.
static int program_main(int argc, char** argv) {
    InstallOptions& o = options;
    OptionsResult parsed = parse_install_options(argc, argv, &o);
    switch (parsed.end) {
        case OPTIONS_HELP:
            std::fputs(usage, stdout);
            std::fputs(platform_help_note(), stdout);
            return EXIT_DONE;
        case OPTIONS_VERSION:
            std::printf("%s %s\n%s, Version 4.90\n", program, platform_version(),
                        install_texts.program_line);
            return EXIT_DONE;
        // No break follows: this case counts on platform_usage_error not returning. If it did
        // return, control would fall into OPTIONS_RUN and start work with half-parsed options.
        case OPTIONS_USAGE: platform_usage_error(program, parsed.usage_error.c_str());
        case OPTIONS_RUN: break;
    }
    if (o.list_users) {
        // Only the drive map: no screen, no distribution, nothing written.
        dos_set_program(program);
        // Past this point the paths that leave this block call dos_finish first, including the
        // refusal below, which has to do so before platform_usage_error ends the program.
        if (!dos_init()) return EXIT_FAILED;
        std::string refusal = users_directory_refusal("--list-users", o.list_users);
        if (!refusal.empty()) {
            dos_finish();
            platform_usage_error(program, refusal.c_str());
        }
        int code = list_user_base(program, o.list_users);
        dos_finish();
        return code;
    }
    InstallAnswers& a = install_answers;
    // Tests the flag and not the string's length, so an empty --dir= still counts as an answer and
    // is not mistaken for a question left open.
    a.directory = o.directory_given ? o.directory.c_str() : nullptr;
    a.choice = o.choice;
    a.network = o.network;
    a.view_readme = o.view_readme;
    a.print_readme = o.print_readme;
    // A name is passed on only with 'Y'. With --yes alone print_readme is 'N', so print_readme
    // returns before it would ask for a device and the name stays null.
    a.print_name = o.print_readme == 'Y' ? o.print_name.c_str() : nullptr;
    PlatformRun run = {.program = program,
                       .plain = o.plain,
                       .log_path = o.log_path,
                       .check = check_directory,
                       .syslog = o.syslog};
    bool yes = o.yes;

    // The run is started before install_main so that check_directory can refuse a bad --dir before
    // the installer has drawn a screen or created a directory.
    platform_start_run(&run);
    // The 2 is the number of rows in counts.
    platform_set_counts(counts, 2);
    set_pauses_continue(yes);
    // The installer's return value becomes the exit code. Nothing is returned after this call, so
    // it must not come back.
    platform_exit(install_main());
}

// Every end of the program, from however deep a frame, unwinds to here.
int main(int argc, char** argv) {
    return platform_main(program_main, argc, argv);
}
