// The options' side of the start: usage errors and getopt_long's answers
// in words.
#include <cstdlib>
#include <string>
#include <getopt.h>
#include "platform/dos/dos.h"
#include "platform/host/hostio.h"
#include "platform/platform.h"

std::string platform_usage_line(const char* program, const char* text) {
    // The text may hold what was typed.
    char shown[HOST_SHOWN_SIZE];
    host_show_text(text, shown, sizeof shown);
    return std::string(program) + ": " + shown + ". Try '--help'.\n";
}

void platform_usage_error(const char* program, const char* text) {
    std::string line = platform_usage_line(program, text);
    line.pop_back();
    const char* parts[] = {line.c_str()};
    host_stderr_line(parts, 1);
    platform_exit(EXIT_USAGE);
}

std::string platform_option_text(char** argv, int c) {
    // A long option is named as typed (without its value), a short one by
    // its byte: getopt_long's optopt is 0 or the long option's value, from
    // 256 on, or the short option's byte.  Only a long option's word is
    // the one before optind: in "-xy" the error of x comes with optind
    // still at the word.
    bool is_long = optopt == 0 || optopt >= 256;
    std::string option = is_long ? std::string(argv[optind - 1]) : std::string("-") + char(optopt);
    size_t equals = option.find('=');
    if (equals != std::string::npos && equals > 2) option.resize(equals); // "--=x" as typed
    return c == ':'                 ? "option '" + option + "' needs a value"
           : is_long && optopt != 0 ? "option '" + option + "' takes no value"
                                    : "unknown option '" + option + "'";
}
