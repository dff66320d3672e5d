/*
 * Gives each fuzz input a fresh start and stops the run when a property fails. The first
 * fuzz_begin makes a temporary folder, points drive C: at a subfolder and registers its removal at
 * exit; each call then closes leftover handles, empties the drive, starts the DOS layer again and
 * installs the memory screen. A target calls it first, since the other helpers build their paths
 * from the folder name it sets. They use host calls directly, so they show what is on disk
 * independently of the DOS layer under test.
 */
#include "fuzz/support.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "console/screen.h"
#include "platform/bios/testing/memory_device.h"
#include "platform/dos/dos.h"

static std::string base; // the drive c and a folder outside it
// Empty until the first fuzz_begin, which uses that to tell whether the one-time setup is still
// due.
static std::string drive;

// Collects the names and closes the folder before deleting: removing entries during readdir could
// make it miss some, and nested folders would each hold a descriptor open. A folder that cannot be
// opened is left as it is.
static void empty_folder(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(d);
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        struct stat st;
        // lstat does not follow links, so a link to a folder is itself unlinked and its target's
        // content stays.
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // Restores access first, because a folder without read permission could not be listed
            // and emptied.
            chmod(path.c_str(), 0700);
            empty_folder(path);
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    }
}

// The descriptors open after the frame's start: the same for every input,
// or one leaks.
static void check_descriptors() {
    static int first = -1;
    std::vector<std::string> open;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (struct dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            char target[PATH_MAX] = "";
            std::string link = std::string("/proc/self/fd/") + e->d_name;
            // readlink adds no NUL, so one byte is held back for it.
            ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0) target[n] = 0;
            open.push_back(std::string(e->d_name) + " " + target);
        }
        closedir(d);
    }
    // The first call sets the limit for the whole run: with 6 descriptors open then, 14 are still
    // accepted and 15 abort.
    if (first < 0) first = int(open.size()) + 8; // libFuzzer's own come and go
    if (int(open.size()) <= first) return;
    std::fprintf(stderr, "descriptors leak: %zu open\n", open.size());
    for (const std::string& o : open) std::fprintf(stderr, "  %s\n", o.c_str());
    std::abort();
}

void fuzz_begin() {
    if (drive.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zol-fuzz.XXXXXX";
        // mkdtemp writes the final name into its argument, so it needs a writable, NUL-terminated
        // copy.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (!mkdtemp(buffer.data())) std::abort();
        char real[PATH_MAX];
        if (!realpath(buffer.data(), real)) std::abort();
        base = real;
        drive = base + "/c";
        if (mkdir(drive.c_str(), 0700) != 0 || mkdir((base + "/outside").c_str(), 0700) != 0)
            std::abort();
        int fd = open((base + "/outside/OUTSIDE.TXT").c_str(), O_WRONLY | O_CREAT, 0666);
        if (fd < 0 || write(fd, "outside", 7) != 7) std::abort();
        close(fd);
        // Drops drive mappings inherited from the environment, leaving C: as the only one when
        // dos_init runs.
        for (char d = 'A'; d <= 'Z'; d++) unsetenv((std::string("DOSDRIVE_") + d).c_str());
        setenv("DOSDRIVE_C", drive.c_str(), 1);
        if (chdir(drive.c_str()) != 0) std::abort();
        // The folder goes when the fuzzing run ends.
        std::atexit([] {
            empty_folder(base);
            rmdir(base.c_str());
        });
    }
    // Handles an input left open (a fatal end closes none).
    dos_finish();
    // Handles 0 to 4 are DOS's standard ones and are left alone. Closing a handle that is not open
    // just fails, and the result is ignored.
    for (uint16_t h = 5; h < 20; h++) (void)dos_close(h);
    empty_folder(drive);
    if (!dos_init()) std::abort();
    // Counted only after the handles are closed and the DOS layer is up again, so that a surplus
    // points to a leak.
    check_descriptors();
    memory_device_install();
    // Must follow the installation of the memory device, which it asks for the video mode.
    video_init();
}

// Replaces an existing file. A size of 0 gives an empty file without touching data; a short write
// aborts, so a target never runs on a truncated input.
void fuzz_write(const char* name, const uint8_t* data, size_t size) {
    std::string path = drive + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) std::abort();
    if (size && write(fd, data, size) != ssize_t(size)) std::abort();
    close(fd);
}

void fuzz_write(const char* name, const std::string& bytes) {
    fuzz_write(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A missing file reads as "", just like an empty one; fuzz_exists tells them apart.
std::string fuzz_read(const char* name) {
    std::string path = drive + "/" + name;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "";
    std::string out;
    char buffer[8192];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    close(fd);
    return out;
}

bool fuzz_exists(const char* name) {
    struct stat st;
    return lstat((drive + "/" + name).c_str(), &st) == 0;
}

std::string fuzz_listing() {
    std::vector<std::string> names;
    if (DIR* d = opendir(drive.c_str())) {
        while (struct dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir's order is arbitrary; sorting makes listings comparable. Each name is followed by a
    // blank, as in "A.B README ".
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += n + " ";
    return out;
}

void fuzz_fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: property does not hold: %s\nthe screen:\n", file, line, what);
    for (int row = 0; row < 25; row++) {
        std::string text = memory_row(row);
        // In a blank row find_last_not_of returns npos, and npos + 1 is 0, so the whole row is
        // erased and then skipped.
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty()) std::fprintf(stderr, "  %s\n", text.c_str());
    }
    std::fprintf(stderr, "the drive: %s\n", fuzz_listing().c_str());
    std::abort();
}
