// The installer's main flow: the distribution check, the install directory,
// the installed version, the two choices.
#include "install/main_flow.h"
#include "console/binary.h"
#include "console/console.h"
#include "install/copy.h"
#include "install/readme.h"
#include "install/state.h"
#include "install/userbase.h"
#include "platform/dos/dos.h"
#include "platform/host/hostio.h"
#include "platform/platform.h"
#include <cstdlib>
#include <cstring>

// The three description arrays go together: description_count says how many lines are used, and
// each line has its screen row at the same index in description_row. program_line is also printed
// by --version.
const ScreenTexts install_texts = {
    .title = "ZOL Install 4.90",
    .maker = PRODUCT_MAKER,
    .banner = {PRODUCT_BANNER[0], PRODUCT_BANNER[1], PRODUCT_BANNER[2]},
    .version_line = "Version 4.90",
    .program_line = "Installation Program",
    .description = {"This program is used to install ZOL onto a hard drive or network drive.",
                    "If ZOL has already been installed, it will update or convert files",
                    "in the ZOL directory and any ZOL user directories."},
    .description_row = {9, 10, 11},
    .description_count = 3,
    .notice = PRODUCT_NOTICE,
    .work_top = 3,
    .work_height = 19,
    .work_left = 5,
    .work_width = 73,
};

// The longest directory that leaves room for its backslash and a NUL in
// the install directory field.
enum : unsigned { INSTALL_DIRECTORY_MAX = sizeof install_directory - 2 };

// Works on a local copy until the length is known to fit, and only then fills install_directory.
// The failures end the run through abort_abnormally, so the code after each check relies on that
// call not returning.
void set_install_directory(const char* entry) {
    char qualified[QUALIFY_BUFFER_SIZE];
    qualify_directory(qualified, entry);
    show_title_bar();
    // This test is what makes the unbounded strcpy and the later strcat fit: at most size minus 2
    // characters, then one backslash, then the NUL.
    if (std::strlen(qualified) > INSTALL_DIRECTORY_MAX) {
        report_error(nullptr, nullptr, "\nERROR: directory name too long:  %s\a\n", qualified);
        abort_abnormally();
    }
    std::strcpy(install_directory, qualified);

    screen_printf("ZOL directory set to:  %s", install_directory);
    size_t length = std::strlen(install_directory);
    // A length of 2 is a bare drive such as "D:". The backslash is only shown here, giving "D:\"
    // on the screen; the string itself gets it at the end of the function.
    if (length == 2) put_char('\\');
    new_line();
    // A drive's root is not something to create, so the search and dos_mkdir are left out for it.
    if (length != 2) {
        FindBlock find_block;
        if (find_file(&find_block, install_directory)) {
            screen_printf("\nDirectory already exists\n");
        } else if (find_file_error() != DOS_OK) {
            report_error(install_directory, error_reason(DosError(find_file_error())),
                         "\nERROR: cannot look for directory:  %s\a\n",
                         error_name(install_directory));
            abort_abnormally();
        } else if (DosError rc = dos_mkdir(install_directory); rc != DOS_OK) {
            report_error(install_directory, error_reason(rc),
                         "\nERROR: cannot create directory:  %s\a\n",
                         error_name(install_directory));
            abort_abnormally();
        } else {
            screen_printf("\nCreating directory:  %s\n", install_directory);
        }
    }
    // The log's lines from here on are the installation folder's work.
    char host[HOST_PATH_SIZE];
    // Done before the backslash is added, so the path is looked up in its plain form. If there is
    // no host path, the log keeps its previous folder and the run goes on.
    if (dos_host_path(install_directory, host, sizeof host) == DOS_OK) platform_log_folder(host);
    std::strcat(install_directory, "\\");
}

// Leaves installed_major at 0 when no usable ZOL.COM is found. Errors here are reported but do not
// stop the run, though they do make the final exit code 3.
void probe_installed_version() {
    char path[DOS_PATH_SIZE];
    build_file_path(path, install_directory, "ZOL.COM");
    new_line();
    // Cleared first, so that the early return and the failed open or read below all leave "no
    // version" behind.
    installed_major = 0;
    FindBlock find_block;
    if (!find_file(&find_block, path)) {
        // A ZOL.COM that is simply absent is the normal case of a first installation and gets no
        // message.
        if (find_file_error() != DOS_OK)
            report_error(path, error_reason(DosError(find_file_error())),
                         "ERROR: cannot open file %s\a\n", error_name("ZOL.COM"));
        return;
    }
    uint16_t handle;
    if (DosError rc = dos_open(path, DOS_READ, &handle); rc != DOS_OK) {
        report_error(path, error_reason(rc), "ERROR: cannot open file ZOL.COM\a\n");
    } else {
        if (!read_exact(handle, work_buffer, VERSION_SIGNATURE_SIZE)) {
            report_error(path, exact_failure_reason(), "ERROR: cannot read file %s\a\n",
                         error_name("ZOL.COM"));
        } else {
            parse_version_signature(work_buffer, &installed_major, &installed_minor);
            // Major is 0 when the bytes at offset 3 are not "ZOL", or when the version byte itself
            // gives 0. Otherwise signature bytes '4' and 'A' parse to 4 and 10 and show as 4.10,
            // while '4' and '5' show as 4.05 because of the two-digit minor.
            if (installed_major == 0)
                screen_printf("Invalid ZOL.COM\n");
            else
                screen_printf("ZOL version %d.%02d found\n", int(installed_major),
                              int(installed_minor));
        }
        (void)dos_close(handle); // only read: nothing to lose
    }
    new_line();
}

// Returns the key itself, not a number, and install_main compares it with '1'. A choice of 0 in
// install_answers leaves the question to the user.
unsigned prompt_install_choice() {
    set_window(4, 17, 10, 60);
    screen_printf("(1) INSTALL ZOL SOFTWARE VERSION 4.90\n\n");
    screen_printf("    This copies the new version into the ZOL directory,\n");
    screen_printf("    leaves existing ZOL software and data intact.\n");
    screen_printf("    Previous version of ZOL will still be fully functional.\n\n");
    screen_printf("    (ZOL versions previous to 4.20 will not\n");
    screen_printf("     function anymore due to a new user file.)\n\n");
    screen_printf("(2) REMOVE ZOL SOFTWARE PREVIOUS TO 4.90\n\n");
    screen_printf("    Deletes only the ZOL software previous to ZOL 4.90.\n");
    screen_printf("    Does not delete any data, just program files\n\n");
    screen_printf("Your choice: ");
    return prompt_choice_answer("12", install_answers.choice);
}

// The order matters: the buffer before any file is read, the screen before any text, the
// distribution check before any question, and the directory before the version probe.
int install_main() {
    work_buffer = static_cast<uint8_t*>(std::malloc(WORK_BUFFER_SIZE));
    if (!work_buffer) {
        const char* line = "Not enough memory";
        // The screen is not set up yet at this point, so the line goes straight to standard error.
        host_stderr_line(&line, 1);
        return 1;
    }
    video_init();
    set_screen_texts(&install_texts);

    FindBlock find_block;
    // The name has no path, so the search is made in the current directory: the program has to be
    // started from the distribution disk's folder.
    if (!find_file(&find_block, "INSTALL.EXE")) {
        reset_screen();
        screen_printf("You must log on to the original ZOL floppy to run this program.\n");
        screen_printf("If floppy is in drive A, type 'A:' at DOS prompt.\n");
        return 1;
    }

    show_info_screen();
    print_centred(18, "Press ESC to leave program at any time");
    set_window(14, 5, 12, 56);
    draw_frame_single();
    set_window(15, 3, 15, 50);
    screen_printf("Enter directory in which to install ZOL:\n");
    // The default answer, which the user can edit. The buffer has one byte more than
    // DIRECTORY_ENTRY_MAX for the NUL.
    char entry[DIRECTORY_ENTRY_MAX + 1] = "C:\\ZOL";
    prompt_field_answer(entry, DIRECTORY_ENTRY_MAX, install_answers.directory);

    // Has to come before the probe, which builds the path of ZOL.COM from install_directory and
    // its closing backslash.
    set_install_directory(entry);
    probe_installed_version();
    pause_or_abort();
    clear_window();

    if (prompt_install_choice() == '1') {
        // The README steps follow the copying because they open README.DOC in the install
        // directory, not on the distribution disk.
        install_product_files();
        view_readme();
        print_readme();
    } else {
        remove_old_version();
    }
    reset_screen();
    return error_lines_shown() ? 3 : 0;
}
