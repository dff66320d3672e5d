// The user base walk: every user's directory, then the install directory.
#pragma once

// An operation on one directory prefix (ends in a backslash).
using DirectoryAction = void (*)(const char* directory);

void walk_userbase(DirectoryAction action);
void upgrade_directory(const char* directory);
void rename_mailbox(const char* directory);
void remove_old_modules(const char* directory);
void remove_old_version();
