// Placeholder of the DOS layer until it lands: every operation fails.
#include "platform/dos.h"
#include "platform/fault.h"
#include <unistd.h>
#include <cstring>

// Fixed answers stand in for file access: no call keeps state or touches the host's files, and the
// out parameters are never written, so a caller must check the result before it reads a handle,
// count or position.
int dos_init() { return 0; }
void dos_finish() {}
int dos_open(const char*, unsigned, uint16_t*) { return DOS_FILE_NOT_FOUND; }
int dos_create(const char*, uint8_t, unsigned, uint16_t*) { return DOS_ACCESS_DENIED; }
int dos_read(uint16_t, void*, unsigned, unsigned*) { return DOS_INVALID_HANDLE; }
int dos_write(uint16_t, const void*, unsigned, unsigned*) { return DOS_INVALID_HANDLE; }
int dos_seek(uint16_t, int32_t, int, uint32_t*) { return DOS_INVALID_HANDLE; }
int dos_close(uint16_t) { return DOS_INVALID_HANDLE; }
int dos_delete(const char*) { return DOS_FILE_NOT_FOUND; }
int dos_rename(const char*, const char*) { return DOS_FILE_NOT_FOUND; }
int dos_mkdir(const char*) { return DOS_PATH_NOT_FOUND; }
int dos_find_first(const char*, uint8_t, FindBlock*) { return DOS_NO_MORE_FILES; }
int dos_find_next(FindBlock*) { return DOS_NO_MORE_FILES; }
int dos_get_file_time(uint16_t, uint16_t*, uint16_t*) { return DOS_INVALID_HANDLE; }
int dos_set_file_time(uint16_t, uint16_t, uint16_t) { return DOS_INVALID_HANDLE; }
int dos_copy_file_time(uint16_t, uint16_t) { return DOS_INVALID_HANDLE; }
// Drives count from 0 = A, so 2 is C.
int dos_current_drive() { return 2; }
int dos_current_directory(int, char*) { return DOS_INVALID_DRIVE; }
int dos_create_temp(const char*, bool, uint16_t*) { return DOS_ACCESS_DENIED; }
int dos_commit_temp(uint16_t) { return DOS_INVALID_HANDLE; }
void dos_discard_temp(uint16_t) {}
// Unbuffered, straight to descriptor 2; text must be non-null and NUL-terminated. The `!` uses the
// result, since GCC may warn of an unused one despite a bare void cast; a short or failed write
// goes unreported.
void dos_write_stderr(const char* text) { (void)!write(2, text, std::strlen(text)); }
void fault_set(FaultOp, int, int, int) {}
void fault_clear() {}
// Stays 0 whatever fault_set was given, as nothing is counted.
long fault_calls(FaultOp) { return 0; }
