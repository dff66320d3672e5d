// The programs' entry on Windows.  The C library hands main its arguments
// in the ANSI code page, copied before any code of ours runs, and so
// unable to hold every name; its wide entry has them whole.  They go on
// to the program's own main, which the Windows build calls zol_main
// (zol_program in CMakeLists.txt), as UTF-8, as on Linux, with "/?", how
// Windows asks a program for its help, as --help.
#include <cwchar>
#include <string>
#include <vector>
#include "platform/host/win32/utf8.h"

int zol_main(int argc, char** argv);

int wmain(int argc, wchar_t** wide_argv) {
    static std::vector<std::string> arguments; // kept until the process ends
    static std::vector<char*> argv;
    for (int i = 0; i < argc; i++)
        arguments.push_back(i > 0 && std::wcscmp(wide_argv[i], L"/?") == 0 ? "--help"
                                                                           : narrow(wide_argv[i]));
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return zol_main(argc, argv.data());
}
