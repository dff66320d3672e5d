// Runs over several folders: the end of one folder's work.
#include <csetjmp>
#include "platform/dos/dos.h"
#include "platform/platform.h"

static jmp_buf* folder_jump;

bool platform_run_folder(void (*work)()) {
    jmp_buf here;
    if (setjmp(here) != 0) {
        folder_jump = nullptr;
        dos_close_all();
        return false;
    }
    folder_jump = &here;
    work();
    folder_jump = nullptr;
    return true;
}

bool platform_in_folder() {
    return folder_jump != nullptr;
}

void platform_end_folder() {
    longjmp(*folder_jump, 1);
}
