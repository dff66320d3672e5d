// The installer's options: parsed from an argv without ending the process,
// so that main() acts on the result and the parse can be run again on
// other arguments.
#pragma once
#include <string>
#include "platform/platform.h"

// The answers keep the keys of InstallAnswers (0: the user is asked).
struct InstallOptions {
    bool yes;             // -y, --yes
    bool plain;           // --plain
    const char* log_path; // --log, or null
    bool syslog;          // --syslog
    bool directory_given; // --dir: directory, in upper case
    std::string directory;
    unsigned choice;       // '1' --upgrade, '2' --remove-old
    unsigned network;      // --network: '1' none, '2' netbios, '3' novell
    unsigned view_readme;  // --readme: 'N' skip, 'Y' show
    unsigned print_readme; // --print: 'N' skip, 'Y' print to print_name
    std::string print_name;
    const char* list_users; // --list-users: the directory, or null
};

// Parses argv from a fresh getopt state.  With OPTIONS_RUN, out holds the
// options; otherwise the first thing that ends the parse (help, version or
// a usage error, in argv's order).
OptionsResult parse_install_options(int argc, char** argv, InstallOptions* out);

// The check of --dir that needs the drive map: the usage error's text when
// the qualified directory leaves no room for its backslash, else "".
std::string install_directory_error(const char* directory);
