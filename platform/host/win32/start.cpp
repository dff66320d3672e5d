// The Win32 start of platform/host/system.h: host_start, run before main
// too.  A file of its own, so that only what starts a program links it
// (the tests' own Windows programs set up their processes themselves).
#include "platform/host/system.h"
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include "platform/host/win32/utf8.h"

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

void host_start() {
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
static const bool started = (host_start(), true);
