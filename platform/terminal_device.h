// The BIOS device of a real terminal.
#pragma once

// Checks that standard input and output are a terminal of at least 80x25
// and makes this device current.  On failure writes a clear message to
// standard error and returns -1.
int terminal_device_install();
