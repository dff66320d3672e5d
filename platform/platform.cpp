#include "platform/platform.h"
#include <cstdlib>
#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/bios/terminal.h"

void platform_start() {
    if (dos_init() != 0 || terminal_device_install(dos_finish) != 0) std::exit(1);
}

void platform_exit(int code) {
    dos_finish();
    const BiosDevice* device = bios_device();
    if (device && device->finish) device->finish();
    std::exit(code);
}
