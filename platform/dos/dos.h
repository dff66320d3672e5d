// The stand-in for MS-DOS: drives mapped to host directories, 8.3 names,
// handle-based files, directory search, file dates and times, devices.
// The programs reach files only through these operations.  Results are DOS
// error codes (DOS_OK = 0), never to be dropped unseen; nothing throws.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <sys/types.h>
#include "platform/host/hostio.h" // HostFolderResult, for dos_private_folder

enum DosError : int {
    DOS_OK = 0,
    DOS_FILE_NOT_FOUND = 2,
    DOS_PATH_NOT_FOUND = 3,
    DOS_TOO_MANY_FILES = 4,
    DOS_ACCESS_DENIED = 5,
    DOS_INVALID_HANDLE = 6,
    DOS_INVALID_DRIVE = 15,
    DOS_NOT_SAME_DEVICE = 17,
    DOS_NO_MORE_FILES = 18,
    // Another process holds a lock on the file.
    DOS_SHARING_VIOLATION = 32,
    DOS_NOT_READY = 21,
    // Not a DOS code: host names that differ only in case show as one DOS
    // name in one folder, which DOS could never hold (see dos_find_first).
    DOS_NAME_CLASH = 0x100,
};

// Sizes of DOS's text fields, NUL included: a path of at most 79
// characters, a directory (without drive and leading backslash) of at most
// 63, an 8.3 name of at most 12.
enum : unsigned { DOS_PATH_SIZE = 80, DOS_DIRECTORY_SIZE = 64, DOS_NAME_SIZE = 13 };

// Open modes.  Files are binary unless DOS_TEXT is given: text mode turns
// CR LF into LF and ends at the first Ctrl-Z when reading, and turns LF into
// CR LF when writing.  An open file holds a whole-file lock that other
// processes and a file server's clients see: a read lock when opened for
// reading, a write lock for writing.  Among this process's own handles
// sharing is deny-none; a conflicting lock of another process refuses the
// open, the create or the deletion with 32 (sharing violation).
enum : unsigned {
    DOS_READ = 0,
    DOS_WRITE = 1,
    DOS_READWRITE = 2,
    DOS_ACCESS_MASK = 3,
    DOS_TEXT = 0x100,
    // dos_open only: create the file (an ordinary file, not truncated) when
    // it does not exist.
    DOS_OPEN_CREATE = 0x200,
};

// Attributes of directory entries and of dos_create.
enum : uint8_t {
    DOS_ATTR_READONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20,
};

// The caller-owned search record (DOS's disk transfer area): 43 bytes, the
// callers reserve 44.  Bytes 0-20 are the layer's search state.
struct __attribute__((packed)) FindBlock {
    uint8_t search_state[21];
    uint8_t attribute;        // offset 21
    uint16_t time;            // offset 22, DOS packed time
    uint16_t date;            // offset 24, DOS packed date
    uint32_t size;            // offset 26
    char name[DOS_NAME_SIZE]; // offset 30, upper case 8.3, NUL-terminated
    uint8_t spare;
};
static_assert(sizeof(FindBlock) == 44);

// Reads the drive map (DOSDRIVE_A to DOSDRIVE_Z) and the working directory.
// On a bad setting writes a message naming it to standard error and
// returns false, holding nothing.  May be called again (tests do).
[[nodiscard]] bool dos_init();
// Removes the temporary files of all-at-once writes still open; called as
// the process ends.
void dos_finish();

// Paths resolve beneath their drive's root: a symbolic link is followed
// only while it stays inside the drive, else the path is not found (3).
// Only regular files are opened: a folder, FIFO, device or socket under a
// file's name is refused (5) and never opened.  A link as the last part is
// read through (inside the drive) but never written, replaced or renamed
// (5); deleting it removes the link alone.
[[nodiscard]] DosError dos_open(const char* path, unsigned mode, uint16_t* handle);
// dos_open for reading a file to copy (the installer's distribution): run
// as root, a file in a folder of another user is opened with that user's
// effective user, group and supplementary groups (as dos_begin_folder
// takes them), root's coming back at once; the handle then reads what that
// user could.  As dos_open, and 5 when those ids cannot be taken.
[[nodiscard]] DosError dos_open_source(const char* path, uint16_t* handle);
// Create or truncate, opened for writing (DOS_READWRITE may be added to
// mode); attr DOS_ATTR_READONLY makes a read-only file.  Refused (5) for an
// existing read-only file or a directory.
[[nodiscard]] DosError dos_create(const char* path, uint8_t attr, unsigned mode, uint16_t* handle);
// dos_create for an output file (the installer's print file): run as root,
// a file in a folder of another user is opened (made, or truncated) with
// that user's ids, as dos_open_source opens a file; a device as ever.
[[nodiscard]] DosError dos_create_output(const char* path, unsigned mode, uint16_t* handle);
// done receives the bytes moved.  A full disk is a short count, not an error.
[[nodiscard]] DosError dos_read(uint16_t handle, void* buffer, unsigned count, unsigned* done);
[[nodiscard]] DosError dos_write(uint16_t handle, const void* buffer, unsigned count,
                                 unsigned* done);
enum : int { DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2 };
[[nodiscard]] DosError dos_seek(uint16_t handle, int32_t offset, int origin, uint32_t* position);
[[nodiscard]] DosError dos_close(uint16_t handle);
// Refused (5) for a read-only file (by its mode or its DOS attributes), a
// directory and a special file, and (32) for a file another process holds
// locked; 2 when the name is gone.  A link is removed, never what it names.
[[nodiscard]] DosError dos_delete(const char* path);
// Deletes the entry a search last returned into block: the file the search
// looked at (its device and inode), opened once, with no second look by
// name; where that entry was no regular file or its name went meanwhile,
// as dos_delete of its path.  The same results, and 2 when the block's
// search no longer holds the entry (a later find next, a new search after
// its last entry, a change of the folder paths start from).
[[nodiscard]] DosError dos_delete_entry(const FindBlock* block);
// What dos_delete_entry(block) would refuse by the search's own look,
// without touching the entry: 5 for a file read-only by its mode bits or
// its DOS attribute (the reason noted for dos_failure_text), else 0 (a
// lock shows only in the deletion itself; an entry of a disk image, no
// regular file, or a block its search no longer holds gives 0 too).
[[nodiscard]] DosError dos_entry_read_only(const FindBlock* block);
// Never replaces an existing target (5).
[[nodiscard]] DosError dos_rename(const char* from, const char* to);
[[nodiscard]] DosError dos_mkdir(const char* path);

// Directory search.  attr 0x31 finds ordinary, read-only and archive files
// and directories; hidden and system entries are never found.  Entries come
// in byte order of their upper-case names (on a drive of a disk image, in
// their order on the disk).  2 (find first) and 18 (find
// next) are the end of the listing; any other code is a failure, after
// which the names not yet found are unknown: 3 for a missing path, 4, 5
// for a folder that could not be read, DOS_NAME_CLASH from find first when
// two host names that the pattern matches show as one DOS name (block's
// name holds it, dos_clash_names the host names; no search is begun).
[[nodiscard]] DosError dos_find_first(const char* pattern, uint8_t attr, FindBlock* block);
// dos_find_first that also removes the temporary files that killed runs
// left in the folder (once per folder and run), once its listing is read:
// the results are those of the search alone.
[[nodiscard]] DosError dos_find_first_and_tidy(const char* pattern, uint8_t attr, FindBlock* block);
[[nodiscard]] DosError dos_find_next(FindBlock* block);
// The host names of the clash the last find first reported, in byte order,
// separated by " and ".
const char* dos_clash_names();

// Date and time of last write of an open file (DOS packed forms).  A date
// and time set on a handle are what the file carries after the close,
// unless a write came after the set.
[[nodiscard]] DosError dos_get_file_time(uint16_t handle, uint16_t* time, uint16_t* date);
[[nodiscard]] DosError dos_set_file_time(uint16_t handle, uint16_t time, uint16_t date);
// Gives to_handle's file the date and time of from_handle's at full host
// precision (applied at the close, as a set time is).
[[nodiscard]] DosError dos_copy_file_time(uint16_t from_handle, uint16_t to_handle);
// A new file of an all-at-once write (to_handle, from dos_create_temp)
// takes the group's and others' read and write bits of from_handle's file
// (the folder's other files), whatever the umask, but never write for
// others; the owner keeps read and write.  A target that exists keeps its
// own permissions, and a file on a disk image gives none: nothing changes.
// 0, or 6 for a handle that is not open (or to_handle no such write).
[[nodiscard]] DosError dos_take_access_of(uint16_t from_handle, uint16_t to_handle);

// What tells whether a file changed: the entry itself (a link's own, never
// followed) by its host identity, its size and the later of its change and
// modification times.  dos_file_stamp reads it afresh: 0, 2 or 3 when
// there is no such file, or the error of the resolution.
struct DosFileStamp {
    uint64_t device, inode, size;
    struct timespec changed;
};
[[nodiscard]] DosError dos_file_stamp(const char* path, DosFileStamp* stamp);

// Runs over several folders.  dos_enter_folder makes the host folder (a
// readable directory on a drive) the current directory of its drive and
// that drive the current one: 0, 3 (not a directory, or too deep for
// DOS), 5 (not readable) or 15 (on no drive).  dos_host_path gives the
// host path of the directory a DOS path names (size bytes in host_path).
// dos_enter_dos_folder does the same for a folder a DOS path names,
// resolved beneath its drive as every path is and held as walked (a folder
// swapped for a link meanwhile changes nothing); host_path receives its
// host path.  dos_close_all closes every handle still open, removing the
// temporary files of all-at-once writes among them (their targets stay as
// they were).
[[nodiscard]] DosError dos_enter_folder(const char* host_path);
[[nodiscard]] DosError dos_host_path(const char* dos_path, char* host_path, unsigned size);
[[nodiscard]] DosError dos_enter_dos_folder(const char* dos_path, char* host_path, unsigned size);
void dos_close_all();
// Run as root, for a folder (a DOS path) on a drive at the host's root (C:
// without DOSDRIVE_C): whether it is owned by root and lies outside the
// folder within names (both resolved as every path is; one that is not
// there counts as no holder).  Such a folder in a user base is none of the
// product's: a user base written over the share must not lead root there.
bool dos_root_folder_outside(const char* path, const char* within);

// Current drive number (0 = A).
[[nodiscard]] int dos_current_drive();
// drive 1 = A, 2 = B, ...  (0 = current).  buffer (DOS_DIRECTORY_SIZE
// bytes) receives the current directory without drive and leading
// backslash; 15 for an invalid drive, and then the buffer is untouched.
[[nodiscard]] DosError dos_current_directory(int drive, char* buffer);

// Work in one folder (a DOS path, a trailing backslash allowed) until
// dos_end_folder.  Its handle is held, so that paths through it keep
// leading to it even when it is swapped for a link.  When the process runs
// as root and the folder belongs to another user, the work goes on with
// that user's effective user, group and supplementary groups (an owner
// without a passwd entry: the folder's group, nogroup for a system group
// (gid below 1000), and no others); the real and
// saved user ids stay root's.  The host then refuses what that user could
// not do, and new files belong to that user.  Results: 0; 15 for a drive
// not mapped; 3 for a path that leaves its drive (through a link, or above
// its root); 5 when the owner's ids could not be taken, or as root for a
// folder that a link in a folder of another user than root leads to and
// that is not that user's; and then nothing is held and the ids stay.  2
// for no such folder (or one on an image drive): until dos_end_folder the
// paths through it then lead nowhere, whatever appears there meanwhile.
[[nodiscard]] DosError dos_begin_folder(const char* path);
// Back to the process's own ids; the folder is let go.
void dos_end_folder();
// The same rights for a folder held by host path (an export's, a handle of
// host_open_folder) until dos_end_folder, so that what is written there
// belongs to its owner: 0, or 5 when the owner's ids could not be taken.
[[nodiscard]] DosError dos_begin_host_owner(int folder);

// All-at-once writes.  dos_create_temp opens a temporary file beside target,
// invisible to every search; with copy_existing, it starts as a copy of the
// target's contents (and an absent target is not an error).  Refused (5)
// when target is read-only, a directory, a symbolic link or any other
// entry but a regular file.  dos_commit_temp closes it and
// puts it in the target's place in one step (flushed, renamed, the folder
// flushed); on failure the temporary file is removed and the target is as
// it was.  dos_discard_temp closes and removes it.  Temporary files still
// open when the process ends are removed.
[[nodiscard]] DosError dos_create_temp(const char* target, bool copy_existing, uint16_t* handle);
[[nodiscard]] DosError dos_commit_temp(uint16_t handle);
void dos_discard_temp(uint16_t handle);
// A group of commits: from dos_begin_commits to dos_end_commits each
// committed file is still complete and on the disk before it takes its
// target's place, but the folders that record the renames are flushed
// once, at the end (until then a crash may leave a target's old contents,
// whole).  The group is one operation: each folder is listed once for the
// host spellings of the names it looks up (a name that another process
// gives another spelling meanwhile is seen after the group).
void dos_begin_commits();
void dos_end_commits();

// The user has changed the disk in a drive (1 = A, 0 = current): an image
// drive moves to its next image (after the last it stays there) and reads
// a block device's new medium; files still open on the old disk read as
// errors.  A folder drive, or a drive of one image file, stays as it is.
// 0, 15 for an invalid drive, or 21 when the new disk cannot be read (a
// later call tries it again).
[[nodiscard]] DosError dos_disk_changed(int drive);

// The program's name, written before the refusals dos_init writes (a bad
// drive setting, the working directory); none until it is set.
void dos_set_program(const char* name);

// Why the layer's last failed call failed.  DosError values stay as DOS
// has them; this tells the reasons they hide apart: the host's errno
// (reason DOS_REASON_HOST), or a refusal of the layer's own.
enum DosReason : uint8_t {
    DOS_REASON_HOST,
    DOS_REASON_READ_ONLY_MODE, // the host's mode bits give no write
    DOS_REASON_READ_ONLY_ATTR, // the DOS read-only attribute is set
    DOS_REASON_LOCKED,         // another process holds a lock of the file
    DOS_REASON_NOT_REGULAR,    // a folder, FIFO, device or socket
    DOS_REASON_LINK,           // a symbolic link, never written
    DOS_REASON_OUTSIDE,        // the path leaves the drive map
    DOS_REASON_CLASH,          // host names that are one name in DOS
    DOS_REASON_CHANGED,        // another file under the name since it was found
    DOS_REASON_SWAPPED,        // a temporary file's name holds another file than the one written
    DOS_REASON_HARD_LINKS,     // more than one link, in another user's or a shared folder
    DOS_REASON_FOREIGN_LINK,   // a write past another user's link in a shared folder
};
struct DosFailure {
    DosError error;
    int host_errno;
    DosReason reason;
};
DosFailure dos_last_failure();
// The reason of a failure with rc for a message: the last failure's when
// it ended with rc ("Permission denied", "read-only (DOS attribute)", ...),
// else a text of rc's own (the host's for the like errno).  Never null.
const char* dos_failure_text(DosError rc);
// The host path of the entry a DOS path names, or would name (missing
// parts, folders too, as given): 0; 3, 5 or 15 as dos_open; 15 on an image
// drive.
DosError dos_entry_host_path(const char* dos_path, char* host_path, unsigned size);

// --- Worker processes of a run side by side (workers.cpp) ----------------

// A process of its own for one folder's turn (fork): 0 in the worker, its
// pid in the run; -1 with errno where none can be made (and on Windows).
pid_t dos_fork_worker();
// An end signal to a worker.
void dos_signal_worker(pid_t pid, int sig);
// Whether the worker has ended (wait: once it has), with its wait status;
// where the wait fails, as ended with DOS_WORKER_UNKNOWN.
enum : int { DOS_WORKER_UNKNOWN = -1 };
bool dos_worker_ended(pid_t pid, bool wait, int* status);
// The cores this process may run on (sched_getaffinity), at least 1.
unsigned dos_usable_cores();
// A pipe between the run and a worker (closed on exec); false with errno.
[[nodiscard]] bool dos_worker_pipe(int fds[2]);
ssize_t dos_host_read(int fd, void* data, size_t length);
ssize_t dos_host_pread(int fd, void* data, size_t length, off_t offset);
// The folder for a run's unnamed files: the first of TMPDIR,
// XDG_RUNTIME_DIR and HOME (walked as host_open_folder walks) that is
// a folder of this user's that no one else can write; held.
[[nodiscard]] HostFolderResult dos_private_folder();
// An unnamed file in folder, for reading and writing, mode 0600: made with
// O_TMPFILE, or where the file system has none under a name taken away at
// once.  -1 with errno.
int dos_unnamed_file(int folder);
