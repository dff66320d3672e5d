// The four DOS services of the console library, on the DOS layer.
#include "console/dosserv.h"

// Search attribute: ordinary, read-only and archive files and directories.
static const uint8_t SEARCH_ATTR = DOS_ATTR_READONLY | DOS_ATTR_DIRECTORY | DOS_ATTR_ARCHIVE;

static int last_error;

static int find_with(FindBlock* find_block, const char* pattern, uint8_t attr) {
    int rc = pattern[0] != 0 ? dos_find_first_and_tidy(pattern, attr, find_block)
                             : dos_find_next(find_block);
    // A folder that is not there holds nothing to find.
    bool end = rc == DOS_FILE_NOT_FOUND || rc == DOS_PATH_NOT_FOUND || rc == DOS_NO_MORE_FILES;
    last_error = end ? DOS_OK : rc;
    return rc == DOS_OK ? 1 : 0;
}

bool find_file(FindBlock* find_block, const char* pattern) {
    return find_with(find_block, pattern, SEARCH_ATTR) != 0;
}

int find_any_file(FindBlock* find_block, const char* pattern) {
    return find_with(find_block, pattern, SEARCH_ATTR | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM);
}

int find_file_error() {
    return last_error;
}

int copy_file_time(uint16_t from_handle, uint16_t to_handle) {
    uint16_t time, date;
    int rc = dos_get_file_time(from_handle, &time, &date);
    if (rc != DOS_OK) return rc;
    // The packed time loses the seconds' fraction and the odd second; the
    // layer carries the source's time at full host precision instead.
    return dos_copy_file_time(from_handle, to_handle);
}

char current_drive() {
    return char('A' + dos_current_drive());
}

int current_directory(char drive_letter, char* buffer) {
    return dos_current_directory(drive_letter - 'A' + 1, buffer); // 'A' is drive 1
}
