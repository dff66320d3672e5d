// zol-install --list-users DIR: the entries of DIR's user base ZOL.USR, in
// the walk's order, the directory itself last, each with its name, its
// directory and whether the walk would visit it or why not (missing,
// outside the drive map, skipped), on standard output.  A user base that
// is missing or damaged: one line on standard error.  Needs the drive map
// only, not the distribution.
#pragma once

// The exit code: 0, or 1 when the user base could not be read.
int list_user_base(const char* program, const char* directory);
