// Product file copying: the network question, the copy list of both disks
// with the disk change, and the copy primitives.
#include "install/copy.h"
#include "console/binary.h"
#include "console/console.h"
#include "install/config.h"
#include "install/packaging.h"
#include "install/state.h"
#include "install/userbase.h"

// A copy goes into a temporary file beside the target, which takes the
// target's place only when the whole source was copied: a failed copy
// leaves an existing target as it was and no partial file behind.
void copy_file(const char* source_path, const char* target_path) {
    uint16_t source, target;
    DosError rc = dos_open_source(source_path, &source);
    if (rc != DOS_OK) {
        report_error(source_path, error_reason(rc), "ERROR: File not found\a\n");
        files_failed++;
        return;
    }
    rc = dos_create_temp(target_path, false, &target);
    if (rc != DOS_OK) {
        report_error(target_path, error_reason(rc), "ERROR: Cannot create file %s\a\n",
                     error_name(target_path));
        files_failed++;
        (void)dos_close(source); // only read: nothing to lose
        return;
    }
    bool whole = true;
    for (;;) {
        unsigned got = 0;
        rc = dos_read(source, work_buffer, WORK_BUFFER_SIZE, &got);
        if (rc != DOS_OK) {
            report_error(source_path, error_reason(rc), "ERROR: cannot read from file\a");
            whole = false;
            break;
        }
        if (got == 0) break;
        if (!write_exact(target, work_buffer, got)) {
            report_error(target_path, exact_failure_reason(), "ERROR: cannot write to file\a");
            whole = false;
            break;
        }
    }
    if (whole) {
        // Without the source's date and time the copy keeps its own.
        (void)copy_file_time(source, target);
        rc = dos_commit_temp(target);
        whole = rc == DOS_OK;
        if (!whole) report_error(target_path, error_reason(rc), "ERROR: cannot write to file\a");
    } else {
        dos_discard_temp(target);
    }
    if (whole)
        files_copied++;
    else
        files_failed++;
    (void)dos_close(source); // only read: nothing to lose
}

void copy_as(const char* source_name, const char* target_name) {
    screen_printf("%-12s  ", target_name);
    char path[DOS_PATH_SIZE];
    build_file_path(path, install_directory, target_name);
    copy_file(source_name, path);
    new_line();
}

void copy_product_file(const char* name) {
    copy_as(name, name);
}

void copy_if_absent(const char* name) {
    char path[DOS_PATH_SIZE];
    build_file_path(path, install_directory, name);
    FindBlock find_block;
    // A hidden or system file of that name is there all the same: a copy
    // would replace it.
    if (find_any_file(&find_block, path)) return;
    // A failed look is no absence: the file there would be replaced.
    if (find_file_error() != DOS_OK)
        report_error(path, error_reason(DosError(find_file_error())),
                     "  ERROR: cannot look for %s, not copied\a\n", error_name(name));
    else
        copy_product_file(name);
}

void warn_old_version() {
    if (installed_major == 0) return;
    if (installed_major > 4 || (installed_major == 4 && installed_minor >= 11)) return;
    screen_printf("Cannot convert configuration for ZOL versions less\n");
    screen_printf("than version 4.11\n");
    screen_printf("You must add users using user maintenance.\n");
}

static unsigned ask_network() {
    show_title_bar();
    set_window(5, 15, 10, 60);
    screen_printf("Please specify the type of network that you have:\n\n");
    screen_printf("(1) No network, or not compatible with those below\n\n");
    screen_printf("(2) NetBios compatible network\n");
    screen_printf("    IBM PC-NET, 3-COM, CBIS, LanTanstic, TOPS\n\n");
    screen_printf("(3) Novell network\n\n");
    screen_printf("Your selection: ");
    return prompt_choice_answer(NETWORK_ANSWERS, install_answers.network);
}

static void copy_row(const CopyRow& row, unsigned network) {
    for (unsigned i = 0; i < row.count; i++) {
        switch (row.operation) {
            case COPY_IF_ABSENT: copy_if_absent(row.names[i]); break;
            case COPY_PRODUCT_FILE: copy_product_file(row.names[i]); break;
            case COPY_RESIDENT: {
                char source[DOS_NAME_SIZE], target[DOS_NAME_SIZE];
                resident_source_name(source, row.names[i], network);
                resident_target_name(target, row.names[i]);
                copy_as(source, target);
                break;
            }
        }
    }
}

void install_product_files() {
    unsigned network = ask_network();

    show_title_bar();
    screen_printf("Copying ZOL files...\n\n");
    bool program_disk = false;
    for (const CopyRow& row : copy_list) {
        if (row.program_disk && !program_disk) {
            // The disk change.  On a drive of disk images or a floppy
            // drive the layer moves to the PROGRAM disk here; a drive that
            // cannot read it asks again, as DOS does for a drive not ready
            // (a question, not an error line: the install goes on).  In an
            // unattended run nobody can insert it: an error line, and the
            // PROGRAM disk's files are not found.
            clear_window();
            screen_printf("Please insert ZOL PROGRAM disk\n\n");
            pause_or_abort();
            clear_window();
            while (dos_disk_changed(0) != DOS_OK) {
                if (pauses_continue_set()) {
                    const char drive[] = {current_drive(), ':', 0};
                    report_error(drive, error_reason(DOS_NOT_READY),
                                 "ERROR: Not ready reading drive %c\a\n", current_drive());
                    break;
                }
                screen_printf("Not ready reading drive %c\a\n\n", current_drive());
                screen_printf("Please insert ZOL PROGRAM disk\n\n");
                pause_or_abort();
                clear_window();
            }
            program_disk = true;
        }
        // The folder records the renames of a row's copies once, at its end.
        dos_begin_commits();
        copy_row(row, network);
        dos_end_commits();
    }

    // The conversion below starts on a fresh screen: the warning stands
    // above this pause so that it can be read.
    warn_old_version();
    pause_or_abort();

    show_title_bar();
    load_default_config();
    walk_userbase(upgrade_directory);
    pause_or_abort();
}
