// Four DOS services beside the ordinary file operations: directory search
// with a caller's record, file date and time copy, current drive, current
// directory.
#pragma once
#include <cstdint>
#include "platform/dos/dos.h"

// Empty pattern: find next with the same block.  True when found.  A find
// first also removes the leftovers of killed runs in the folder
// (dos_find_first_and_tidy).
bool find_file(FindBlock* find_block, const char* pattern);
// find_file that also finds hidden and system files.
int find_any_file(FindBlock* find_block, const char* pattern);
// Why the last find_file found nothing: 0 at the end of the listing (nothing, or
// nothing more, found; also no such folder), else the DOS error of a failed search, after which
// the names not yet found are unknown (DOS_NAME_CLASH: dos_clash_names).
int find_file_error();
int copy_file_time(uint16_t from_handle, uint16_t to_handle);
char current_drive();
int current_directory(char drive_letter, char* buffer);
