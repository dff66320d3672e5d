// One folder's turn in a run over several folders.
#include "site/folders.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include "console/errors.h"
#include "console/format.h"
#include "console/screen.h"
#include "platform/dos/dos.h"
#include "platform/host/hostio.h"
#include "platform/platform.h"

static void (*turn_end)(const char* host_path, bool done);

void set_folder_turn_end(void (*end)(const char* host_path, bool done)) {
    turn_end = end;
}

// The heading of a folder's turn, then the work.
static bool announce_and_run(const char* host_path, void (*work)()) {
    // The host path's letters as the screen's own (UTF-8 to code page 437).
    char shown[HOST_SHOWN_SIZE], text[HOST_SHOWN_SIZE];
    host_show_text(host_path, shown, sizeof shown);
    platform_cp437_text(shown, text, sizeof text);
    char dos_path[DOS_PATH_SIZE];
    dos_path[0] = char('A' + dos_current_drive());
    dos_path[1] = ':';
    dos_path[2] = '\\';
    if (dos_current_directory(0, dos_path + 3) != DOS_OK) dos_path[3] = 0;
    platform_log_folder(host_path);
    screen_printf("Folder %s as %s\n", text, dos_path);
    bool done = platform_run_folder(work);
    platform_log_folder(nullptr);
    if (turn_end) turn_end(host_path, done);
    return done;
}

// The reason standard error and the log give a folder not entered for
// want of descriptors ("Too many open files"); the others need none.
static const char* descriptors_out(DosError rc) {
    return rc == DOS_TOO_MANY_FILES ? error_reason(rc) : nullptr;
}

bool run_in_host_folder(const char* host_path, void (*work)()) {
    DosError rc = dos_enter_folder(host_path);
    if (rc != DOS_OK) {
        char text[HOST_SHOWN_SIZE];
        host_show_text(host_path, text, sizeof text);
        report_host_error(host_path, descriptors_out(rc), "ERROR: folder %s: %s\a\n",
                          error_name(text), folder_problem(rc));
        if (turn_end) turn_end(host_path, false);
        return false;
    }
    // The heading names the folder by its whole host path.
    char resolved[HOST_PATH_SIZE];
    return announce_and_run(host_real_path(host_path, resolved) ? resolved : host_path, work);
}

// Entered as the walk beneath the drive finds it, never by its host path
// again: a folder swapped for a link in between changes nothing.
bool run_in_dos_folder(const char* dos_path, void (*work)()) {
    char host_path[HOST_PATH_SIZE];
    DosError rc = dos_enter_dos_folder(dos_path, host_path, sizeof host_path);
    if (rc != DOS_OK) {
        // The log names it by its host path, beside the DOS path of the
        // line, where it has one.
        bool named = dos_entry_host_path(dos_path, host_path, sizeof host_path) == DOS_OK;
        if (named) platform_log_folder(host_path);
        report_error(dos_path, descriptors_out(rc), "ERROR: folder %#s: %s\a\n",
                     error_name(dos_path), folder_problem(rc));
        if (named) platform_log_folder(nullptr);
        if (!named) std::snprintf(host_path, sizeof host_path, "%s", dos_path);
        if (turn_end) turn_end(host_path, false);
        return false;
    }
    return announce_and_run(host_path, work);
}
