// The user base ZOL.USR: its reading and sorting, shared by the installer's
// walk and by the runs of calmove and posttidy over every user's folder.
#pragma once
#include <cstdint>
#include <string>
#include "site/formats.h"

// A user base as read: its header, and its records sorted by name.
struct UserBase {
    uint8_t header[USERBASE_HEADER_NEW];
    bool old_format;
    UserRecord* records; // a block of count records, for free()
    unsigned count;
};

// How a reading of the user base ended.
enum UserBaseRead {
    USERBASE_READ,
    USERBASE_MISSING,        // no such file: no error
    USERBASE_NOT_OPENED,     // there, but it cannot be opened
    USERBASE_HEADER_SHORT,   // the header cannot be read in full
    USERBASE_HEADER_INVALID, // a magic of neither format, or past USERBASE_MAX_SIZE
    USERBASE_NO_MEMORY,      // more than USERBASE_MAX_USERS, or no memory
    USERBASE_RECORDS_SHORT,  // fewer records than user_count
};
// Reads and sorts as read_userbase does, printing nothing.
UserBaseRead read_userbase_quietly(const char* path, unsigned mode, UserBase* base);
// The walk's text for a result ("Invalid userbase header"), without
// "ERROR: " and the bell; "" for USERBASE_READ.
const char* userbase_problem(UserBaseRead result);

// Reads the user base at path (opened with the DOS mode given), printing
// the walk's messages ("No userbase file ZOL.USR found", the reading line,
// the errors), and sorts its records by name.  False when there are no
// users to walk (the file is then closed and nothing is held).
bool read_userbase(const char* path, unsigned mode, UserBase* base);

// Copies a string field that may lack its NUL into out (width + 1 bytes).
void field_text(char* out, const char* field, unsigned width);

// The folders of a user base's walk, as the installer visits them: every
// user's directory in name order ("\nChecking user %s\n" before each), then
// the directory itself ("\nChecking global directory\n").  directory is a
// DOS path of at most 62 characters; the user base is only read.  Run as
// root on a drive at the host's root, a user's folder that is root's and
// outside directory is skipped with an error line and show_drive_hint();
// the result is the number so skipped.
unsigned walk_user_folders(const char* directory, void (*action)(const char* folder));
// Inside the walk's action: the name of the user whose folder it is in,
// or null in the directory itself.
const char* walk_user_name();
// Whether a directory fits the walk (at most 62 characters).
bool users_directory_fits(const char* directory);
// Why directory cannot start a walk: it is no DOS path of a mapped drive
// (a drive letter that the drive map holds, a colon, then backslashes,
// never a slash), as a usage error's text for option ("--users"), which
// says what a DOS path looks like and which drives are mapped; empty when
// it can.  After the drive map is read.
std::string users_directory_refusal(const char* option, const char* directory);
