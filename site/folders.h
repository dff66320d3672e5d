// Runs over several folders: each folder's turn begins with a heading line
// that names it as a host path and as the DOS path it maps to; a folder
// that cannot be worked in is reported, and a fatal end inside its work
// ends only that work.
#pragma once

// The folder's turn: false when it could not be entered or its work came
// to a fatal end (both reported on the screen).
bool run_in_host_folder(const char* host_path, void (*work)());
bool run_in_dos_folder(const char* dos_path, void (*work)());
// Called at the end of each folder's turn with its host path (as given or
// as it would be, for one that could not be entered) and whether its work
// was done; null: nothing is called.
void set_folder_turn_end(void (*turn_end)(const char* host_path, bool done));
