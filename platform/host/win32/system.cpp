#include "platform/host/win32/system.h"
#include "platform/host/win32/utf8.h"
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <io.h>

static UINT console_code_page;

static void restore_code_page() {
    if (console_code_page) SetConsoleOutputCP(console_code_page);
}

// The C library gives the environment in the ANSI code page, which cannot
// hold every name: its entries outside ASCII as UTF-8 instead, from their
// wide form, as the layer reads every host text (the arguments come as
// UTF-8 through the entry, entry.cpp).
static void utf8_environment() {
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return;
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
        const wchar_t* equals = wcschr(entry + 1, L'=');
        if (!equals) continue;
        bool ascii = true;
        for (const wchar_t* c = entry; *c; c++) ascii = ascii && *c < 0x80;
        if (ascii) continue;
        std::string name = narrow(std::wstring(entry, size_t(equals - entry)).c_str());
        std::string value = narrow(equals + 1);
        _putenv_s(name.c_str(), value.c_str());
    }
    FreeEnvironmentStringsW(block);
}

void win32_start() {
    static bool done;
    if (done) return;
    done = true;
    utf8_environment();
    // A drive without its disk (the implicit A:, an empty card reader) is
    // an error to the caller, not a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    // The console's own code page comes back at the end.
    console_code_page = GetConsoleOutputCP();
    if (console_code_page && console_code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(restore_code_page);
    else
        console_code_page = 0;
}

// The arguments as given, as on Linux: the C library expands no wildcards.
int _dowildcard = 0;

// Before main: --help and --version are written before the start.
static const bool started = (win32_start(), true);

bool win32_console() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
           GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

std::string win32_user_name() {
    wchar_t name[257];
    DWORD size = 257;
    if (!GetUserNameW(name, &size)) return "?";
    return narrow(name);
}

long win32_utc_offset() {
    time_t now = std::time(nullptr);
    struct tm local;
    if (localtime_s(&local, &now) != 0) return 0;
    return long(_mkgmtime(&local) - now);
}

std::string win32_working_folder() {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring path(n, L'\0');
    n = GetCurrentDirectoryW(n, path.data());
    if (n == 0) return "?";
    path.resize(n);
    for (wchar_t& c : path)
        if (c == L'\\') c = L'/';
    return narrow(path.c_str());
}

int win32_open_log(const char* path, bool* created, std::string* problem) {
    std::wstring name = wide(path);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE h = CreateFileW(name.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           share, nullptr, CREATE_NEW, flags, nullptr);
    *created = h != INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
        h = CreateFileW(name.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, share,
                        nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        *problem = error == ERROR_ACCESS_DENIED      ? "Permission denied"
                   : error == ERROR_PATH_NOT_FOUND   ? "No such file or directory"
                   : error == ERROR_FILE_NOT_FOUND   ? "No such file or directory"
                   : error == ERROR_SHARING_VIOLATION ? "the file is in use"
                                                      : "error " + std::to_string(error);
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        *problem = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? "it is a symbolic link"
                                                                         : "not an ordinary file";
        CloseHandle(h);
        return -1;
    }
    int fd = _open_osfhandle(intptr_t(h), _O_APPEND | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        *problem = "no descriptor";
    }
    return fd;
}

void win32_remove(const char* path) {
    DeleteFileW(wide(path).c_str());
}
