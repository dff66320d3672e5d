#include "platform/host/win32/eventlog.h"
#include <cerrno>
#include <string>
#include <windows.h>
#include "platform/host/win32/utf8.h"

// The message of every record (messages.mc): its text is the one string.
enum : DWORD { EVENT_LINE = 1 };

static HANDLE source;

int win32_event_log_open(const char* program) {
    // A source that no installation registered still writes to the
    // Application log; Event Viewer then lacks the message file only.
    source = RegisterEventSourceW(nullptr, wide(program).c_str());
    if (!source) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
        return -1;
    }
    return WIN32_EVENT_LOG_FD;
}

bool win32_event_log_report(bool error, const char* text, size_t length) {
    if (!source) return false;
    std::wstring line = wide(std::string(text, length).c_str());
    const wchar_t* strings[] = {line.c_str()};
    return ReportEventW(source, error ? EVENTLOG_ERROR_TYPE : EVENTLOG_INFORMATION_TYPE, 0,
                        EVENT_LINE, nullptr, 1, 0, strings, nullptr);
}
