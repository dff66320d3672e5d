// The user base walk: reads ZOL.USR, visits every user's directory in name
// order and then the install directory, and upgrades a user base of the
// old format to the new one.  The two directory actions: the upgrade of
// choice 1 (mailbox rename, configuration) and the removal of choice 2.
#include "install/userbase.h"
#include "install/config.h"
#include "install/state.h"
#include "console/binary.h"
#include "console/console.h"
#include "platform/dos/dos.h"
#include "platform/host/hostio.h"
#include "platform/platform.h"
#include <cstdlib>
#include <cstring>

// The product's main program gives these bytes their meaning; an upgraded
// user base starts with them all zero.
const uint8_t USERBASE_FIXED_BYTES[USERBASE_HEADER_NEW - USERBASE_FIXED_AT] = {};

// Zeroes the bytes behind the field's NUL; a field without one is left
// as it is.
static void clean_field(char* field, unsigned width) {
    char* end = static_cast<char*>(std::memchr(field, '\0', width));
    if (end != nullptr) std::memset(end, 0, width - (end - field));
}

static void clean_record(UserRecord* r) {
    clean_field(r->name, sizeof r->name);
    clean_field(r->directory, sizeof r->directory);
    clean_field(r->aux_text, sizeof r->aux_text);
    std::memset(r->ext_area, 0, sizeof r->ext_area);
    std::memset(r->tail, 0, sizeof r->tail);
}

// Writes the upgraded user base beside the old one and puts it in place in
// one step only when every write succeeded; the old file stays intact
// otherwise.  The new file starts as a copy of the old, so bytes behind
// the records stay as an overwrite in place would leave them.
static void upgrade_userbase(const char* path, const uint8_t* old_header, const UserRecord* records,
                             unsigned count) {
    uint8_t header[USERBASE_HEADER_NEW];
    put16(header + USERBASE_MAGIC_AT, USERBASE_MAGIC_NEW);
    put16(header + USERBASE_COUNT_AT, get16(old_header + USERBASE_COUNT_AT));
    put16(header + USERBASE_ZERO_AT, 0);
    put16(header + USERBASE_KEPT_AT, get16(old_header + USERBASE_KEPT_AT));
    std::memcpy(header + USERBASE_FIXED_AT, USERBASE_FIXED_BYTES, sizeof USERBASE_FIXED_BYTES);

    uint16_t handle;
    uint32_t position;
    DosError rc = dos_create_temp(path, true, &handle);
    if (rc != DOS_OK) {
        report_error(path, error_reason(rc), "ERROR: cannot write userbase header\a\n");
        return;
    }
    rc = dos_seek(handle, 0, DOS_SEEK_SET, &position);
    if (rc != DOS_OK || !write_exact(handle, header, sizeof header)) {
        report_error(path, rc != DOS_OK ? error_reason(rc) : exact_failure_reason(),
                     "ERROR: cannot write userbase header\a\n");
        dos_discard_temp(handle);
        return;
    }
    if (!write_exact(handle, records, count * USER_RECORD_SIZE)) {
        report_error(path, exact_failure_reason(), "ERROR: cannot write userbase file\a\n");
        dos_discard_temp(handle);
        return;
    }
    rc = dos_commit_temp(handle);
    if (rc != DOS_OK) report_error(path, error_reason(rc), "ERROR: cannot write userbase file\a\n");
}

// Reads the user base and walks its users; an old-format user base is
// upgraded after the walk.  The global directory is the caller's.
static void walk_users(DirectoryAction action) {
    char path[DOS_PATH_SIZE];
    build_file_path(path, install_directory, "ZOL.USR");
    UserBase base;
    if (!read_userbase(path, DOS_READWRITE, &base)) return;
    for (unsigned i = 0; i < base.count; i++) {
        char text[DOS_DIRECTORY_SIZE];
        field_text(text, base.records[i].name, sizeof base.records[i].name);
        screen_printf("\nChecking user %#s\n", text);
        if (base.old_format) clean_record(&base.records[i]);
        field_text(text, base.records[i].directory, sizeof text - 1);
        // Each user's directory is worked on with its owner's rights; one
        // that is not on the drives is left alone.
        if (dos_root_folder_outside(text, install_directory)) {
            report_error(text, DRIVE_HINT,
                         "  ERROR: directory %#s is outside the drive map, skipped\a\n",
                         error_name(text));
            show_drive_hint();
            continue;
        }
        DosError rc = dos_begin_folder(text);
        if (rc == DOS_INVALID_DRIVE || rc == DOS_PATH_NOT_FOUND) {
            report_error(text, error_reason(rc),
                         "  ERROR: directory %#s is outside the drive map, skipped\a\n",
                         error_name(text));
            continue;
        }
        if (rc == DOS_ACCESS_DENIED) {
            report_error(text, error_reason(rc),
                         "  ERROR: cannot take the rights of the owner of %#s, skipped\a\n",
                         error_name(text));
            continue;
        }
        // The log's lines of the action name the user's folder.
        char host[HOST_PATH_SIZE];
        bool logged = dos_host_path(text, host, sizeof host) == DOS_OK;
        if (logged) platform_log_folder(host);
        action(text);
        if (logged) platform_log_folder(nullptr);
        dos_end_folder();
    }
    if (base.old_format) upgrade_userbase(path, base.header, base.records, base.count);
    std::free(base.records);
}

void walk_userbase(DirectoryAction action) {
    walk_users(action);
    screen_printf("\nChecking global directory\n");
    action(install_directory);
}

void rename_mailbox(const char* directory) {
    char from[DOS_PATH_SIZE], to[DOS_PATH_SIZE];
    build_file_path(from, directory, "EMAIL.ZOL");
    build_file_path(to, directory, "EMMAIL.MBX");
    // Never replaces an existing EMMAIL.MBX.  No old mailbox, or the new
    // name taken, is no error; any other failure is.
    DosError rc = dos_rename(from, to);
    if (rc == DOS_OK || rc == DOS_FILE_NOT_FOUND || rc == DOS_PATH_NOT_FOUND) return;
    FindBlock find_block;
    const char* reason = error_reason(rc);
    if (find_any_file(&find_block, to)) return;
    report_error(from, reason, "  ERROR: cannot rename %s to EMMAIL.MBX\a\n",
                 error_name("EMAIL.ZOL"));
}

void upgrade_directory(const char* directory) {
    rename_mailbox(directory);
    convert_user_config(directory);
}

void remove_old_modules(const char* directory) {
    char path[DOS_PATH_SIZE];
    FindBlock find_block;
    build_file_path(path, directory, "*.BIN");
    for (bool found = find_file(&find_block, path); found; found = find_file(&find_block, "")) {
        char name[DOS_NAME_SIZE];
        field_text(name, find_block.name, DOS_NAME_SIZE - 1);
        screen_printf("  Deleting old module %s\n", name);
        build_file_path(path, directory, name);
        DosError rc = dos_delete_entry(&find_block);
        if (rc != DOS_OK) report_error(path, error_reason(rc), "  ERROR: cannot delete file\a\n");
    }
    DosError error = DosError(find_file_error());
    if (error == DOS_NAME_CLASH)
        report_error(directory, nullptr, "  ERROR: %s are one DOS name, not deleted\a\n",
                     dos_clash_names());
    else if (error != DOS_OK)
        report_error(directory, error_reason(error), "  ERROR: cannot read the directory (%s)\a\n",
                     folder_problem(error));
    build_file_path(path, directory, "ZOL.CFG");
    if (find_file(&find_block, path)) {
        log_note_printf(" (ZOL.CFG)"); // in the log a deletion names its file
        screen_printf("  Deleting old configuration\n");
        DosError rc = dos_delete_entry(&find_block);
        if (rc != DOS_OK)
            report_error(path, error_reason(rc), "  ERROR: cannot delete ZOL.CFG\a\n");
    } else if (find_file_error() != DOS_OK) {
        report_error(path, error_reason(DosError(find_file_error())),
                     "  ERROR: cannot look for ZOL.CFG\a\n");
    }
}

void remove_old_version() {
    show_title_bar();
    screen_printf("Removing old ZOL files...\n\n");
    walk_userbase(remove_old_modules);
    pause_or_abort();
}
