// Start and end of a program on this host: the stand-ins for DOS (the drive
// map) and for the BIOS (the terminal device).
#pragma once
#include "platform/end.h"

// Sets up the drive map and the terminal device.  A bad drive setting, a
// terminal smaller than 80x25, or standard input or output that is not a
// terminal: a clear message on standard error and exit code 1, before the
// program touches any file.
void platform_start();

// The end of a process, platform_exit among its ways: platform/end.h.
