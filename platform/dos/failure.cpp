// Why the last call failed, the DOS errors of host errors, and the host
// path of a DOS path's entry: what the programs' messages name.
#include <cerrno>
#include <cstring>
#include <string>
#include "internal.h"

// Holds one record of the latest failure and turns DOS error codes back into wording for messages.
// Refusals decided in the DOS layer and errors reported by the host both overwrite that record,
// and success does not clear it, so the text has to be asked for before another failure is noted.
// Separately, the path half resolves a DOS path to a host path, climbing to the nearest existing
// folder when the tail does not exist yet.
static DosFailure last_failure;

DosError dos_refuse(DosError error, DosReason reason) {
    // Errno 0 goes with a refusal made here; the reason alone selects the message.
    last_failure = DosFailure{error, 0, reason};
    return error;
}

void dos_note_host_failure(DosError error, int err) {
    last_failure = DosFailure{error, err, DOS_REASON_HOST};
}

DosFailure dos_last_failure() {
    return last_failure;
}

static const char* reason_text(DosReason reason) {
    switch (reason) {
        // Has no fixed wording: the errno supplies it, so this falls out to the null return.
        case DOS_REASON_HOST: break;
#ifdef _WIN32
        // Windows' write bit is the read-only attribute itself.
        case DOS_REASON_READ_ONLY_MODE: return "read-only (DOS attribute)";
#else
        case DOS_REASON_READ_ONLY_MODE: return "read-only (mode bits)";
#endif
        case DOS_REASON_READ_ONLY_ATTR: return "read-only (DOS attribute)";
        case DOS_REASON_LOCKED: return "locked by another process";
        case DOS_REASON_NOT_REGULAR: return "not an ordinary file";
        case DOS_REASON_LINK: return "a symbolic link";
        case DOS_REASON_OUTSIDE: return "outside the drive map";
        case DOS_REASON_CLASH: return "a name that clashes in DOS";
        case DOS_REASON_CHANGED: return "another file since it was listed";
        case DOS_REASON_SWAPPED: return "another file since it was written";
        case DOS_REASON_HARD_LINKS:
            return "more than one link, in another user's folder or one others can write";
        case DOS_REASON_FOREIGN_LINK: return "through another user's link in a shared folder";
    }
    return nullptr;
}

// The strerror results may sit in a buffer that a later strerror call reuses, so callers should
// use or copy the text promptly.
static const char* error_text(DosError rc) {
    switch (rc) {
        case DOS_OK: return "no error";
        case DOS_FILE_NOT_FOUND: return std::strerror(ENOENT);
        case DOS_PATH_NOT_FOUND: return "path not found";
        case DOS_TOO_MANY_FILES: return std::strerror(EMFILE);
        case DOS_ACCESS_DENIED: return std::strerror(EACCES);
        case DOS_INVALID_HANDLE: return "invalid handle";
        case DOS_INVALID_DRIVE: return "on no drive";
        case DOS_NOT_SAME_DEVICE: return "not the same device";
        case DOS_NO_MORE_FILES: return "no more files";
        case DOS_SHARING_VIOLATION: return reason_text(DOS_REASON_LOCKED);
        case DOS_NOT_READY: return "drive not ready";
        case DOS_NAME_CLASH: return reason_text(DOS_REASON_CLASH);
    }
    return "DOS error";
}

const char* dos_failure_text(DosError rc) {
    // The record counts only if it belongs to this rc. After a noted access denial, asking about
    // DOS_FILE_NOT_FOUND skips the record and gets the general text.
    if (rc != DOS_OK && last_failure.error == rc) {
        if (last_failure.reason != DOS_REASON_HOST) return reason_text(last_failure.reason);
        if (last_failure.host_errno != 0) return host_errno_text(last_failure.host_errno);
    }
    return error_text(rc);
}

static DosError error_of_errno(int err, DosError not_found) {
    switch (err) {
        // Only the caller knows whether a missing file or a missing folder is meant, so it passes
        // the code for this case.
        case ENOENT: return not_found;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return DOS_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE: return DOS_TOO_MANY_FILES;
        case EXDEV: return DOS_NOT_SAME_DEVICE;
        // A file in use: a running program (Linux), a file another program
        // holds open without sharing (Windows).
        case ETXTBSY: return DOS_SHARING_VIOLATION;
        // Everything else, EIO and EPERM alike, collapses into access denied; the message can
        // still tell them apart because the caller notes the raw errno.
        default: return DOS_ACCESS_DENIED;
    }
}

DosError dos_error_from_errno(int err, DosError not_found) {
    DosError rc = error_of_errno(err, not_found);
    dos_note_host_failure(rc, err);
    return rc;
}

static DosError existing_host_path(const char* dos_path, std::string* path) {
    if (dos_on_image(dos_path)) return DOS_INVALID_DRIVE;
    DosTarget t;
    DosError rc = dos_resolve(dos_path, &t, 0);
    if (rc == DOS_OK) {
        const DosDriveState* drive = dos_drive_state(t.drive);
        if (!drive) rc = DOS_PATH_NOT_FOUND;
        *path = drive ? drive->root : std::string();
        for (const std::string& name : t.chain.names()) {
            if (path->empty() || path->back() != '/') *path += '/';
            *path += name;
        }
        // With directory_ref set, the chain's names already spell the whole path, so no final
        // entry name is added.
        if (!t.directory_ref) {
            if (path->empty() || path->back() != '/') *path += '/';
            *path += t.host;
        }
    }
    return rc;
}

static bool separator(char c) {
    return c == '\\' || c == '/';
}

// Recursive on the missing folders of the way: a parent's host path and
// the rest as given.
static DosError host_path_of(std::string given, std::string* path) {
    // Trailing separators go, but one right after a colon stays: "C:\DIR\" becomes "C:\DIR", while
    // "C:\" is kept as the root.
    while (given.size() > 1 && separator(given.back()) && given[given.size() - 2] != ':')
        given.pop_back();
    if (given.empty()) return DOS_PATH_NOT_FOUND;
    if (separator(given.back())) given += '.'; // a drive's root
    DosError rc = existing_host_path(given.c_str(), path);
    // An invalid drive ends the climb at once, since no parent folder could change that answer.
    if (rc == DOS_OK || rc == DOS_INVALID_DRIVE) return rc;
    size_t cut = given.find_last_of("\\/");
    // A root that failed as "C:\." must stop here; its parent "C:\" would turn into "C:\." again
    // and recurse without end.
    if (cut == std::string::npos || given.compare(cut + 1, std::string::npos, ".") == 0) return rc;
    // For "C:\NEW\A.TXT" with NEW missing, the calls climb to "C:\", then append "NEW" and "A.TXT"
    // on the way back. If no parent resolves, the error of the full path is returned, not the
    // parent's.
    if (host_path_of(given.substr(0, cut + 1), path) != DOS_OK) return rc;
    if (path->empty() || path->back() != '/') *path += '/';
    *path += given.substr(cut + 1);
    return DOS_OK;
}

DosError dos_entry_host_path(const char* dos_path, char* host_path, unsigned size) {
    std::string path;
    // A printer is where its output goes, not a file of the folder.
    DosError rc = dos_device_target(dos_path, &path) ? DOS_OK : host_path_of(dos_path, &path);
    if (rc != DOS_OK) return rc;
    // The terminating NUL needs room too: an 11-character path fits a size of 12 but not 11. A
    // path too long is refused, never cut short, and host_path stays untouched.
    if (path.size() + 1 > size) return DOS_PATH_NOT_FOUND;
    std::memcpy(host_path, path.c_str(), path.size() + 1);
    return DOS_OK;
}
