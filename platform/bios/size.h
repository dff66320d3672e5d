// The text screen of every BIOS device: 25 rows of 80 columns.  A header of
// its own, so that the console's headers name the size without the BIOS
// operations (bios.h, which console/screen.cpp alone includes).
#pragma once

enum : int { BIOS_ROWS = 25, BIOS_COLUMNS = 80 };
