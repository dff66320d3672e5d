/*
 * Registers the signal end first, then sets up DOS and the terminal, in that order.
 */
#include "platform/platform.h"
#include <cstdlib>
#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/bios/terminal.h"

void platform_start() {
    platform_end_setup(terminal_signal_end);
    if (dos_init() != 0 || terminal_device_install() != 0) platform_exit(1);
}
