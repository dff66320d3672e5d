// DOS paths as the programs build them: a typed directory made whole,
// and a file's path in a directory.
#pragma once
#include "platform/dos/dos.h"

// Turns the typed directory (at most 49 characters) into a
// fully qualified path without a trailing backslash.
void qualify_directory(char* out, const char* in);

// qualify_directory's out holds at least this many bytes: the typed text
// (49 characters) with a drive's current directory (63) put in front.  The
// caller checks that the result fits the install directory field.
enum : unsigned { QUALIFY_BUFFER_SIZE = 128 };

// Copies dir (at most DOS_DIRECTORY_SIZE - 1 characters) and name into
// out, a DOS_PATH_SIZE field: the name is cut where the path would
// overflow.
void build_file_path(char* out, const char* dir, const char* name);
