// Runs over several folders: each folder's turn begins with a heading line
// that names it as a host path and as the DOS path it maps to; a folder
// that cannot be worked in is reported, and a fatal end inside its work
// ends only that work.
#pragma once

// The folder's turn: false when it could not be entered or its work came
// to a fatal end (both reported on the screen).
bool run_in_host_folder(const char* host_path, void (*work)());
bool run_in_dos_folder(const char* dos_path, void (*work)());
