// A disk image as drive A:, through the layer's public calls: the input is
// the image's beginning, zeros after it up to 4 MiB (so that a FAT16 volume
// needs no seed of its size).  Whatever its boot sector, FAT and directories hold, the start
// either refuses it or every search ends, every file reads no more bytes
// than its directory entry gives, reads after seeks stay within it, and
// nothing hangs (folders that lead back to themselves are walked to a
// fixed depth only, as a program's paths are bounded).
#include <fcntl.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "platform/dos/dos.h"

[[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "fat_image: %s\n", what);
    std::abort();
}
#define CHECK(cond)               \
    do {                          \
        if (!(cond)) fail(#cond); \
    } while (0)

// Reads a whole file in chunks of several sizes; its size (as the search
// showed it, or of an earlier entry of the same name, which an open finds
// first) bounds what it gives.
static void read_file(const char* path, uint32_t shown, unsigned mode) {
    uint16_t h;
    if (dos_open(path, DOS_READ | mode, &h) != DOS_OK) return;
    uint32_t size;
    CHECK(dos_seek(h, 0, DOS_SEEK_END, &size) == DOS_OK);
    FindBlock first;
    CHECK(dos_find_first(path, 0x37, &first) == DOS_OK);
    CHECK(size == first.size || size == shown);
    static char buffer[20000];
    unsigned got;
    for (unsigned chunk : {1u, 511u, 20000u}) {
        CHECK(dos_seek(h, 0, DOS_SEEK_SET, nullptr) == DOS_OK);
        uint64_t total = 0;
        while (dos_read(h, buffer, chunk, &got) == DOS_OK && got > 0) {
            CHECK(got <= chunk);
            total += got;
            CHECK(total <= size);
        }
    }
    uint32_t position;
    if (size > 0) {
        CHECK(dos_seek(h, -1, DOS_SEEK_END, &position) == DOS_OK);
        CHECK(position == size - 1);
        if (dos_read(h, buffer, 10, &got) == DOS_OK) CHECK(got <= 1);
    }
    CHECK(dos_close(h) == DOS_OK);
}

// A file named as a device is shadowed by the device, as on DOS (and
// opening a printer would start the spooler): such names are passed over.
static bool device_name(const char* name) {
    std::string base(name, std::strcspn(name, "."));
    for (const char* d :
         {"NUL", "PRN", "CON", "AUX", "LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3", "COM4"})
        if (base == d) return true;
    return false;
}

static void walk(const std::string& folder, int depth) {
    FindBlock block;
    std::string pattern = folder + "*.*";
    int found = 0;
    for (DosError rc = dos_find_first(pattern.c_str(), 0x37, &block); rc == DOS_OK;
         rc = dos_find_next(&block)) {
        CHECK(++found <= 65536);
        std::string path = folder + block.name;
        CHECK(path.size() < 200);
        if (device_name(block.name)) continue;
        if (block.attribute & DOS_ATTR_DIRECTORY) {
            CHECK(block.size == 0);
            if (depth < 3) walk(path + "\\", depth + 1);
        } else {
            read_file(path.c_str(), block.size, found & 1 ? unsigned(DOS_TEXT) : 0u);
        }
        uint16_t h;
        CHECK(dos_create(path.c_str(), 0, DOS_WRITE, &h) != DOS_OK);
        CHECK(dos_delete(path.c_str()) != DOS_OK);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string image;
    if (image.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/zol-fuzz-fat.XXXXXX";
        if (!mkdtemp(folder.data())) fail("cannot make a folder");
        image = folder + "/DISK.IMG";
        setenv("DOSDRIVE_C", folder.c_str(), 1);
        setenv("DOSDRIVE_A", image.c_str(), 1);
        if (chdir(folder.c_str()) != 0) fail("cannot enter the folder");
    }
    int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, data, size) != ssize_t(size) ||
        (size < (4u << 20) && ftruncate(fd, 4 << 20) != 0) || close(fd) != 0)
        fail("cannot write the image");
    // A refused image says why on standard error; not for every input.
    int saved = dup(2), null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    bool started = dos_init();
    dup2(saved, 2);
    close(saved);
    close(null);
    if (!started) return 0;
    walk("A:\\", 0);
    CHECK(dos_disk_changed(1) == DOS_OK); // one image: the same disk
    walk("A:\\", 2);
    return 0;
}
