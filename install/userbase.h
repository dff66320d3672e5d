// The user base walk: every user's directory, then the install directory.
#pragma once
#include <cstdint>

// An operation on one directory prefix (ends in a backslash).
using DirectoryAction = void (*)(const char* directory);

void walk_userbase(DirectoryAction action);
void upgrade_directory(const char* directory);
void rename_mailbox(const char* directory);
void remove_old_modules(const char* directory);
void remove_old_version();

// ZOL.USR: a header (16 bytes in the old format, 32 in the new) followed by
// user_count records of 128 bytes.
enum : uint16_t { USERBASE_MAGIC_OLD = 0x5DD5, USERBASE_MAGIC_NEW = 0x8019 };
enum : unsigned {
    USERBASE_HEADER_OLD = 16,
    USERBASE_HEADER_NEW = 32,
    USER_RECORD_SIZE = 128,
    USERBASE_MAX_USERS = 511, // the record block stays below 64 KiB
};

struct UserRecord {
    char name[16];
    char directory[64];
    char aux_text[32];
    uint8_t ext_area[12];
    uint8_t tail[4];
};
static_assert(sizeof(UserRecord) == USER_RECORD_SIZE);

// Bytes 8 to 31 of a header upgraded from the old format.
extern const uint8_t USERBASE_FIXED_BYTES[24];
