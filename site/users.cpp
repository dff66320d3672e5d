// Reading and sorting the user base ZOL.USR.
#include "site/users.h"
#include <cctype>
#include <cstdlib>
#include <cstring>
#include "console/binary.h"
#include "console/errors.h"
#include "console/format.h"
#include "site/paths.h"
#include "platform/dos/dos.h"
#include "platform/platform.h"

void field_text(char* out, const char* field, unsigned width) {
    unsigned n = 0;
    while (n < width && field[n] != '\0') {
        out[n] = field[n];
        n++;
    }
    out[n] = '\0';
}

// Names compare as byte strings of unsigned bytes, at most 16 of them.
// Insertion sort: stable, so equal names keep their stored order.
static void sort_records(UserRecord* records, unsigned count) {
    for (unsigned i = 1; i < count; i++) {
        UserRecord r = records[i];
        unsigned j = i;
        while (j > 0 && std::strncmp(records[j - 1].name, r.name, sizeof r.name) > 0) {
            records[j] = records[j - 1];
            j--;
        }
        records[j] = r;
    }
}

// Why the last reading failed, for the error line's reason.
static DosError last_open_error;
static const char* last_reason;

UserBaseRead read_userbase_quietly(const char* path, unsigned mode, UserBase* base) {
    last_reason = nullptr;
    uint16_t handle;
    base->records = nullptr;
    base->count = 0;
    base->old_format = false;
    DosError opened = dos_open(path, mode, &handle);
    last_open_error = opened;
    if (opened != DOS_OK) last_reason = error_reason(opened);
    if (opened != DOS_OK)
        // Only a user base that is not there is no error.
        return opened == DOS_FILE_NOT_FOUND || opened == DOS_PATH_NOT_FOUND ? USERBASE_MISSING
                                                                            : USERBASE_NOT_OPENED;
    uint8_t* header = base->header;
    unsigned count = 0;
    UserBaseRead result = USERBASE_READ;
    if (!read_exact(handle, header, 2)) {
        result = USERBASE_HEADER_SHORT;
    } else if (get16(header + USERBASE_MAGIC_AT) == USERBASE_MAGIC_OLD) {
        base->old_format = true;
    } else if (get16(header + USERBASE_MAGIC_AT) != USERBASE_MAGIC_NEW) {
        result = USERBASE_HEADER_INVALID;
    }
    if (result == USERBASE_READ &&
        !read_exact(handle, header + 2,
                    (base->old_format ? USERBASE_HEADER_OLD : USERBASE_HEADER_NEW) - 2))
        result = USERBASE_HEADER_SHORT;
    if (result == USERBASE_READ) {
        count = get16(header + USERBASE_COUNT_AT);
        // The walk runs once per run, so the block would last to the end of
        // the process anyway; it is given back after the walk so that a
        // caller that walks more than once (the tests) does not pile up
        // blocks.
        if (count <= USERBASE_MAX_USERS)
            base->records =
                static_cast<UserRecord*>(std::malloc(count ? count * USER_RECORD_SIZE : 1));
        if (base->records == nullptr)
            result = USERBASE_NO_MEMORY;
        else if (!read_exact(handle, base->records, count * USER_RECORD_SIZE))
            result = USERBASE_RECORDS_SHORT;
    }
    if (!last_reason && (result == USERBASE_HEADER_SHORT || result == USERBASE_RECORDS_SHORT))
        last_reason = exact_failure_reason();
    // A file with bytes past the largest user base (a hole counts) is none,
    // and its upgrade would copy all of them.
    if (result == USERBASE_READ) {
        uint32_t position;
        uint8_t byte;
        unsigned done = 0;
        DosError rc = dos_seek(handle, int32_t(USERBASE_MAX_SIZE), DOS_SEEK_SET, &position);
        if (rc == DOS_OK) rc = dos_read(handle, &byte, 1, &done);
        if (rc != DOS_OK) {
            result = USERBASE_RECORDS_SHORT;
            last_reason = error_reason(rc);
        } else if (done != 0)
            result = USERBASE_HEADER_INVALID;
    }
    (void)dos_close(handle); // only read through this handle
    if (result != USERBASE_READ) {
        std::free(base->records);
        base->records = nullptr;
        return result;
    }
    sort_records(base->records, count);
    base->count = count;
    return USERBASE_READ;
}

const char* userbase_problem(UserBaseRead result) {
    switch (result) {
        case USERBASE_READ: return "";
        case USERBASE_MISSING: return "No userbase file ZOL.USR found";
        case USERBASE_NOT_OPENED: return "cannot open userbase file ZOL.USR";
        case USERBASE_HEADER_SHORT: return "cannot read userbase header";
        case USERBASE_HEADER_INVALID: return "Invalid userbase header";
        case USERBASE_NO_MEMORY: return "Not enough memory for user file";
        case USERBASE_RECORDS_SHORT: return "cannot read userbase file";
    }
    return "";
}

bool read_userbase(const char* path, unsigned mode, UserBase* base) {
    UserBaseRead result = read_userbase_quietly(path, mode, base);
    if (result == USERBASE_MISSING) {
        report_missing_userbase(path, last_open_error);
        return false;
    }
    if (result == USERBASE_NOT_OPENED) {
        report_error(path, last_reason, "ERROR: %s\a\n", userbase_problem(result));
        return false;
    }
    screen_printf("\nReading user-base file ZOL.USR\n");
    if (result != USERBASE_READ)
        report_error(path, last_reason, "ERROR: %s\a\n", userbase_problem(result));
    return result == USERBASE_READ;
}

bool users_directory_fits(const char* directory) {
    return std::strlen(directory) <= DOS_DIRECTORY_SIZE - 2; // room for the backslash
}

std::string users_directory_refusal(const char* option, const char* directory) {
    std::string mapped;
    char current[DOS_DIRECTORY_SIZE];
    for (int drive = 1; drive <= 26; drive++)
        if (dos_current_directory(drive, current) == DOS_OK)
            mapped += std::string(mapped.empty() ? "" : " ") + char('A' + drive - 1) + ":";
    char letter = char(std::toupper(uint8_t(directory[0])));
    bool drive_form = letter >= 'A' && letter <= 'Z' && directory[1] == ':' &&
                      (directory[2] == '\\' || directory[2] == 0) && !std::strchr(directory, '/');
    if (drive_form && dos_current_directory(letter - 'A' + 1, current) == DOS_OK) return "";
    return std::string(option) + ": '" + directory +
           "' is no DOS path of a mapped drive: a drive letter, a colon and backslashes, "
           "such as 'C:\\ZOL' (drives mapped here: " +
           mapped + ")";
}

// A folder as named from where the run began (a drive and a full path,
// with its backslash): entering a folder moves the current directory that
// a relative name would start from.
static void qualified_folder(char* out, const char* directory) {
    qualify_directory(out, directory);
    std::strcat(out, "\\");
}

static char user_name[17];
static bool walking_user;

const char* walk_user_name() {
    return walking_user ? user_name : nullptr;
}

// The log names the lines that follow by folder's host path, where it has
// one; true when it does (end_log_folder then).
static bool log_folder_of(const char* folder) {
    static char host_path[4096];
    if (dos_entry_host_path(folder, host_path, sizeof host_path) != DOS_OK) return false;
    platform_log_folder(host_path);
    return true;
}

static void end_log_folder(bool named) {
    if (named) platform_log_folder(nullptr);
}

unsigned walk_user_folders(const char* directory, void (*action)(const char* folder)) {
    unsigned skipped = 0;
    char prefix[DOS_DIRECTORY_SIZE], path[DOS_PATH_SIZE];
    std::strcpy(prefix, directory);
    size_t n = std::strlen(prefix);
    if (n == 0 || (prefix[n - 1] != '\\' && prefix[n - 1] != ':')) std::strcat(prefix, "\\");
    char global[QUALIFY_BUFFER_SIZE + 1];
    qualified_folder(global, prefix);
    build_file_path(path, prefix, "ZOL.USR");
    // The walk's own lines belong to the user base's folder, a user's
    // heading (and its refusal) to that user's folder.
    bool base_named = log_folder_of(global);
    UserBase base;
    if (read_userbase(path, DOS_READ, &base)) {
        typedef char Folder[QUALIFY_BUFFER_SIZE + 1];
        Folder* folders =
            static_cast<Folder*>(std::malloc(base.count ? base.count * sizeof(Folder) : 1));
        if (!folders) {
            report_error(path, nullptr, "ERROR: Not enough memory for user file\a\n");
            base.count = 0;
        }
        for (unsigned i = 0; i < base.count; i++) {
            char text[DOS_DIRECTORY_SIZE];
            field_text(text, base.records[i].directory, sizeof text - 1);
            qualified_folder(folders[i], text);
        }
        for (unsigned i = 0; i < base.count; i++) {
            char text[DOS_DIRECTORY_SIZE];
            field_text(text, base.records[i].name, sizeof base.records[i].name);
            bool named = log_folder_of(folders[i]);
            screen_printf("\nChecking user %#s\n", text);
            if (dos_root_folder_outside(folders[i], global)) {
                report_error(folders[i], DRIVE_HINT,
                             "ERROR: folder %#s: owned by root, outside %s\a\n",
                             error_name(folders[i]), global);
                show_drive_hint();
                end_log_folder(named);
                skipped++;
                continue;
            }
            end_log_folder(named);
            std::strcpy(user_name, text);
            walking_user = true;
            action(folders[i]);
            walking_user = false;
        }
        std::free(folders);
        std::free(base.records);
    }
    screen_printf("\nChecking global directory\n");
    action(global);
    end_log_folder(base_named);
    return skipped;
}
