// The host table over Win32: the same calls in the same shapes as on
// Linux, so that the DOS layer above them is one.  Descriptors are slots
// of a table holding a handle and the full path it was opened by; a name
// relative to a held folder is that folder's path and the name.  Paths are
// UTF-8 with '/' between the parts ("C:/Users/x", "//server/share/x"),
// wide characters towards Windows.
//
// What Linux gives and Windows does not:
//   - a held folder keeps its path, not its place: a folder renamed under
//     a run is looked up by its old path;
//   - reparse points (symbolic links, junctions) show as links that lead
//     nowhere (readlink refuses them), and are never opened by their name
//     where the layer asks not to follow;
//   - locks are taken on one byte far beyond any file's end, so that they
//     keep other runs of these programs out without making the data
//     unreadable for the process's own other handles; a program that holds
//     the file open with a deny mode gives a sharing violation (ETXTBSY);
//   - no owners, groups, extended attributes or spooler: those calls fail
//     as unsupported; the DOS attributes are the native ones, through the
//     FAT attribute requests.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <bcrypt.h>
#include <winioctl.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>
#include "platform/host/host.h"
#include "platform/host/win32/utf8.h"

namespace {

struct Slot {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring path;
    bool append = false;
    int locked = -1; // F_RDLCK, F_WRLCK, or -1
};

// fds 0 to 2 are the C library's standard streams; slots from 3 on.
enum : int { FIRST_SLOT = 3 };
std::vector<Slot*> slots;

Slot* slot(int fd) {
    if (fd < FIRST_SLOT || size_t(fd - FIRST_SLOT) >= slots.size()) return nullptr;
    return slots[size_t(fd - FIRST_SLOT)];
}

int add_slot(HANDLE handle, std::wstring path) {
    Slot* s = new Slot;
    s->handle = handle;
    s->path = std::move(path);
    for (size_t i = 0; i < slots.size(); i++)
        if (!slots[i]) {
            slots[i] = s;
            return int(i) + FIRST_SLOT;
        }
    slots.push_back(s);
    return int(slots.size()) - 1 + FIRST_SLOT;
}

int fail(int err) {
    errno = err;
    return -1;
}

int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_DRIVE: return ENOENT;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE: return ETXTBSY;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION: return ENOTSUP;
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW: return ENAMETOOLONG;
        case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
        case ERROR_NOT_READY: return ENXIO;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_NEGATIVE_SEEK: return EINVAL;
        default: return EIO;
    }
}

int fail_win() {
    return fail(errno_of(GetLastError()));
}

// A Windows path in the layer's form: '/' between the parts, no trailing
// separator but the root's ("C:" for C:\).
std::string layer_path(std::wstring path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        path = L"\\\\" + path.substr(8);
    else if (path.rfind(L"\\\\?\\", 0) == 0)
        path = path.substr(4);
    for (wchar_t& c : path)
        if (c == L'\\') c = L'/';
    while (path.size() > 2 && path.back() == L'/') path.pop_back();
    if (path.size() == 3 && path[1] == L':' && path[2] == L'/') path.pop_back();
    if (path.size() >= 2 && path[1] == L':' && path[0] >= L'a' && path[0] <= L'z')
        path[0] = wchar_t(path[0] - L'a' + L'A');
    return narrow(path.c_str());
}

bool is_drive(const std::wstring& path) {
    return path.size() == 2 && path[1] == L':';
}

// The Windows path of name, relative to the folder dirfd holds.
bool full_path(int dirfd, const char* name, std::wstring* out) {
    std::wstring part = wide(name);
    for (wchar_t& c : part)
        if (c == L'/') c = L'\\';
    if (dirfd == AT_FDCWD) {
        *out = is_drive(part) ? part + L"\\" : part;
        return true;
    }
    Slot* s = slot(dirfd);
    if (!s) {
        errno = EBADF;
        return false;
    }
    if (part.empty() || part == L".") {
        *out = s->path;
    } else {
        *out = s->path;
        if (out->back() != L'\\') *out += L'\\';
        *out += part;
    }
    return true;
}

// 100 ns since 1601 and seconds since 1970.
const int64_t EPOCH_DIFFERENCE = 116444736000000000LL;

struct timespec time_of(int64_t ticks) {
    struct timespec t;
    int64_t since = ticks - EPOCH_DIFFERENCE;
    int64_t seconds = since / 10000000, rest = since % 10000000;
    if (rest < 0) {
        rest += 10000000;
        seconds--;
    }
    t.tv_sec = time_t(seconds);
    t.tv_nsec = long(rest * 100);
    return t;
}

FILETIME filetime_of(const struct timespec& t) {
    int64_t ticks = int64_t(t.tv_sec) * 10000000 + t.tv_nsec / 100 + EPOCH_DIFFERENCE;
    FILETIME f;
    f.dwLowDateTime = DWORD(uint64_t(ticks) & 0xFFFFFFFFu);
    f.dwHighDateTime = DWORD(uint64_t(ticks) >> 32);
    return f;
}

int64_t ticks_of(const FILETIME& f) {
    return int64_t(uint64_t(f.dwHighDateTime) << 32 | f.dwLowDateTime);
}

bool is_link_tag(DWORD tag) {
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

// The record of an open handle; opened_as_link: opened without following,
// so that a reparse point is itself.
int fill_stat(HANDLE h, struct stat* st, bool opened_as_link) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return fail_win();
    *st = {};
    st->st_dev = info.dwVolumeSerialNumber;
    st->st_ino = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    st->st_nlink = info.nNumberOfLinks;
    st->st_size = int64_t(uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow);
    st->st_uid = 1;
    st->st_gid = 1;
    st->st_atim = time_of(ticks_of(info.ftLastAccessTime));
    st->st_mtim = time_of(ticks_of(info.ftLastWriteTime));
    st->st_ctim = st->st_mtim;
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        st->st_ctim = time_of(basic.ChangeTime.QuadPart);
    FILE_STANDARD_INFO standard;
    if (GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) &&
        standard.DeletePending)
        st->st_nlink = 0;
    DWORD attr = info.dwFileAttributes;
    bool link = false;
    if (opened_as_link && (attr & FILE_ATTRIBUTE_REPARSE_POINT)) {
        FILE_ATTRIBUTE_TAG_INFO tag;
        link = !GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ||
               is_link_tag(tag.ReparseTag);
    }
    if (link)
        st->st_mode = mode_t(S_IFLNK | 0777);
    else if (attr & FILE_ATTRIBUTE_DIRECTORY)
        st->st_mode = mode_t(S_IFDIR | 0755);
    else
        st->st_mode = mode_t(S_IFREG | ((attr & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644));
    return 0;
}

// Whether the entry h is open on bears the final part of the name it was
// asked by, in that very spelling.  Windows matches names without regard
// to case and by their short 8.3 forms too; the layer does its own
// matching (its own 8.3 view, its own folding) and must see names as they
// are stored, as on Linux.  Host paths from AT_FDCWD (the settings, the
// administrator's folders) are Windows' to match.
bool same_spelling(HANDLE h, int dirfd, const char* name) {
    if (dirfd == AT_FDCWD) return true;
    std::wstring part = wide(name);
    size_t cut = part.find_last_of(L"/\\");
    if (cut != std::wstring::npos) part = part.substr(cut + 1);
    if (part.empty() || part == L"." || part == L".." || (part.size() == 2 && part[1] == L':'))
        return true;
    alignas(FILE_NAME_INFO) unsigned char buffer[sizeof(FILE_NAME_INFO) + 32768 * sizeof(WCHAR)];
    FILE_NAME_INFO* info = reinterpret_cast<FILE_NAME_INFO*>(buffer);
    if (!GetFileInformationByHandleEx(h, FileNameInfo, info, sizeof buffer)) return true;
    std::wstring stored(info->FileName, info->FileNameLength / sizeof(WCHAR));
    size_t slash = stored.find_last_of(L"\\");
    if (slash != std::wstring::npos) stored = stored.substr(slash + 1);
    return stored.empty() || stored == part;
}

// A handle on the entry that reads nothing (attributes only).
HANDLE open_entry(const std::wstring& path, bool follow) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

bool is_reparse_link(HANDLE h) {
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return false;
    return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && is_link_tag(tag.ReparseTag);
}

bool is_folder(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(h, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

int open_as(int dirfd, const char* name, int flags, bool path_only) {
    std::wstring path;
    if (!full_path(dirfd, name, &path)) return -1;
    DWORD access = 0;
    if (path_only) {
        access = FILE_READ_ATTRIBUTES;
    } else {
        switch (flags & O_ACCMODE) {
            case O_RDONLY: access = GENERIC_READ; break;
            case O_WRONLY: access = GENERIC_WRITE; break;
            default: access = GENERIC_READ | GENERIC_WRITE; break;
        }
        if (flags & O_APPEND)
            access = (access & ~DWORD(GENERIC_WRITE)) | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES |
                     SYNCHRONIZE;
    }
    DWORD create = OPEN_EXISTING;
    if ((flags & O_CREAT) && (flags & O_EXCL))
        create = CREATE_NEW;
    else if ((flags & O_CREAT) && (flags & O_TRUNC))
        create = CREATE_ALWAYS;
    else if (flags & O_CREAT)
        create = OPEN_ALWAYS;
    else if (flags & O_TRUNC)
        create = TRUNCATE_EXISTING;
    bool follow = !(flags & O_NOFOLLOW);
    DWORD attributes = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS |
                       (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h =
        CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, create, attributes, nullptr);
    if (h != INVALID_HANDLE_VALUE && !same_spelling(h, dirfd, name)) {
        CloseHandle(h);
        return fail(create == CREATE_NEW ? EEXIST : ENOENT);
    }
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // A folder opened for its contents: Linux opens it for reading.
        if (error == ERROR_ACCESS_DENIED && (flags & O_ACCMODE) == O_RDONLY && !path_only) {
            h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, attributes, nullptr);
            if (h != INVALID_HANDLE_VALUE && (!is_folder(h) || !same_spelling(h, dirfd, name))) {
                CloseHandle(h);
                h = INVALID_HANDLE_VALUE;
            }
        }
        if (h == INVALID_HANDLE_VALUE) return fail(errno_of(error));
    }
    // Not followed: a link itself is no file to read or a folder to hold,
    // except for the handle on the entry (O_PATH), as on Linux.
    if (!follow && !path_only && is_reparse_link(h)) {
        CloseHandle(h);
        return fail(ELOOP);
    }
    if ((flags & O_DIRECTORY) && !is_folder(h)) {
        CloseHandle(h);
        return fail(ENOTDIR);
    }
    if (!path_only && !(flags & O_DIRECTORY) && is_folder(h) && (flags & O_ACCMODE) != O_RDONLY) {
        CloseHandle(h);
        return fail(EISDIR);
    }
    int fd = add_slot(h, path);
    slot(fd)->append = (flags & O_APPEND) != 0;
    return fd;
}

int win_open(int dirfd, const char* name, int flags, mode_t) {
    return open_as(dirfd, name, flags, false);
}

int win_openpath(int dirfd, const char* name, int flags) {
    return open_as(dirfd, name, flags, true);
}

ssize_t win_read(int fd, void* buffer, size_t count) {
    if (fd < FIRST_SLOT)
        return ::_read(fd, buffer, unsigned(count > 0x40000000 ? 0x40000000 : count));
    Slot* s = slot(fd);
    if (!s) return fail(EBADF);
    DWORD done = 0;
    if (!ReadFile(s->handle, buffer, DWORD(count > 0x40000000 ? 0x40000000 : count), &done,
                  nullptr)) {
        DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
        return fail(errno_of(error));
    }
    return ssize_t(done);
}

ssize_t win_pread(int fd, void* buffer, size_t count, off_t offset) {
    Slot* s = slot(fd);
    if (!s) return fail(EBADF);
    OVERLAPPED at = {};
    at.Offset = DWORD(uint64_t(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(uint64_t(offset) >> 32);
    DWORD done = 0;
    if (!ReadFile(s->handle, buffer, DWORD(count > 0x40000000 ? 0x40000000 : count), &done, &at)) {
        DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF) return 0;
        return fail(errno_of(error));
    }
    return ssize_t(done);
}

ssize_t win_write(int fd, const void* buffer, size_t count) {
    if (fd < FIRST_SLOT)
        return ::_write(fd, buffer, unsigned(count > 0x40000000 ? 0x40000000 : count));
    Slot* s = slot(fd);
    if (!s) return fail(EBADF);
    DWORD done = 0;
    if (!WriteFile(s->handle, buffer, DWORD(count > 0x40000000 ? 0x40000000 : count), &done,
                   nullptr))
        return fail_win();
    return ssize_t(done);
}

ssize_t win_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    Slot* s = slot(fd);
    if (!s) return fail(EBADF);
    OVERLAPPED at = {};
    at.Offset = DWORD(uint64_t(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(uint64_t(offset) >> 32);
    DWORD done = 0;
    if (!WriteFile(s->handle, buffer, DWORD(count > 0x40000000 ? 0x40000000 : count), &done, &at))
        return fail_win();
    return ssize_t(done);
}

off_t win_lseek(int fd, off_t offset, int whence) {
    Slot* s = slot(fd);
    if (!s) return fail(EBADF);
    LARGE_INTEGER distance, now;
    distance.QuadPart = offset;
    DWORD method = whence == SEEK_CUR ? FILE_CURRENT : whence == SEEK_END ? FILE_END : FILE_BEGIN;
    if (!SetFilePointerEx(s->handle, distance, &now, method)) return fail_win();
    return now.QuadPart;
}

int win_ftruncate(int fd, off_t length) {
    Slot* s = slot(fd);
    if (!s) return fail(EBADF);
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = length;
    if (!SetFileInformationByHandle(s->handle, FileEndOfFileInfo, &end, sizeof end))
        return fail_win();
    return 0;
}

int win_setfl(int fd, int) {
    return slot(fd) || fd < FIRST_SLOT ? 0 : fail(EBADF);
}

int win_dup(int fd) {
    Slot* s = slot(fd);
    if (!s) return fail(EBADF);
    HANDLE copy;
    if (!DuplicateHandle(GetCurrentProcess(), s->handle, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return fail_win();
    int n = add_slot(copy, s->path);
    slot(n)->append = s->append;
    return n;
}

int win_close(int fd) {
    Slot* s = slot(fd);
    if (!s) return fail(EBADF);
    slots[size_t(fd - FIRST_SLOT)] = nullptr;
    BOOL ok = CloseHandle(s->handle);
    delete s;
    return ok ? 0 : fail(EIO);
}

int win_fsync(int fd) {
    Slot* s = slot(fd);
    if (!s) return fail(EBADF);
    // A folder's entries are written through by the rename itself.
    if (is_folder(s->handle)) return 0;
    return FlushFileBuffers(s->handle) ? 0 : fail_win();
}

int win_sync_file_range(int fd, off_t, off_t, unsigned) {
    return slot(fd) ? 0 : fail(EBADF);
}

// FILE_RENAME_INFO with its flags (Windows 10 on).
struct RenameInfo {
    DWORD flags;
    HANDLE root;
    DWORD length;
    WCHAR name[1];
};
const DWORD RENAME_REPLACE = 1, RENAME_POSIX = 2;
// FileRenameInfoEx, which the headers give only for Windows 10 builds.
const FILE_INFO_BY_HANDLE_CLASS RENAME_INFO_EX = FILE_INFO_BY_HANDLE_CLASS(22);

// A rename with POSIX semantics: a target still open elsewhere (the
// layer holds the file it replaces open and locked until the commit) is
// replaced all the same, its name given to the new file at once.
bool posix_rename(const std::wstring& from, const std::wstring& to, bool replace) {
    HANDLE h = CreateFileW(
        from.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::vector<unsigned char> buffer(sizeof(RenameInfo) + to.size() * sizeof(WCHAR));
    RenameInfo* info = reinterpret_cast<RenameInfo*>(buffer.data());
    info->flags = RENAME_POSIX | (replace ? RENAME_REPLACE : 0);
    info->root = nullptr;
    info->length = DWORD(to.size() * sizeof(WCHAR));
    std::memcpy(info->name, to.c_str(), (to.size() + 1) * sizeof(WCHAR));
    BOOL ok = SetFileInformationByHandle(h, RENAME_INFO_EX, info, DWORD(buffer.size()));
    DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return ok != 0;
}

int win_rename(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    std::wstring a, b;
    if (!full_path(from_dir, from, &a) || !full_path(to_dir, to, &b)) return -1;
    bool replace = !(flags & RENAME_NOREPLACE);
    if (posix_rename(a, b, replace)) return 0;
    DWORD error = GetLastError();
    // Before Windows 10: the rename of old, which refuses an open target.
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
        error != ERROR_INVALID_FUNCTION && error != ERROR_CALL_NOT_IMPLEMENTED)
        return fail(errno_of(error));
    DWORD how = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(a.c_str(), b.c_str(), how)) return 0;
    error = GetLastError();
    if (!replace || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION))
        return fail(errno_of(error));
    // A target open elsewhere (this process's own handles on the file it
    // replaces, all opened to allow it) cannot be replaced, but renamed:
    // it steps aside under a name no DOS program sees, the new file takes
    // its name, and the old one goes once its last handle is closed.
    size_t slash = b.find_last_of(L'\\');
    std::wstring aside = b.substr(0, slash + 1) + L"." + b.substr(slash + 1) + L"." +
                         std::to_wstring(GetCurrentProcessId()) + L".old";
    if (!MoveFileExW(b.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH))
        return fail(errno_of(error));
    if (!MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        MoveFileExW(aside.c_str(), b.c_str(), MOVEFILE_WRITE_THROUGH);
        return fail(errno_of(error));
    }
    DeleteFileW(aside.c_str());
    return 0;
}

int win_unlink(int dirfd, const char* name, int flags) {
    std::wstring path;
    if (!full_path(dirfd, name, &path)) return -1;
    if (flags & AT_REMOVEDIR) return RemoveDirectoryW(path.c_str()) ? 0 : fail_win();
    // A link to a folder is a folder's entry to Windows.
    HANDLE h = open_entry(path, false);
    if (h != INVALID_HANDLE_VALUE) {
        bool folder_link = is_folder(h) && is_reparse_link(h);
        bool folder = is_folder(h);
        CloseHandle(h);
        if (folder_link) return RemoveDirectoryW(path.c_str()) ? 0 : fail_win();
        if (folder) return fail(EISDIR);
    }
    return DeleteFileW(path.c_str()) ? 0 : fail_win();
}

int win_mkdir(int dirfd, const char* name, mode_t) {
    std::wstring path;
    if (!full_path(dirfd, name, &path)) return -1;
    return CreateDirectoryW(path.c_str(), nullptr) ? 0 : fail_win();
}

int win_link(int from_dir, const char* from, int to_dir, const char* to) {
    std::wstring a, b;
    if (!full_path(from_dir, from, &a) || !full_path(to_dir, to, &b)) return -1;
    return CreateHardLinkW(b.c_str(), a.c_str(), nullptr) ? 0 : fail_win();
}

int win_stat(int dirfd, const char* name, struct stat* st, int flags) {
    std::wstring path;
    if (!full_path(dirfd, name, &path)) return -1;
    bool follow = !(flags & AT_SYMLINK_NOFOLLOW);
    HANDLE h = open_entry(path, follow);
    if (h == INVALID_HANDLE_VALUE) return fail_win();
    if (!same_spelling(h, dirfd, name)) {
        CloseHandle(h);
        return fail(ENOENT);
    }
    int rc = fill_stat(h, st, !follow);
    CloseHandle(h);
    return rc;
}

ssize_t win_readlink(int dirfd, const char* name, char*, size_t) {
    std::wstring path;
    if (!full_path(dirfd, name, &path)) return -1;
    // Reparse points lead nowhere (see the top).
    return fail(EINVAL);
}

int win_fstat(int fd, struct stat* st) {
    Slot* s = slot(fd);
    if (!s) return fail(EBADF);
    return fill_stat(s->handle, st, true);
}

int win_ioctl(int fd, unsigned long request, void* arg);

// Of the permission bits only the owner's write bit has a meaning here:
// without it the file is read-only, as the C library has it.
int win_fchmod(int fd, mode_t mode) {
    uint32_t attr;
    if (win_ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attr) != 0) return -1;
    if (attr & FILE_ATTRIBUTE_DIRECTORY) return 0;
    uint32_t want = (mode & S_IWUSR) ? attr & ~uint32_t(FILE_ATTRIBUTE_READONLY)
                                     : attr | FILE_ATTRIBUTE_READONLY;
    return want == attr ? 0 : win_ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &want);
}

int win_fchown(int fd, uid_t, gid_t) {
    return slot(fd) ? fail(ENOTSUP) : fail(EBADF);
}

// The handle, or one with the right to change attributes and times.
HANDLE attribute_handle(Slot* s, bool* reopened) {
    *reopened = false;
    HANDLE h = ReOpenFile(s->handle, FILE_WRITE_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) return s->handle;
    *reopened = true;
    return h;
}

int win_futimens(int fd, const struct timespec times[2]) {
    Slot* s = slot(fd);
    if (!s) return fail(EBADF);
    FILETIME access, write;
    FILETIME* a = nullptr;
    FILETIME* w = nullptr;
    if (times[0].tv_nsec != UTIME_OMIT) {
        access = filetime_of(times[0]);
        a = &access;
    }
    if (times[1].tv_nsec != UTIME_OMIT) {
        write = filetime_of(times[1]);
        w = &write;
    }
    if (SetFileTime(s->handle, nullptr, a, w)) return 0;
    bool reopened;
    HANDLE h = attribute_handle(s, &reopened);
    BOOL ok = SetFileTime(h, nullptr, a, w);
    DWORD error = GetLastError();
    if (reopened) CloseHandle(h);
    return ok ? 0 : fail(errno_of(error));
}

} // namespace

struct zol_dir {
    HANDLE find;
    bool first;
    bool done;
    WIN32_FIND_DATAW data;
    struct dirent entry;
};

namespace {

DIR* win_opendir(int dirfd) {
    Slot* s = slot(dirfd);
    if (!s) {
        errno = EBADF;
        return nullptr;
    }
    std::wstring pattern = s->path;
    if (pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    DIR* d = new DIR;
    d->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &d->data, FindExSearchNameMatch,
                               nullptr, 0);
    if (d->find == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) {
            delete d;
            errno = errno_of(error);
            return nullptr;
        }
        d->done = true;
    } else {
        d->done = false;
    }
    d->first = true;
    return d;
}

struct dirent* win_readdir(DIR* d) {
    for (;;) {
        if (d->done) return nullptr;
        if (!d->first && !FindNextFileW(d->find, &d->data)) {
            DWORD error = GetLastError();
            d->done = true;
            if (error != ERROR_NO_MORE_FILES) errno = errno_of(error);
            return nullptr;
        }
        d->first = false;
        std::string name = narrow(d->data.cFileName);
        if (name.empty() || name.size() >= sizeof d->entry.d_name) continue;
        std::memcpy(d->entry.d_name, name.c_str(), name.size() + 1);
        d->entry.d_ino = 0;
        return &d->entry;
    }
}

int win_closedir(DIR* d) {
    if (d->find != INVALID_HANDLE_VALUE) FindClose(d->find);
    delete d;
    return 0;
}

char* win_realpath(const char* path, char* resolved);

// The working directory as realpath gives it: the names as stored, not as
// typed at the last change of directory.
char* win_getcwd(char* buffer, size_t size) {
    char resolved[PATH_MAX];
    if (win_realpath(".", resolved)) {
        if (std::strlen(resolved) + 1 > size) {
            errno = ERANGE;
            return nullptr;
        }
        std::memcpy(buffer, resolved, std::strlen(resolved) + 1);
        return buffer;
    }
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring path(n, L'\0');
    n = GetCurrentDirectoryW(n, path.data());
    if (n == 0) {
        fail_win();
        return nullptr;
    }
    path.resize(n);
    std::string out = layer_path(path);
    if (out.size() + 1 > size) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return buffer;
}

char* win_realpath(const char* path, char* resolved) {
    std::wstring name;
    if (!full_path(AT_FDCWD, path, &name)) return nullptr;
    HANDLE h = open_entry(name, true);
    if (h == INVALID_HANDLE_VALUE) {
        fail_win();
        return nullptr;
    }
    wchar_t buffer[32768];
    DWORD n = GetFinalPathNameByHandleW(h, buffer, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    std::wstring found;
    if (n > 0 && n < 32768) {
        found.assign(buffer, n);
    } else {
        n = GetFullPathNameW(name.c_str(), 32768, buffer, nullptr);
        if (n == 0 || n >= 32768) {
            fail_win();
            return nullptr;
        }
        found.assign(buffer, n);
    }
    std::string out = layer_path(found);
    if (out.size() + 1 > PATH_MAX) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(resolved, out.c_str(), out.size() + 1);
    return resolved;
}

int win_pipe(int fds[2]) {
    (void)fds;
    return fail(ENOSYS);
}

int win_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
               char* const[], char* const[]) {
    return ENOSYS;
}

pid_t win_waitpid(pid_t, int*, int) {
    return fail(ECHILD);
}

// No fork on Windows: a run does its folders one at a time.
pid_t win_fork() {
    return fail(ENOSYS);
}

int win_kill(pid_t, int) {
    return fail(ENOSYS);
}

int win_cores() {
    return fail(ENOSYS);
}

int win_access(int dirfd, const char* name, int mode) {
    std::wstring path;
    if (!full_path(dirfd, name, &path)) return -1;
    DWORD attr = GetFileAttributesW(path.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return fail_win();
    if ((mode & W_OK) && (attr & FILE_ATTRIBUTE_READONLY) && !(attr & FILE_ATTRIBUTE_DIRECTORY))
        return fail(EACCES);
    return 0;
}

ssize_t win_getrandom(void* buffer, size_t count) {
    if (BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), ULONG(count),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        return fail(EAGAIN);
    return ssize_t(count);
}

int win_process_alive(pid_t pid) {
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!p) return GetLastError() == ERROR_ACCESS_DENIED ? 0 : fail(ESRCH);
    DWORD code = 0;
    BOOL ok = GetExitCodeProcess(p, &code);
    CloseHandle(p);
    return ok && code != STILL_ACTIVE ? fail(ESRCH) : 0;
}

mode_t win_umask(mode_t) {
    return 022;
}

int win_user_groups(uid_t, gid_t*, gid_t*, int*) {
    return fail(ENOSYS);
}

int win_group_id(const char*, gid_t*) {
    return fail(ENOENT);
}

int win_getgroups(int, gid_t*) {
    return 0;
}

int win_setgroups(size_t, const gid_t*) {
    return fail(EPERM);
}

int win_setresid(unsigned, unsigned, unsigned) {
    return fail(EPERM);
}

// The byte that locks stand on: far beyond the end of any file.
const DWORD LOCK_HIGH = 0x7FFFFFFF, LOCK_LOW = 0;

bool unlock(Slot* s) {
    if (s->locked < 0) return true;
    OVERLAPPED at = {};
    at.Offset = LOCK_LOW;
    at.OffsetHigh = LOCK_HIGH;
    s->locked = -1;
    return UnlockFileEx(s->handle, 0, 1, 0, &at) != 0;
}

int win_lock(int fd, short type) {
    Slot* s = slot(fd);
    if (!s) return fail(EBADF);
    if (type == F_UNLCK) return unlock(s) ? 0 : fail_win();
    if (s->locked == type) return 0;
    int before = s->locked;
    unlock(s);
    OVERLAPPED at = {};
    at.Offset = LOCK_LOW;
    at.OffsetHigh = LOCK_HIGH;
    DWORD how = LOCKFILE_FAIL_IMMEDIATELY | (type == F_WRLCK ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(s->handle, how, 0, 1, 0, &at)) {
        s->locked = type;
        return 0;
    }
    DWORD error = GetLastError();
    if (before >= 0) win_lock(fd, short(before));
    return fail(error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EAGAIN
                                                                           : errno_of(error));
}

// Whose the conflicting lock is, Windows does not tell: unknown (-1), as
// for an open file description's lock on Linux.
int win_lock_holder(int fd, short, pid_t* holder) {
    if (!slot(fd)) return fail(EBADF);
    *holder = -1;
    return 0;
}

int win_socket(int, int, int) {
    return fail(ENOSYS);
}

int win_connect(int, const struct sockaddr*, socklen_t) {
    return fail(ENOSYS);
}

ssize_t win_send(int, const void*, size_t, int) {
    return fail(EBADF);
}

ssize_t win_getxattr(int, const char*, const char*, void*, size_t) {
    return fail(ENOTSUP);
}

ssize_t win_fgetxattr(int, const char*, void*, size_t) {
    return fail(ENOTSUP);
}

int win_fsetxattr(int, const char*, const void*, size_t, int) {
    return fail(ENOTSUP);
}

ssize_t win_flistxattr(int, char*, size_t) {
    return fail(ENOTSUP);
}

const DWORD DOS_BITS = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                       FILE_ATTRIBUTE_ARCHIVE;

// The FAT attribute requests, over the native attributes.
int win_ioctl(int fd, unsigned long request, void* arg) {
    Slot* s = slot(fd);
    if (!s) return fail(EBADF);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(s->handle, &info)) return fail_win();
    uint32_t* word = static_cast<uint32_t*>(arg);
    if (request == FAT_IOCTL_GET_ATTRIBUTES) {
        *word = info.dwFileAttributes & (DOS_BITS | FILE_ATTRIBUTE_DIRECTORY);
        return 0;
    }
    if (request != FAT_IOCTL_SET_ATTRIBUTES) return fail(ENOTTY);
    FILE_BASIC_INFO basic = {};
    DWORD attr = (info.dwFileAttributes & ~DOS_BITS & ~DWORD(FILE_ATTRIBUTE_DIRECTORY) &
                  ~DWORD(FILE_ATTRIBUTE_NORMAL)) |
                 (*word & DOS_BITS);
    basic.FileAttributes = attr ? attr : FILE_ATTRIBUTE_NORMAL;
    if (SetFileInformationByHandle(s->handle, FileBasicInfo, &basic, sizeof basic)) return 0;
    bool reopened;
    HANDLE h = attribute_handle(s, &reopened);
    BOOL ok = SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
    DWORD error = GetLastError();
    if (reopened) CloseHandle(h);
    return ok ? 0 : fail(errno_of(error));
}

} // namespace

// A call left out of the table would be a null pointer at its first use;
// g++ makes that an error here.
#pragma GCC diagnostic error "-Wmissing-field-initializers"
constinit const HostOps host_system = {
    .open = win_open,
    .openpath = win_openpath,
    .read = win_read,
    .pread = win_pread,
    .write = win_write,
    .pwrite = win_pwrite,
    .lseek = win_lseek,
    .ftruncate = win_ftruncate,
    .setfl = win_setfl,
    .dup = win_dup,
    .close = win_close,
    .fsync = win_fsync,
    .sync_file_range = win_sync_file_range,
    .rename = win_rename,
    .unlink = win_unlink,
    .mkdir = win_mkdir,
    .link = win_link,
    .stat = win_stat,
    .readlink = win_readlink,
    .fstat = win_fstat,
    .fchmod = win_fchmod,
    .fchown = win_fchown,
    .futimens = win_futimens,
    .opendir = win_opendir,
    .readdir = win_readdir,
    .closedir = win_closedir,
    .getcwd = win_getcwd,
    .realpath = win_realpath,
    .socket = win_socket,
    .connect = win_connect,
    .send = win_send,
    .pipe = win_pipe,
    .spawnp = win_spawnp,
    .waitpid = win_waitpid,
    .fork = win_fork,
    .kill = win_kill,
    .cores = win_cores,
    .access = win_access,
    .getrandom = win_getrandom,
    .process_alive = win_process_alive,
    .umask = win_umask,
    .user_groups = win_user_groups,
    .group_id = win_group_id,
    .getgroups = win_getgroups,
    .setgroups = win_setgroups,
    .setresgid = win_setresid,
    .setresuid = win_setresid,
    .lock = win_lock,
    .lock_holder = win_lock_holder,
    .getxattr = win_getxattr,
    .fgetxattr = win_fgetxattr,
    .fsetxattr = win_fsetxattr,
    .flistxattr = win_flistxattr,
    .ioctl = win_ioctl,
};

constinit const HostOps* host = &host_system;
