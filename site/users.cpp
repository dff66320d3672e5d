// Reading and sorting the user base ZOL.USR.
#include "site/users.h"
#include <cstdlib>
#include <cstring>
#include "console/binary.h"
#include "console/format.h"
#include "site/paths.h"
#include "platform/dos/dos.h"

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

bool read_userbase(const char* path, unsigned mode, UserBase* base) {
    uint16_t handle;
    base->records = nullptr;
    base->count = 0;
    base->old_format = false;
    DosError opened = dos_open(path, mode, &handle);
    if (opened != DOS_OK) {
        // Only a user base that is not there is no error.
        if (opened == DOS_FILE_NOT_FOUND || opened == DOS_PATH_NOT_FOUND)
            screen_printf("No userbase file ZOL.USR found\n");
        else
            screen_printf("ERROR: cannot open userbase file ZOL.USR\a\n");
        return false;
    }
    screen_printf("\nReading user-base file ZOL.USR\n");

    uint8_t* header = base->header;
    unsigned count = 0;
    if (!read_exact(handle, header, 2)) {
        screen_printf("ERROR: cannot read userbase header\a\n");
        goto failed;
    }
    if (get16(header + USERBASE_MAGIC_AT) == USERBASE_MAGIC_OLD) {
        base->old_format = true;
    } else if (get16(header + USERBASE_MAGIC_AT) != USERBASE_MAGIC_NEW) {
        screen_printf("ERROR: Invalid userbase header\a\n");
        goto failed;
    }
    if (!read_exact(handle, header + 2,
                    (base->old_format ? USERBASE_HEADER_OLD : USERBASE_HEADER_NEW) - 2)) {
        screen_printf("ERROR: cannot read userbase header\a\n");
        goto failed;
    }
    count = get16(header + USERBASE_COUNT_AT);
    // The walk runs once per run, so the block would last to the end of
    // the process anyway; it is given back after the walk so that a caller
    // that walks more than once (the tests) does not pile up blocks.
    if (count <= USERBASE_MAX_USERS)
        base->records = static_cast<UserRecord*>(std::malloc(count ? count * USER_RECORD_SIZE : 1));
    if (base->records == nullptr) {
        screen_printf("ERROR: Not enough memory for user file\a\n");
        goto failed;
    }
    if (!read_exact(handle, base->records, count * USER_RECORD_SIZE)) {
        screen_printf("ERROR: cannot read userbase file\a\n");
        goto failed;
    }
    (void)dos_close(handle); // only read through this handle
    sort_records(base->records, count);
    base->count = count;
    return true;

failed:
    (void)dos_close(handle); // only read through this handle
    std::free(base->records);
    base->records = nullptr;
    return false;
}

bool users_directory_fits(const char* directory) {
    return std::strlen(directory) <= DOS_DIRECTORY_SIZE - 2; // room for the backslash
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

void walk_user_folders(const char* directory, void (*action)(const char* folder)) {
    char prefix[DOS_DIRECTORY_SIZE], path[DOS_PATH_SIZE];
    std::strcpy(prefix, directory);
    size_t n = std::strlen(prefix);
    if (n == 0 || (prefix[n - 1] != '\\' && prefix[n - 1] != ':')) std::strcat(prefix, "\\");
    char global[QUALIFY_BUFFER_SIZE + 1];
    qualified_folder(global, prefix);
    build_file_path(path, prefix, "ZOL.USR");
    UserBase base;
    if (read_userbase(path, DOS_READ, &base)) {
        typedef char Folder[QUALIFY_BUFFER_SIZE + 1];
        Folder* folders =
            static_cast<Folder*>(std::malloc(base.count ? base.count * sizeof(Folder) : 1));
        if (!folders) {
            screen_printf("ERROR: Not enough memory for user file\a\n");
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
            screen_printf("\nChecking user %s\n", text);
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
}
