// The README viewer and printer.
#pragma once

void view_readme();
void print_readme();
