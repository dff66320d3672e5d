// Shared state and helpers of the DOS layer's files (not for the programs).
#pragma once
#include <climits>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/types.h>
#include "platform/host/host.h"
#include "platform/dos/dos.h"
#include "platform/host/hostio.h"

// --- 8.3 names and wildcards (names.cpp) -------------------------------

// Upper and lower case of code page 437: ASCII's letters and the pairs of
// accented letters the code page has (ü 0x81 and Ü 0x9A); other bytes
// unchanged.
std::string dos_upper(const std::string& text);
std::string dos_lower(const std::string& text);
// A DOS name's host spelling, made and looked for first: its characters in
// UTF-8 (MÜLLER's 0x9A as C3 9C).
std::string dos_host_spelling(const std::string& name);
// The DOS name (code page 437) that a host name stands for: a name in UTF-8
// converted, a name of other bytes (made before names were UTF-8, or by a
// DOS PC) taken byte for byte.  False for a UTF-8 name with a character the
// code page lacks (each such shown '?' in *name): it has no DOS name.
bool dos_name_of_host(const std::string& host, std::string* name);
// ... upper-cased: the form names are compared in.
bool dos_upper_of_host(const std::string& host, std::string* upper);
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
// (upper: that form): the upper-case spelling, then the lower-case one (in
// UTF-8, then of code page 437's bytes), then the others in byte order.
// Negative when a is preferred over b.
int dos_host_preference(const std::string& a, const std::string& b, const std::string& upper);

// --- drives, held folders and resolution (drives.cpp, resolve.cpp) ----

enum DosDevice { DEVICE_NONE, DEVICE_NUL, DEVICE_LPT1, DEVICE_LPT2, DEVICE_LPT3, DEVICE_REFUSED };

// A host descriptor the layer owns: closed (through the host table) when
// its owner goes.  Move-only; release() hands it on as a plain number.
class HostFd {
  public:
    HostFd() = default;
    explicit HostFd(int fd) : fd_(fd) {}
    HostFd(HostFd&& other) noexcept : fd_(other.release()) {}
    HostFd& operator=(HostFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;
    ~HostFd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes what it holds and takes fd.
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// A folder held open with every folder above it up to its drive's root:
// fd(0) is the root, top() the folder; names() the host names below the
// root.  The upper folders may be borrowed, a view of handles that another
// owner keeps open for longer (a drive's root, its current directory, the
// entered folder): those are never closed here.  The folders below them the
// chain owns and closes when it goes.  Move-only.
class DosChain {
  public:
    DosChain() = default;
    // The root and the first `below` folders of from, borrowed.
    static DosChain view(const DosChain& from, size_t below);
    // A chain of just a root that another owner holds.
    static DosChain view_root(int root);
    size_t size() const { return borrowed_.size() + owned_.size(); }
    bool empty() const { return size() == 0; }
    int fd(size_t i) const {
        return i < borrowed_.size() ? borrowed_[i] : owned_[i - borrowed_.size()].get();
    }
    int top() const { return fd(size() - 1); }
    const std::vector<std::string>& names() const { return names_; }
    // Adds the folder name below the top, held by fd.
    void push(HostFd fd, const std::string& name);
    // One folder up: its handle closed if owned, let go if borrowed.  False
    // at the root.
    bool pop();
    void clear();
    // Gives every borrowed folder below the root a handle of its own, so
    // that the chain outlives the owner it borrowed them from.  0, or the
    // DOS error of a failed duplication (the chain as it was).
    DosError own_below_root();

  private:
    std::vector<int> borrowed_; // a view: another owner closes these
    std::vector<HostFd> owned_;
    std::vector<std::string> names_;
};

// --- path rules (paths.cpp) ---------------------------------------------

// The drive of a DOS path (0 = A): its letter, or the current drive; -1 for
// a drive part that is no letter.
int dos_path_drive(const char* path);

// A part of a path to walk: a DOS name, looked up as DOS names are, or a
// host name (of the current directory, or from a link), taken exactly.
struct DosPart {
    std::string text;
    bool host_name;
};

// A DOS path made whole lexically, as DOS does: "." and ".." taken out
// against the drive's current directory, never above its root.
struct DosPathParts {
    int drive = 0;
    std::vector<DosPart> dirs;
    size_t from_current = 0; // leading dirs that are the current directory's
    std::string last;        // the final part ("." for the folder itself)
};

// folder: the whole path is a folder (a trailing separator allowed), so
// every part is a dir and last stays empty.  0; 15 for a drive neither
// mapped nor an image; 3 for an empty or wildcard folder part, or (with
// *outside set) a path above the drive's root.
DosError dos_parse_path(const char* path, bool folder, DosPathParts* parts, bool* outside);

// The parts of a host path, empty ones (doubled or trailing slashes) left out.
std::vector<std::string> dos_split_host(const std::string& text);

// True when the folders below a drive's root (host names) fit DOS's
// current directory field: 63 characters with their backslashes.
bool dos_depth_fits(const std::vector<std::string>& names);

// The most links one walk follows: the host's own limit, so that a path
// the host resolves resolves here too.
enum : int { DOS_LINK_LIMIT = 40 };

// Run as root, the owner of a folder (other than root) whose link a walk
// followed chose where it went from there: the folder it ends in must be
// that user's, and links of two such users on one walk lead nowhere.  In
// a folder that others can write (dos_others_write), a link made by
// someone other than root and the folder's owner is judged by its maker
// instead, and the walk is foreign: never followed for a write.
struct DosLinkRule {
    uid_t steer = 0;
    bool mixed = false;
    bool foreign = false;
    // The link (its own look) in folder is about to be followed.
    void note(const struct stat& folder, const struct stat& link);
    bool allows(const struct stat& end) const;
};

// A folder that others than its owner can write: a group or other write
// bit.  With an ACL the group bits are its mask, so an entry that grants
// write shows there too.
bool dos_others_write(const struct stat& folder);

// A mapped drive: its root held open from the start, the device and inode
// that tell a link's target inside it, and its current directory.
struct DosDriveState {
    bool mapped = false;
    std::string root;  // the root's real host path
    std::string given; // ... as the setting spells it
    HostFd root_fd;
    dev_t dev = 0;
    ino_t ino = 0;
    DosChain current; // the current directory, held from the start
};

DosDriveState* dos_drive_state(int drive);

// What a symbolic link as the last part of a path leads to.  LINK_DENIED:
// a folder the host refuses, or (run as root) a link of a user that leads
// to a folder not that user's.
enum DosLink { LINK_NONE, LINK_INSIDE, LINK_NOWHERE, LINK_OUTSIDE, LINK_DENIED };

// A resolved DOS path: the folder that holds the final part, held open,
// and the final entry as the host has it (never followed).
struct DosTarget {
    int drive;
    DosChain chain;   // chain.top(): the folder of the final part
    std::string name; // final part: DOS form (a pattern's raw upper case)
    std::string host; // its host name: the found spelling, or name for a new one
    bool exists;
    struct stat st;     // the entry itself (a link's own)
    bool directory_ref; // the final part was "." or "..": the folder itself, host "."
    bool foreign;       // a link judged by its maker led to chain's folder (DosLinkRule)
    DosDevice device;
    // A final link (S_ISLNK(st.st_mode)): where it leads; for LINK_INSIDE
    // the folder, host name and entry of its end, inside the same drive.
    DosLink link;
    DosChain link_chain;
    std::string link_host;
    struct stat link_st;
    bool link_foreign; // ... a link on the way from it was judged by its maker
};

// Run as root, 5 (noted) for a write (a new entry, a change, a deletion,
// either end of a rename) in a folder that a link judged by its maker led
// to (t.foreign).  Else 0.
DosError dos_foreign_write(const DosTarget& t);
// Run as root: a file of more than one link behind a link judged by its
// maker, or in a folder of another user than root or that others can write
// (dir, or that of the link that led there), may be someone's link to a
// file of root's or of a third user, and is not opened.
bool dos_planted_link(const DosTarget& t, int dir);

inline int dos_dir_fd(const DosTarget& t) {
    return t.chain.top();
}

enum : unsigned {
    RESOLVE_PATTERN = 1, // the final part is a search pattern: not looked up
};

// 0, or 3 (a folder of the path missing, a path above a drive's root or
// through a link that leaves the drive, an empty final part), 5 (a folder
// the host denies; run as root, a folder that a link in a folder of another
// user than root led to and that is not that user's) or 15.  A missing final entry is not an error here.
// The target owns what it holds; a failed result holds nothing to keep.
DosError dos_resolve(const char* path, DosTarget* target, unsigned flags);
// A whole path as a folder (a trailing separator allowed), held open in
// chain.  0; 15; 3 with *outside set when the path leaves its drive (a
// link out of it, or above its root); else 3 or 5 for a folder missing,
// not a folder or denied.
DosError dos_resolve_folder(const char* path, DosChain* chain, bool* outside);
// Finds the host spelling of a final part in a held folder: by its DOS form
// (cut to 8.3) only, and only when that is a valid DOS name, as resolution
// and search both look it up; st receives the entry (not followed).  An
// error (errno set) when a look or the folder's listing fails: the name
// may be there.
enum DosLookup { LOOKUP_FOUND, LOOKUP_ABSENT, LOOKUP_ERROR };
DosLookup dos_lookup(int dir, const std::string& name, std::string* host_name, struct stat* st);
// One operation's listings (resolve.cpp): while a scope lives, or from
// dos_begin_listings to dos_end_listings (a group of commits), each folder
// is listed at most once for the spellings of names.  dos_drop_folder
// forgets them.
struct DosListingScope {
    DosListingScope();
    ~DosListingScope();
    DosListingScope(const DosListingScope&) = delete;
    DosListingScope& operator=(const DosListingScope&) = delete;
};
void dos_begin_listings();
void dos_end_listings();
// Follows a final link of t (as dos_resolve leaves it): fills link,
// link_chain, link_host and link_st.
void dos_follow_final(DosTarget* t);
// The DOS error for a host errno; not_found is the code for ENOENT.  Notes
// the failure (dos_last_failure).
DosError dos_error_from_errno(int err, DosError not_found);
// Notes a refusal of the layer's own and returns error; notes a host's.
DosError dos_refuse(DosError error, DosReason reason);
void dos_note_host_failure(DosError error, int err);
// Holds the folder path (dos_resolve_folder) as the entered folder: paths
// that lead through it start from its handles.  st receives the folder.
DosError dos_hold_folder(const char* path, bool* outside, struct stat* st);
void dos_drop_folder();

// --- the folder owner's rights (owner.cpp) ------------------------------

// Reads the test-only setting and the process's own ids; called by dos_init.
void dos_owner_init();
// Keeps root's ids in every folder: for tests that show a guard holds
// without the owner's rights (linked into test builds only, through
// testing/owner_switch.cpp or a test's own call).
void dos_owner_switch_off(bool off);
// The umask of the process, read once at start.
mode_t dos_umask();
// True when the process's effective user at start is root.
bool dos_as_root();
// While the work runs with a folder owner's ids: root's rights back for one
// call on a handle the layer holds (true), then dos_root_drop.  False when
// the process works with its own ids.
bool dos_root_regain();
// Run as root, outside a folder begun with dos_begin_folder: takes the ids
// of the owner of folder where that is another user than root (*taken then
// true, until dos_owner_give_back).  5 when they cannot be taken.
DosError dos_owner_take(const struct stat& folder, bool* taken);
void dos_owner_give_back();
void dos_root_drop();

// Renames without ever replacing an existing target (EEXIST): renameat2
// with RENAME_NOREPLACE, or where the file system lacks it a hard link and
// an unlink (files.cpp).
int dos_rename_noreplace(int from_dir, const char* from, int to_dir, const char* to);

// --- handles (files.cpp, temp.cpp, times.cpp) -------------------------------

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
    HandleKind kind;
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
    bool text_eof;      // a Ctrl-Z was read
    bool temp;          // an all-at-once write
    size_t unstarted;   // ... bytes written since its write-back was started
    int dir;            // ... its folder, held open
    char temp_name[64]; // ... the temporary file's host name in it
    char target_name[NAME_MAX + 1];
    bool target_new;    // ... no target was there at the start
    mode_t exec_bits;   // ... execute bits a copy's source gives a new file
    mode_t source_mode; // ... the permissions a copy's source allows it (07777: no copy)
    dev_t temp_dev;     // ... the temporary file this run made, as its descriptor shows it
    ino_t temp_ino;
    bool access_given; // ... a new file's permissions are access_bits
    mode_t access_bits;
    int target_fd; // ... the target, open and locked until the commit
    bool locked;   // fd (or target_fd) holds a lock of the file lock_dev, lock_ino
    dev_t lock_dev;
    ino_t lock_ino;
    bool archive_pending; // opened for writing: the first write sets the archive bit
};

DosHandle* dos_handle(uint16_t handle);
// A free slot and its number, or null when every handle is in use.
DosHandle* dos_handle_alloc(uint16_t* handle);
void dos_handle_free(DosHandle* h);
// Records that h holds a lock of the file st (dos_lock).
void dos_handle_locked(DosHandle* h, const struct stat& st);
DosHandle* dos_handle_table();
// Writes all of buffer to fd; the bytes written (short on a host error).
size_t dos_write_all(int fd, const void* buffer, size_t count);
// Host open flags for a DOS access mode.
int dos_open_flags(unsigned mode);
// The file's time: a pending set time, else its host mtime.
DosError dos_handle_time(DosHandle* h, struct timespec* time);
// Applies a pending set time to the open file.
void dos_apply_time(DosHandle* h);
// Counts count bytes written to an all-at-once write's temporary file and
// starts their write-back once enough have come.
void dos_temp_written(DosHandle* h, size_t count);
// Removes the temporary files left in the folder dir holds that no
// process writes any more; once per folder per run (dos_tidy_reset
// forgets the folders, at dos_init).  False (errno set) when the folder
// could not be listed whole: it is tidied again the next time.
[[nodiscard]] bool dos_tidy_folder(int dir);
void dos_tidy_reset();

// --- DOS attributes of host files (fileattr.cpp) ------------------------

// What a search has learnt of its folder's file system: once one entry
// shows that extended attributes or the FAT requests are missing there,
// they are not asked for again.
struct DosAttrProbe {
    bool no_xattr = false;
    bool no_fat = false;
};

// The DOS attributes of an entry: read-only, hidden, system and archive as
// user.DOSATTRIB holds them, else as a FAT volume has them, else archive
// for a file and hidden for a name with a leading point; read-only also
// without the owner's write bit; the directory bit for a folder.  One
// extended attribute look-up.  The entry: name in the folder dirfd
// (AT_FDCWD: a path), or the open file fd (name: its name).
uint8_t dos_attributes_at(int dirfd, const char* entry, const struct stat& st, DosAttrProbe* probe);
uint8_t dos_attributes_fd(int fd, const char* name, const struct stat& st);
// Sets the archive bit of the file fd that this layer wrote, where
// attributes live: in its user.DOSATTRIB record (kept otherwise), on FAT.
// A file without a record gets one only when it is new (created) and its
// folder (folder in dirfd, as for dos_attributes_at) carries one.  Gives
// nothing back: the contents are what counts.
void dos_mark_archive(int fd, bool created, int dirfd, const char* folder);
// Gives the new file to what the file from that it replaces carries: its
// owner and group (st), the permission bits perms, every extended
// attribute this process can read (the DOS record with its archive bit
// set); on FAT its FAT attributes instead.  What the file system cannot
// hold is skipped; 0, or 5 when anything else could not be copied.
[[nodiscard]] DosError dos_copy_metadata(int from, int to, const struct stat& st, mode_t perms);

// --- locks (locks.cpp) ---------------------------------------------------

// Locks the whole of the open file fd (st: that file) against other
// processes: a write lock (fd open for writing) for a change, a read lock
// for a reading.  0, 32 when another process holds a lock that conflicts,
// else 5.  Released when fd is closed.  A conflict with a lock that
// another handle of this process holds on the file is no conflict: that
// lock guards it (deny-none sharing among the process's own handles),
// unless another process holds a POSIX lock of the file as well.
[[nodiscard]] DosError dos_lock(int fd, bool write, const struct stat& st);

// --- devices (devices.cpp) ----------------------------------------------

DosDevice dos_device_of(const std::string& component);
// The host side of a DOS path that names a printer (LPT1 to LPT3, PRN): the
// file DOSDEVICE_LPTn names, or "lp", the spooler; false for any other.
bool dos_device_target(const std::string& dos_path, std::string* target);
void dos_devices_init();
DosError dos_device_open(DosDevice device, unsigned mode, uint16_t* handle);
// Closes a device handle; 0 or 5 (the spooler failed).
DosError dos_device_close(DosHandle* h);

// --- times (times.cpp) --------------------------------------------------

void dos_pack_time(time_t t, uint16_t* time, uint16_t* date);
time_t dos_unpack_time(uint16_t time, uint16_t date);

// --- searches (search.cpp) ----------------------------------------------

void dos_search_reset();

// --- the open guard and the entry found last (guard.cpp) ---------------
//
// The record of the entry a search returned last and its rule are written
// down at the top of guard.cpp.

struct DosFound {
    bool valid = false;  // it stands for the entry the search returned last
    bool named = false;  // the name part below may be used, once
    bool looked = false; // st and attr hold the search's look at a regular file
    int drive = 0;
    HostFd dir;         // the search's folder, a handle of its own; none: no use
    std::string folder; // its DOS text as the pattern gave it
    std::string name;   // the DOS name returned
    std::string host;   // its host spelling
    struct stat st = {};
    uint8_t attr = 0;
};

// The search returns name (host_name on the host) into f, st its own look
// (not followed) and attr the DOS attributes read with it.
void dos_found_entry(DosFound* f, const std::string& name, const std::string& host_name,
                     const struct stat& st, uint8_t attr);
// The record of the entry that block's search returned into it (search.cpp);
// null when that search is over or the record gone (see the rule).
DosFound* dos_found_of(const FindBlock* block);
// The record of the entry that any search returned last; null when none
// stands.
DosFound* dos_found_last();
// The folder of a relative path changes: the names found are no guide, and
// searches that are over let their folders go.
void dos_forget_found();
// The DOS attributes the search read, while st is still the file it looked
// at (device, inode, change time); false otherwise.
bool dos_found_attributes(const struct stat& st, uint8_t* attr);
// When path is, as text, the folder and the name of the entry found last
// (once), t as dos_resolve gives it, from one look at that host name in
// the folder the record holds; false when the name is gone or a link, or
// another path (dos_resolve decides then).
bool dos_resolve_found(const char* path, DosTarget* t);
// The deletion of the entry f names: opened for writing without following
// or waiting, the descriptor's fstat the last look, which must show the
// file the search found (device and inode); then the guard's refusals
// (read-only by mode or DOS attribute, another process's lock) and the
// unlink.  True with *rc the result (0, 5, 32, or another host error);
// false when f has no name part to use or the name is gone, for the whole
// resolution to decide.
bool dos_delete_found(DosFound* f, DosError* rc);
// A regular file's contents opened in dir: entry, the file's entry as
// looked at without following, must be a regular file, and the file opened
// (never through a link, never waiting) the same one.  flags: O_RDONLY,
// O_WRONLY or O_RDWR, with O_NONBLOCK for a descriptor that moves no data
// (it stays non-blocking).  The descriptor, or -1 with errno set (EACCES for
// anything but that regular file).
int dos_open_regular(int dir, const std::string& name, const struct stat& entry, int flags);
// dos_open_regular and then what DOS and the other processes allow: for
// write, not a file read-only by its DOS attributes, and a write lock of
// the whole file; else a read lock (dos_lock).  The descriptor, which holds
// the lock, or -1 with *rc the DOS error (5; 32 for a file another process
// holds locked).
int dos_open_guarded(int dir, const std::string& name, const struct stat& st, int flags, bool write,
                     DosError* rc);

// --- image drives (image.cpp) -------------------------------------------
//
// A drive may be a FAT12/FAT16 disk image or block device instead of a
// folder.  The file operations ask dos_on_image (or the handle's kind)
// first and hand such a drive's paths and handles to the calls below.

void dos_image_reset();
// Makes drive an image drive from DOSDRIVE_x's value (one or more paths
// separated by ':'), each disk checked.  False with why for the message.
[[nodiscard]] bool dos_image_setup(int drive, const std::string& value, std::string* why);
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
// A disk keeps no run bits: as Linux shows a FAT volume mounted with
// showexec, a file named *.EXE, *.COM or *.BAT has them (0111), others none.
mode_t dos_image_exec_bits(DosHandle* h);
DosError dos_image_find_first(const char* pattern, uint8_t attr, FindBlock* block);
// True when block holds a search of an image drive.
bool dos_image_search(const FindBlock* block);
DosError dos_image_find_next(FindBlock* block);
