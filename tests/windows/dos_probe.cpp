// The DOS layer's answers over the Win32 host table, one line a call:
//   dos-probe open PATH    the result of dos_open for reading, then writing
//   dos-probe delete PATH  the result of dos_delete
//   dos-probe find PATTERN every name found with its attribute byte
// DOS paths; the drives come from DOSDRIVE_x as for the programs.
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <cstring>
#include <initializer_list>
#include "platform/dos/dos.h"

// Arguments as given: no wildcards expanded by the C library.
int _dowildcard = 0;

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    _setmode(1, _O_BINARY);
    if (!dos_init()) return 1;
    const char* what = argv[1];
    const char* path = argv[2];
    if (std::strcmp(what, "open") == 0) {
        for (unsigned mode : {unsigned(DOS_READ), unsigned(DOS_READWRITE)}) {
            uint16_t handle;
            DosError rc = dos_open(path, mode, &handle);
            std::printf("open %s %s: %d\n", path, mode == DOS_READ ? "read" : "write", int(rc));
            if (rc == DOS_OK) (void)dos_close(handle);
        }
    } else if (std::strcmp(what, "delete") == 0) {
        std::printf("delete %s: %d\n", path, int(dos_delete(path)));
    } else if (std::strcmp(what, "find") == 0) {
        FindBlock block;
        DosError rc =
            dos_find_first(path, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY, &block);
        while (rc == DOS_OK) {
            std::printf("found %s %02x\n", block.name, block.attribute);
            rc = dos_find_next(&block);
        }
        std::printf("find %s: %d\n", path, int(rc));
    } else {
        return 2;
    }
    return 0;
}
