// The Win32 port of platform/host/system.h, but for the start
// (start.cpp: linked only into what starts a program).
#include "platform/host/system.h"
#include <windows.h>
#include <csignal>
#include <ctime>
#include <unistd.h>
#include "platform/host/win32/eventlog.h"
#include "platform/host/win32/utf8.h"

// Answers the host layer's questions about Windows: whether a console is attached, who the user
// is, how local time differs from UTC, how paths split, and how logging and ending signals work.
// The functions stand alone, except that host_path_root first runs host_path_separators, so its
// own parsing meets only forward slashes.
bool host_screen() {
    DWORD mode;
    // GetConsoleMode fails on a file or pipe, so redirecting either end gives false; the mode
    // itself is not used.
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
           GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

std::string host_user_name() {
    wchar_t name[257];
    DWORD size = 257;
    if (!GetUserNameW(name, &size)) return "?";
    return narrow(name);
}

long host_utc_offset() {
    time_t now = std::time(nullptr);
    struct tm local;
    if (localtime_s(&local, &now) != 0) return 0;
    // The local fields are read back as if they were UTC: at UTC+2 the result is 7200, daylight
    // saving included.
    return long(_mkgmtime(&local) - now);
}

const char* host_help_note() {
    return "\n"
           "On Windows: /? is --help; plain mode is also chosen when standard input or\n"
           "output is not a console (TERM plays no part); --syslog writes to the\n"
           "Application event log; zol-calendar pushes to no CalDAV server.  More in\n"
           "README.txt.\n";
}

bool host_absolute_path(const char* path) {
    char letter = char(path[0] | 0x20);
    // "C:x" is relative to the drive's current folder, so a separator must follow the colon.
    if (letter >= 'a' && letter <= 'z' && path[1] == ':') return path[2] == '\\' || path[2] == '/';
    return (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

void host_path_separators(std::string* text) {
    for (char& c : *text)
        if (c == '\\') c = '/';
}

std::string host_path_root(std::string* text) {
    host_path_separators(text);
    std::string root;
    if (text->size() >= 2 && (*text)[1] == ':') {
        root = text->substr(0, 2);
    } else if (text->rfind("//", 0) == 0) {
        // "//srv/share/dir" gives the root "//srv/share" and leaves "/dir"; without a third part
        // the whole text is the root.
        size_t server = text->find('/', 2);
        size_t share = server == std::string::npos ? server : text->find('/', server + 1);
        root = text->substr(0, share);
    }
    if (!root.empty()) {
        text->erase(0, root.size());
        if (text->empty()) *text = "/";
        return root;
    }
    // An empty text reads as the terminating null here and gives ".".
    return (*text)[0] == '/' ? "/" : ".";
}

const char* host_implicit_root(int drive, char path[4]) {
    // Drives count from 0 for A:, so 2 is C:.
    path[0] = char('A' + drive);
    path[1] = ':';
    path[2] = 0;
    return drive == 2 ? "the drive C:" : "a drive of Windows";
}

int host_system_log_open(const char* program) {
    return win32_event_log_open(program);
}

bool host_event_log_report(bool error, const char* text, size_t length) {
    (void)win32_event_log_report(error, text, length); // nothing to do on a refusal
    return true;
}

// Windows raises neither SIGXFSZ nor SIGPIPE.
void host_quiet_write_signals() {}

// SIGBREAK: Ctrl-Break, and the console window closed.
static const int end_signals[] = {SIGTERM, SIGINT, SIGBREAK};

void host_catch_end_signals(void (*handler)(int sig)) {
    for (int sig : end_signals) signal(sig, handler);
}

void host_hold_end_signals() {}

void host_end_by_signal(int sig) {
    // Follows the shell's convention: SIGINT, 2, ends with status 130.
    _exit(128 + sig);
}
