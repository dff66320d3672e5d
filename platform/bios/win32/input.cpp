// Standard input's modes through the console's input modes.  Reads on
// Windows block until input comes: there is nothing to wait for.
#include "../input.h"
#include <windows.h>

static DWORD input_modes;
static bool input_raw;

bool input_modes_raw() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (!GetConsoleMode(in, &input_modes)) return false;
    DWORD raw =
        input_modes & ~DWORD(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    input_raw = SetConsoleMode(in, raw) != 0;
    return input_raw;
}

void input_modes_restore() {
    if (input_raw) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), input_modes);
    input_raw = false;
}

bool input_wait_ready() {
    return false;
}
