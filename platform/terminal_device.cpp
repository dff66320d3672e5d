// Placeholder until the terminal device lands.
#include "platform/terminal_device.h"
#include <cstdio>

int terminal_device_install() {
    std::fputs("terminal device not available\n", stderr);
    return -1;
}
