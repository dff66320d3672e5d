// The fault sweep of an all-at-once replacement over the Win32 host table:
// for every host call the replacement makes, once more with that call
// failing.  After each run the target holds its old bytes or its new ones,
// whole, and nothing else is left in the folder.  One line for a failure,
// the count of runs at the end.
//   fault-sweep.exe FOLDER    (FOLDER: the Windows path of an empty folder)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include "platform/dos/dos.h"
#include "platform/dos/testing/fault.h"

namespace {

const char OLD[] = "old contents\r\n";
const char NEW[] = "the new contents, longer than the old\r\n";
std::wstring folder;

std::string read_target() {
    HANDLE h = CreateFileW((folder + L"\\TARGET.DAT").c_str(), GENERIC_READ, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "(missing)";
    char buffer[256];
    DWORD n = 0;
    ReadFile(h, buffer, sizeof buffer, &n, nullptr);
    CloseHandle(h);
    return std::string(buffer, n);
}

void write_target(const char* text) {
    HANDLE h = CreateFileW((folder + L"\\TARGET.DAT").c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
    DWORD n;
    WriteFile(h, text, DWORD(std::strlen(text)), &n, nullptr);
    CloseHandle(h);
}

// The names in the folder besides TARGET.DAT, "." and "..".
std::string others() {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    std::string names;
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L".." && name != L"TARGET.DAT")
            names += std::string(name.begin(), name.end()) + " ";
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

DosError replace() {
    uint16_t handle;
    DosError rc = dos_create_temp("C:\\TARGET.DAT", false, &handle);
    if (rc != DOS_OK) return rc;
    unsigned done = 0;
    rc = dos_write(handle, NEW, unsigned(std::strlen(NEW)), &done);
    if (rc != DOS_OK || done != std::strlen(NEW)) {
        dos_discard_temp(handle);
        return rc != DOS_OK ? rc : DOS_ACCESS_DENIED;
    }
    return dos_commit_temp(handle);
}

} // namespace

int _dowildcard = 0;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    _setmode(1, _O_BINARY);
    std::string given = argv[1];
    folder.assign(given.begin(), given.end());
    if (!dos_init()) return 1;
    write_target(OLD);
    fault_clear();
    if (replace() != DOS_OK || read_target() != NEW) {
        std::printf("FAIL: the replacement without faults: %s\n", read_target().c_str());
        return 1;
    }
    long counts[FAULT_OP_COUNT];
    for (int op = 0; op < FAULT_OP_COUNT; op++) counts[op] = fault_calls(FaultOp(op));
    int runs = 0, failures = 0;
    for (int op = 0; op < FAULT_OP_COUNT; op++)
        for (long k = 0; k < counts[op]; k++) {
            write_target(OLD);
            fault_clear();
            fault_set(FaultOp(op), int(k), EIO);
            DosError rc = replace();
            fault_clear();
            dos_close_all();
            runs++;
            std::string now = read_target(), left = others();
            bool whole = now == OLD || (now == NEW && rc == DOS_OK);
            if (!whole || !left.empty()) {
                failures++;
                std::printf("FAIL: %s call %ld failing: DOS %d, target \"%s\", left: %s\n",
                            fault_op_name(FaultOp(op)), k + 1, int(rc), now.c_str(), left.c_str());
            }
        }
    std::printf("sweep: %d runs, %d failures\n", runs, failures);
    return failures == 0 ? 0 : 1;
}
