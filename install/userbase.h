// The user base walk: every user's directory, then the install directory.
#pragma once
#include <cstdint>
#include "site/users.h"

// An operation on one directory prefix (ends in a backslash).
using DirectoryAction = void (*)(const char* directory);

void walk_userbase(DirectoryAction action);
void upgrade_directory(const char* directory);
void rename_mailbox(const char* directory);
void remove_old_modules(const char* directory);
void remove_old_version();

// The bytes from USERBASE_FIXED_AT to the end of a header upgraded from the
// old format.
extern const uint8_t USERBASE_FIXED_BYTES[USERBASE_HEADER_NEW - USERBASE_FIXED_AT];
