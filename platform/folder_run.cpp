// Runs over several folders: the end of one folder's work.
#include "platform/dos/dos.h"
#include "platform/end.h"
#include "platform/platform.h"

static unsigned folder_runs; // standing now

namespace {
// A folder run for as long as its frame stands, also when an end unwinds it.
struct FolderRun {
    FolderRun() { folder_runs++; }
    ~FolderRun() { folder_runs--; }
    FolderRun(const FolderRun&) = delete;
    FolderRun& operator=(const FolderRun&) = delete;
};
} // namespace

bool platform_run_folder(void (*work)()) {
    try {
        FolderRun run;
        work();
    } catch (const PlatformEnd& end) {
        if (!end.folder) throw; // the program's end goes on to its catcher
        // The frames of the work have let go of what they owned; the DOS
        // handles it left open are DOS's (its handle table, as DOS keeps
        // them for a program), and so are the folder's rights.
        dos_close_all();
        return false;
    }
    return true;
}

bool platform_in_folder() {
    return folder_runs > 0;
}

void platform_end_folder() {
    throw PlatformEnd{true, EXIT_FAILED};
}
