// Image drives: a DOSDRIVE_x that names FAT12/FAT16 disk images or block
// devices (several, separated by ':', one for each disk change) instead of
// a folder.  They are read in place and are read-only, as a write-protected
// disk: searches, opens for reading, reads, seeks, dates and times work as
// on a folder drive; writes, creates, renames and deletes are refused.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <vector>
#include "fat.h"
#include "internal.h"
#include "platform/host/host.h"

struct ImageDisk {
    std::string path;
    bool device; // a block device: opened exclusively, read again at a change
};

struct ImageDrive {
    std::vector<ImageDisk> disks; // empty: not an image drive
    size_t current;
    bool mounted;
    FatVolume volume;
    uint32_t serial; // of this mount: handles and searches of another are stale
};

struct ImageFile {
    int drive;
    uint32_t serial;
    FatEntry entry;
    std::vector<uint32_t> chain; // the sound clusters of the file
    uint32_t position;
    bool text_eof; // text mode: a Ctrl-Z was read
};

static ImageDrive drives[26];
static ImageFile files[DOS_HANDLE_COUNT];
static uint32_t mount_serial;

// The directory read last, kept for the find next calls that follow.
static struct {
    bool valid;
    int drive;
    uint32_t serial;
    uint32_t cluster;
    bool read; // to its end
    std::vector<FatEntry> entries;
} listing;

static void unmount(ImageDrive* x) {
    if (x->mounted) host->close(x->volume.fd);
    x->mounted = false;
    x->volume.fat.clear();
    x->volume.fat.shrink_to_fit();
    listing.valid = false;
}

void dos_image_reset() {
    for (ImageDrive& x : drives) {
        unmount(&x);
        x.disks.clear();
        x.current = 0;
    }
    mount_serial++;
}

bool dos_image_drive(int drive) {
    return drive >= 0 && drive < 26 && !drives[drive].disks.empty();
}

int dos_first_image_drive() {
    for (int d = 0; d < 26; d++)
        if (dos_image_drive(d)) return d;
    return -1;
}

// Opens and checks one disk; on success v holds the volume, open.
static bool open_disk(const ImageDisk& disk, FatVolume* v, std::string* why) {
    // Run as root, an image in a folder of another user is opened with that
    // user's rights, as a file there is read: what a link or a second name
    // there leads to is not root's to read for her.  The folder is held
    // first (with root's rights), so that only its own permissions count.
    size_t slash = disk.path.rfind('/');
    std::string folder_path = slash == 0 ? "/" : disk.path.substr(0, slash);
    std::string name = disk.path.substr(slash + 1);
    HostFd folder(host->openpath(AT_FDCWD, folder_path.c_str(), O_DIRECTORY));
    struct stat folder_st;
    if (!folder || host->fstat(folder.get(), &folder_st) != 0) {
        *why = std::string("cannot be opened: ") + std::strerror(errno);
        return false;
    }
    bool taken = false;
    if (dos_owner_take(folder_st, &taken) != DOS_OK) {
        *why = "cannot be opened: the rights of its folder's owner cannot be taken";
        return false;
    }
    // Never waits: a FIFO put in an image's place is refused by the check below.
    int fd = host->open(folder.get(), name.c_str(),
                        O_RDONLY | O_NONBLOCK | O_NOCTTY | (disk.device ? O_EXCL : 0), 0);
    int open_errno = errno;
    if (taken) dos_owner_give_back();
    errno = open_errno;
    if (fd < 0) {
        int err = errno;
        if (err == EBUSY)
            *why = "in use (mounted, or open in another program): unmount it first";
        else if (err == ENOMEDIUM)
            *why = "no disk in the drive";
        else
            *why = std::string("cannot be opened: ") + std::strerror(err);
        return false;
    }
    struct stat st;
    off_t end;
    if (host->fstat(fd, &st) != 0 || (disk.device ? !S_ISBLK(st.st_mode) : !S_ISREG(st.st_mode)) ||
        (end = host->lseek(fd, 0, SEEK_END)) < 0) {
        host->close(fd);
        *why = "cannot be read";
        return false;
    }
    std::string reason;
    if (!fat_load(fd, uint64_t(end), v, &reason)) {
        host->close(fd);
        *why = "not a FAT12 or FAT16 disk: " + reason;
        return false;
    }
    return true;
}

static bool mount(ImageDrive* x, std::string* why) {
    if (!open_disk(x->disks[x->current], &x->volume, why)) return false;
    x->mounted = true;
    x->serial = ++mount_serial;
    return true;
}

bool dos_image_setup(int drive, const std::string& value, std::string* why) {
    ImageDrive* x = &drives[drive];
    unmount(x);
    x->disks.clear();
    x->current = 0;
#ifdef _WIN32
    // Windows' drives are folders alone (no disk images, no block
    // devices), and ':' belongs to its paths, not between them.
    *why = "not the absolute path of an existing directory";
    return false;
#endif
    std::vector<std::string> paths;
    for (size_t i = 0;;) {
        size_t j = value.find(':', i);
        paths.push_back(value.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) break;
        i = j + 1;
    }
    bool several = paths.size() > 1;
    for (const std::string& path : paths) {
        std::string where = several ? path + ": " : "";
        struct stat st;
        if (path.empty()) {
            *why = "an empty path in the list of disks";
        } else if (path[0] != '/' || host->stat(AT_FDCWD, path.c_str(), &st, 0) != 0) {
            *why = where +
                   "not the absolute path of an existing directory, disk image or block device";
        } else if (S_ISDIR(st.st_mode)) {
            *why = where + "a directory cannot be one of several disks";
        } else if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
            *why = where + "neither a directory, a disk image nor a block device";
        } else {
            ImageDisk disk = {path, S_ISBLK(st.st_mode)};
            FatVolume v;
            std::string reason;
            if (open_disk(disk, &v, &reason)) {
                host->close(v.fd);
                x->disks.push_back(disk);
                continue;
            }
            *why = where + reason;
        }
        x->disks.clear();
        return false;
    }
    // Checked alike, the first is the disk in the drive.
    if (!mount(x, why)) {
        x->disks.clear();
        return false;
    }
    return true;
}

DosError dos_disk_changed(int drive) {
    int d = drive == 0 ? dos_current_drive() : drive - 1;
    if (d < 0 || d >= 26) return DOS_INVALID_DRIVE;
    ImageDrive* x = &drives[d];
    if (x->disks.empty()) return DOS_OK; // a folder: the same files
    size_t next = x->current;
    // A drive without a readable disk tries the same one again.
    if (x->mounted && next + 1 < x->disks.size()) next++;
    // One image and no other: the same disk, nothing changes.
    if (x->mounted && next == x->current && !x->disks[next].device) return DOS_OK;
    unmount(x);
    x->current = next;
    std::string why;
    return mount(x, &why) ? DOS_OK : DOS_NOT_READY;
}

// --- paths on an image drive -------------------------------------------

bool dos_on_image(const char* path) {
    return dos_image_drive(dos_path_drive(path));
}

// The entries of a directory of a mounted drive, through the cache; false
// when it cannot be read to its end.
static bool read_listing(int drive, uint32_t cluster) {
    ImageDrive* x = &drives[drive];
    if (!listing.valid || listing.drive != drive || listing.serial != x->serial ||
        listing.cluster != cluster) {
        listing.read = fat_read_dir(x->volume, cluster, &listing.entries);
        // A failed read is not kept: the next look reads the disk again.
        listing.valid = listing.read;
        listing.drive = drive;
        listing.serial = x->serial;
        listing.cluster = cluster;
    }
    return listing.read;
}

static const FatEntry* find_entry(const std::string& name) {
    for (const FatEntry& e : listing.entries)
        if (name == e.name) return &e;
    return nullptr;
}

struct ImagePath {
    int drive;
    uint32_t dir;       // the cluster of the folder holding the last part (0: root)
    std::string name;   // the last part: its DOS form, or a pattern's raw upper case
    bool directory_ref; // the last part was "." or ".."
    DosDevice device;
    bool exists;
    FatEntry entry;
};

// As dos_resolve: 0, 3 (a folder of the path missing or unreadable, a path
// above the root, an empty last part), 15, or 21 (no readable disk).
static DosError resolve(const char* path, ImagePath* t, bool pattern) {
    t->drive = dos_path_drive(path);
    if (!dos_image_drive(t->drive)) return DOS_INVALID_DRIVE;
    ImageDrive* x = &drives[t->drive];
    if (!x->mounted) return DOS_NOT_READY;
    t->directory_ref = t->exists = false;
    t->device = DEVICE_NONE;
    DosPathParts whole;
    bool outside = false;
    DosError rc = dos_parse_path(path, false, &whole, &outside);
    if (rc != DOS_OK) return rc;
    const std::string& last = whole.last;
    t->directory_ref = last == ".";
    std::vector<std::string> parts;
    for (const DosPart& part : whole.dirs) parts.push_back(dos_normalize_name(part.text));
    uint32_t dir = 0;
    for (const std::string& part : parts) {
        if (!read_listing(t->drive, dir)) return DOS_PATH_NOT_FOUND;
        const FatEntry* e = find_entry(part);
        if (!e || !(e->attr & DOS_ATTR_DIRECTORY)) return DOS_PATH_NOT_FOUND;
        dir = e->cluster;
    }
    t->dir = dir;
    if (t->directory_ref) return DOS_OK;
    if (last.empty()) return DOS_PATH_NOT_FOUND;
    if (pattern) {
        t->name = dos_upper(last);
        return DOS_OK;
    }
    t->device = dos_device_of(last);
    if (t->device != DEVICE_NONE) return DOS_OK;
    t->name = dos_normalize_name(last);
    if (!read_listing(t->drive, dir)) return DOS_PATH_NOT_FOUND;
    if (dos_has_wildcards(last)) return DOS_OK;
    if (const FatEntry* e = find_entry(t->name)) {
        t->exists = true;
        t->entry = *e;
    }
    return DOS_OK;
}

// --- files ----------------------------------------------------------------

static ImageFile* file_of(DosHandle* h) {
    return &files[h - dos_handle_table()];
}

// The file's disk is still in the drive.
static bool current(const ImageFile* f) {
    const ImageDrive* x = &drives[f->drive];
    return x->mounted && x->serial == f->serial;
}

mode_t dos_image_exec_bits(DosHandle* h) {
    const char* dot = std::strrchr(file_of(h)->entry.name, '.');
    if (!dot) return 0;
    for (const char* ext : {".EXE", ".COM", ".BAT"})
        if (std::strcmp(dot, ext) == 0) return 0111;
    return 0;
}

DosError dos_image_open(const char* path, unsigned mode, uint16_t* handle) {
    ImagePath t;
    DosError rc = resolve(path, &t, false);
    if (rc != DOS_OK) return rc;
    if (t.device != DEVICE_NONE) return dos_device_open(t.device, mode, handle);
    if (t.directory_ref) return DOS_ACCESS_DENIED;
    if (!t.exists) return (mode & DOS_OPEN_CREATE) ? DOS_ACCESS_DENIED : DOS_FILE_NOT_FOUND;
    if ((t.entry.attr & DOS_ATTR_DIRECTORY) || (mode & DOS_ACCESS_MASK) != DOS_READ)
        return DOS_ACCESS_DENIED;
    DosHandle* h = dos_handle_alloc(handle);
    if (!h) return DOS_TOO_MANY_FILES;
    h->kind = HANDLE_IMAGE;
    h->mode = mode & DOS_TEXT;
    ImageFile* f = file_of(h);
    f->drive = t.drive;
    f->serial = drives[t.drive].serial;
    f->entry = t.entry;
    f->position = 0;
    f->text_eof = false;
    // A damaged chain is found here, and reads reach only its sound part.
    fat_file_chain(drives[t.drive].volume, t.entry.cluster, t.entry.size, &f->chain);
    return DOS_OK;
}

DosError dos_image_refuse(const char* path, unsigned flags, unsigned mode, uint16_t* handle) {
    ImagePath t;
    DosError rc = resolve(path, &t, false);
    if (rc != DOS_OK) return rc;
    if (t.device != DEVICE_NONE && handle) return dos_device_open(t.device, mode, handle);
    if ((flags & REFUSE_EXISTING) && !t.exists && !t.directory_ref && t.device == DEVICE_NONE)
        return DOS_FILE_NOT_FOUND;
    return DOS_ACCESS_DENIED;
}

// False when a byte the file holds could not be read.
static bool read_raw(ImageFile* f, void* buffer, unsigned count, unsigned* done) {
    bool rc = fat_read_file(drives[f->drive].volume, f->chain, f->entry.size, f->position, buffer,
                            count, done);
    f->position += *done;
    return rc;
}

// Text mode: CR LF becomes LF and a Ctrl-Z ends the file.  The output is
// never longer than the bytes read, so they are read into the caller's
// buffer and translated in place.
static bool read_text(ImageFile* f, unsigned char* out, unsigned count, unsigned* done) {
    unsigned produced = 0;
    bool sound = true;
    while (produced < count && !f->text_eof && sound) {
        unsigned char* raw = out + produced;
        uint32_t start = f->position;
        unsigned got;
        sound = read_raw(f, raw, count - produced, &got);
        if (got == 0) break;
        unsigned i = 0;
        for (; i < got; i++) {
            unsigned char c = raw[i];
            if (c == 0x1A) {
                f->text_eof = true;
                break;
            }
            if (c == '\r') {
                unsigned char next = 0;
                unsigned n = 0;
                if (i + 1 < got) {
                    next = raw[i + 1];
                    n = 1;
                } else {
                    (void)fat_read_file(drives[f->drive].volume, f->chain, f->entry.size,
                                        start + got, &next, 1, &n);
                }
                if (n == 1 && next == '\n') {
                    out[produced++] = '\n';
                    i++;
                    continue;
                }
            }
            out[produced++] = c;
        }
        f->position = start + i;
    }
    *done = produced;
    return produced > 0 || sound;
}

DosError dos_image_read(DosHandle* h, void* buffer, unsigned count, unsigned* done) {
    ImageFile* f = file_of(h);
    if (!current(f)) return DOS_ACCESS_DENIED;
    bool sound = (h->mode & DOS_TEXT)
                     ? read_text(f, static_cast<unsigned char*>(buffer), count, done)
                     : read_raw(f, buffer, count, done);
    return !sound && *done == 0 ? DOS_ACCESS_DENIED : DOS_OK;
}

DosError dos_image_seek(DosHandle* h, int32_t offset, int origin, uint32_t* position) {
    ImageFile* f = file_of(h);
    if (!current(f)) return DOS_ACCESS_DENIED;
    int64_t base = origin == DOS_SEEK_SET   ? 0
                   : origin == DOS_SEEK_CUR ? f->position
                                            : f->entry.size;
    int64_t to = base + offset;
    if (to < 0 || to > int64_t(UINT32_MAX)) return DOS_ACCESS_DENIED;
    f->position = uint32_t(to);
    f->text_eof = false;
    if (position) *position = f->position;
    return DOS_OK;
}

void dos_image_close(DosHandle* h) {
    ImageFile* f = file_of(h);
    f->chain.clear();
    f->chain.shrink_to_fit();
    dos_handle_free(h);
}

void dos_image_file_time(DosHandle* h, uint16_t* time, uint16_t* date) {
    ImageFile* f = file_of(h);
    *time = f->entry.time;
    *date = f->entry.date;
}

// --- searches -------------------------------------------------------------

// The search state in the FindBlock's 21 reserved bytes: a mark, the
// drive, the mount's serial (16 bits), the attribute, the pattern in its
// 8 + 3 form, and the slot after which the search goes on (24 bits).
enum {
    STATE_MARK = 0,
    STATE_DRIVE = 1,
    STATE_SERIAL = 2,
    STATE_ATTR = 4,
    STATE_PATTERN = 5,
    STATE_SLOT = 16,
    STATE_CLUSTER = 19
};
static const uint8_t SEARCH_MARK = 'I';

static bool shown_by(const FatEntry& e, uint8_t attr) {
    uint8_t special = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
    return (e.attr & special & ~attr) == 0;
}

static void fill(FindBlock* block, const FatEntry& e) {
    block->attribute = e.attr;
    block->time = e.time;
    block->date = e.date;
    block->size = e.size;
    std::memset(block->name, 0, sizeof block->name);
    std::strcpy(block->name, e.name);
}

// The next entry after the block's slot that its pattern and attribute let
// through.
static DosError advance(FindBlock* block) {
    uint8_t* s = block->search_state;
    int drive = s[STATE_DRIVE];
    uint32_t slot = uint32_t(s[STATE_SLOT]) | uint32_t(s[STATE_SLOT + 1]) << 8 |
                    uint32_t(s[STATE_SLOT + 2]) << 16;
    uint32_t cluster = uint32_t(s[STATE_CLUSTER]) | uint32_t(s[STATE_CLUSTER + 1]) << 8;
    ImageDrive* x = &drives[drive];
    if (!x->mounted ||
        uint16_t(x->serial) != uint16_t(s[STATE_SERIAL] | s[STATE_SERIAL + 1] << 8)) {
        s[STATE_MARK] = 0;
        return DOS_NO_MORE_FILES;
    }
    // A directory that cannot be read again: the names after the slot are
    // unknown, which is no end of the listing.
    if (!read_listing(drive, cluster)) {
        s[STATE_MARK] = 0;
        return DOS_ACCESS_DENIED;
    }
    const char* pattern = reinterpret_cast<const char*>(s + STATE_PATTERN);
    for (const FatEntry& e : listing.entries) {
        if (e.slot < slot) continue;
        char have[11];
        dos_fcb_form(e.name, have);
        if (!shown_by(e, s[STATE_ATTR]) || !dos_fcb_match(pattern, have)) continue;
        fill(block, e);
        uint32_t after = e.slot + 1;
        s[STATE_SLOT] = uint8_t(after);
        s[STATE_SLOT + 1] = uint8_t(after >> 8);
        s[STATE_SLOT + 2] = uint8_t(after >> 16);
        return DOS_OK;
    }
    s[STATE_MARK] = 0;
    return DOS_NO_MORE_FILES;
}

DosError dos_image_find_first(const char* pattern, uint8_t attr, FindBlock* block) {
    ImagePath t;
    if (resolve(pattern, &t, true) != DOS_OK) return DOS_PATH_NOT_FOUND;
    if (t.directory_ref) return DOS_FILE_NOT_FOUND;
    if (!read_listing(t.drive, t.dir)) return DOS_PATH_NOT_FOUND;
    uint8_t* s = block->search_state;
    std::memset(s, 0, sizeof block->search_state);
    s[STATE_MARK] = SEARCH_MARK;
    s[STATE_DRIVE] = uint8_t(t.drive);
    uint32_t serial = drives[t.drive].serial;
    s[STATE_SERIAL] = uint8_t(serial);
    s[STATE_SERIAL + 1] = uint8_t(serial >> 8);
    s[STATE_ATTR] = attr;
    dos_fcb_form(t.name, reinterpret_cast<char*>(s + STATE_PATTERN));
    s[STATE_CLUSTER] = uint8_t(t.dir);
    s[STATE_CLUSTER + 1] = uint8_t(t.dir >> 8);
    DosError rc = advance(block);
    return rc == DOS_NO_MORE_FILES ? DOS_FILE_NOT_FOUND : rc;
}

bool dos_image_search(const FindBlock* block) {
    return block->search_state[STATE_MARK] == SEARCH_MARK && block->search_state[STATE_DRIVE] < 26;
}

DosError dos_image_find_next(FindBlock* block) {
    return advance(block);
}
