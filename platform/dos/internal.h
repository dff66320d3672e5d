// Shared state and helpers of the DOS layer's files (not for the programs).
#pragma once
#include <climits>
#include <cstdint>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include "platform/dos/dos.h"

// --- 8.3 names and wildcards (dos_names.cpp) ---------------------------

// ASCII upper and lower case; other bytes unchanged.
std::string dos_upper(const std::string& text);
std::string dos_lower(const std::string& text);
// True when name is a DOS name as this layer shows it: one to eight name
// characters, optionally a point and one to three, all upper case.
bool dos_valid_name(const std::string& name);
// What DOS makes of a name a program gives: upper case, the part before the
// first point cut to 8 characters and the part after it to 3.
std::string dos_normalize_name(const std::string& component);
// The padded 8 + 3 form of a name or pattern; '*' fills the rest of its
// part with '?'.
void dos_fcb_form(const std::string& name, char out[11]);
bool dos_fcb_match(const char pattern[11], const char name[11]);
bool dos_has_wildcards(const std::string& name);
// Order of preference among host names with the same upper-case form
// (upper: that form): the upper-case spelling, then the lower-case one, then
// the others in byte order.  Negative when a is preferred over b.
int dos_host_preference(const std::string& a, const std::string& b, const std::string& upper);

// --- drives and paths (dos_drives.cpp) ---------------------------------

enum DosDevice { DEVICE_NONE, DEVICE_NUL, DEVICE_LPT1, DEVICE_LPT2, DEVICE_LPT3, DEVICE_REFUSED };

// A resolved DOS path.  dir is the host directory that holds the final
// part; host the host path of the entry (its found spelling, or the
// upper-case name for a new one).
struct DosTarget {
    int drive;
    std::string dir;
    std::string host;
    std::string name; // final part: DOS form (a pattern's raw upper case)
    bool exists;
    struct stat st;     // an existing entry: what it leads to
    bool followed;      // ... false for a symbolic link that leads nowhere
    bool directory_ref; // the final part was "." or "..": host is that directory
    int device;
};

enum : unsigned { RESOLVE_PATTERN = 1 };

// 0, or 3 (a directory of the path missing, a path above a drive's root, an
// empty final part) or 15.  A missing final entry is not an error here.
DosError dos_resolve(const char* path, DosTarget* target, unsigned flags);
// Finds the host spelling of the last part of a path in a host directory:
// by its DOS form (cut to 8.3) only, and only when that is a valid DOS
// name, as resolution and search both look it up.  True when found.
bool dos_lookup(const std::string& dir, const std::string& name, std::string* host_name);
std::string dos_host_join(const std::string& dir, const std::string& name);
// The DOS error for a host errno; not_found is the code for ENOENT.
DosError dos_error_from_errno(int err, DosError not_found);

// --- handles (dos_files.cpp) --------------------------------------------

enum HandleKind {
    HANDLE_FREE,
    HANDLE_FILE,
    HANDLE_NUL,
    HANDLE_LPT_FILE,
    HANDLE_LPT_PIPE,
    HANDLE_IMAGE, // a file on an image drive (image.cpp)
};

enum : int { DOS_FIRST_HANDLE = 5, DOS_HANDLE_COUNT = 20 };

struct DosHandle {
    int kind;
    int fd;
    unsigned mode;
    // A binary regular file keeps its position here and moves its data with
    // pread and pwrite at it; text mode and devices use the host's offset.
    bool positioned;
    off_t position;
    pid_t child;       // HANDLE_LPT_PIPE: the spooler
    bool time_pending; // a set time to apply at the close
    struct timespec time;
    unsigned ahead; // text reads: bytes taken from the host, not delivered
    bool has_peek;  // ... of which the last is this one, still to deliver
    unsigned char peek;
    bool text_eof;            // a Ctrl-Z was read
    bool temp;                // an all-at-once write
    char temp_path[PATH_MAX]; // the temporary file's host path
    char target_path[PATH_MAX];
    char dir_path[PATH_MAX];
};

DosHandle* dos_handle(uint16_t handle);
// A free slot and its number, or null when every handle is in use.
DosHandle* dos_handle_alloc(uint16_t* handle);
void dos_handle_free(DosHandle* h);
DosHandle* dos_handle_table();
// Writes all of buffer to fd; the bytes written (short on a host error).
size_t dos_write_all(int fd, const void* buffer, size_t count);
// Host open flags for a DOS access mode.
int dos_open_flags(unsigned mode);
// The file's time: a pending set time, else its host mtime.
DosError dos_handle_time(DosHandle* h, struct timespec* time);
// Applies a pending set time to the open file.
void dos_apply_time(DosHandle* h);

// --- devices (dos_devices.cpp) ------------------------------------------

int dos_device_of(const std::string& component);
void dos_devices_init();
DosError dos_device_open(int device, unsigned mode, uint16_t* handle);
// Closes a device handle; 0 or 5 (the spooler failed).
DosError dos_device_close(DosHandle* h);

// --- times (dos_times.cpp) ----------------------------------------------

void dos_pack_time(time_t t, uint16_t* time, uint16_t* date);
time_t dos_unpack_time(uint16_t time, uint16_t date);

// --- searches (dos_search.cpp) ------------------------------------------

void dos_search_reset();

// --- image drives (image.cpp) -------------------------------------------
//
// A drive may be a FAT12/FAT16 disk image or block device instead of a
// folder.  The file operations ask dos_on_image (or the handle's kind)
// first and hand such a drive's paths and handles to the calls below.

void dos_image_reset();
// Makes drive an image drive from DOSDRIVE_x's value (one or more paths
// separated by ':'), each disk checked.  0, or -1 with why for the message.
int dos_image_setup(int drive, const std::string& value, std::string* why);
bool dos_image_drive(int drive);
// The first image drive (0 = A), or -1.
int dos_first_image_drive();
// True when a DOS path lies on an image drive.
bool dos_on_image(const char* path);
DosError dos_image_open(const char* path, unsigned mode, uint16_t* handle);
// Creates, deletes, renames and new directories, refused as on a
// write-protected disk (5) once the path is resolved; with REFUSE_EXISTING
// a missing file is 2.  A device name still opens its device when handle
// is given.
enum : unsigned { REFUSE_EXISTING = 1 };
DosError dos_image_refuse(const char* path, unsigned flags, unsigned mode, uint16_t* handle);
DosError dos_image_read(DosHandle* h, void* buffer, unsigned count, unsigned* done);
DosError dos_image_seek(DosHandle* h, int32_t offset, int origin, uint32_t* position);
void dos_image_close(DosHandle* h);
void dos_image_file_time(DosHandle* h, uint16_t* time, uint16_t* date);
DosError dos_image_find_first(const char* pattern, uint8_t attr, FindBlock* block);
// True when block holds a search of an image drive.
bool dos_image_search(const FindBlock* block);
DosError dos_image_find_next(FindBlock* block);
