// The README viewer and printer.
#pragma once

// The longest name of the device or file the README is printed to.
enum : unsigned { OUTPUT_NAME_MAX = 23 };

void view_readme();
void print_readme();
