// The Windows side of the drive fixture's host helpers, apart from the DOS
// layer's POSIX shapes (which windows.h's own would clash with).
#include <windows.h>
#include <cstdint>
#include <string>

// The file's own attributes: read-only, hidden, system, archive (the DOS
// bits, which Windows keeps at the same places).
bool set_native_attributes(const std::string& path, uint8_t attrib) {
    DWORD native = attrib & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                             FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    return SetFileAttributesA(path.c_str(), native ? native : FILE_ATTRIBUTE_NORMAL) != 0;
}
