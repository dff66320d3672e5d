// The POSIX port of platform/host/system.h.
#include "platform/host/system.h"
#include "platform/host/hostio.h"
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <unistd.h>

// Answers the host questions of system.h for Linux, mostly each on its own; what has no meaning
// here does nothing or returns a fixed value. The signal functions belong together through this
// list: the same signals are caught and held, and a handler finishes through host_end_by_signal.
static const int end_signals[] = {SIGTERM, SIGHUP, SIGINT};

void host_start() {}

bool host_screen() {
    const char* term = std::getenv("TERM");
    return isatty(0) && isatty(1) && term && *term && std::strcmp(term, "dumb") != 0;
}

const char* host_help_note() {
    return "";
}

std::string host_user_name() {
    struct passwd* pw = getpwuid(geteuid());
    if (pw) return pw->pw_name;
    return "uid " + std::to_string(geteuid());
}

long host_utc_offset() {
    time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return local.tm_gmtoff;
}

bool host_absolute_path(const char* path) {
    return path[0] == '/';
}

void host_path_separators(std::string*) {}

// An empty text reads its terminator here and so counts as relative, ".".
std::string host_path_root(std::string* text) {
    return (*text)[0] == '/' ? "/" : ".";
}

const char* host_implicit_root(int drive, char path[4]) {
    if (drive != 2) return nullptr;
    std::strcpy(path, "/");
    return "the host's root directory";
}

int host_system_log_open(const char*) {
    return host_syslog_connect();
}

bool host_event_log_report(bool, const char*, size_t) {
    return false;
}

void host_quiet_write_signals() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

// Without SA_RESTART a blocked call returns EINTR, but the table's read, write and wait loops then
// call again. A handler that only returns does not end such a wait.
void host_catch_end_signals(void (*handler)(int sig)) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigfillset(&sa.sa_mask);
    for (int sig : end_signals) sigaction(sig, &sa, nullptr);
}

// A signal that arrives while held stays pending, not lost.
void host_hold_end_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : end_signals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void host_end_by_signal(int sig) {
    // The default action now: the handler reset, the signal (blocked while
    // the handler runs) unblocked and raised.
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    // The default action must be in place before this, or a pending sig would enter the handler
    // again.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    // Reached only if the raised signal did not end the process. _exit runs no exit handlers and
    // flushes no stdio buffers, as a signal handler requires; SIGTERM, 15, gives 143.
    _exit(128 + sig);
}
