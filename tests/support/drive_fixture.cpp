#include "tests/support/drive_fixture.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#ifndef _WIN32
#include <sys/xattr.h>
#endif
#include "console/screen.h"
#include "console/errors.h"
#include "console/screens.h"
#include "platform/dos/dos.h"
#include "platform/dos/testing/fault.h"
#include "platform/bios/testing/memory_device.h"

namespace fs = std::filesystem;

void set_env(const std::string& name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

void unset_env(const std::string& name) {
#ifdef _WIN32
    _putenv_s(name.c_str(), "");
#else
    unsetenv(name.c_str());
#endif
}

// A fresh folder of the test's own in the temporary folder, by its real
// name ("" when none could be made).
static std::string fresh_folder() {
    std::error_code ec;
    fs::path base = fs::canonical(fs::temp_directory_path(ec), ec);
    if (ec) return "";
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; attempt++) {
        fs::path path = base / ("zol-test." + std::to_string(random() % 1000000000));
        if (fs::create_directory(path, ec)) return path.string();
    }
    return "";
}

void DriveTest::SetUp() {
    std::error_code ec;
    saved_cwd = fs::current_path(ec).string();
    dir = fresh_folder();
    ASSERT_FALSE(dir.empty());
    for (char d = 'A'; d <= 'Z'; d++) unset_env(std::string("DOSDRIVE_") + d);
    for (int i = 1; i <= 3; i++) unset_env("DOSDEVICE_LPT" + std::to_string(i));
    set_env("DOSDRIVE_C", dir);
    fs::current_path(dir, ec);
    ASSERT_FALSE(ec) << dir;
    fault_clear();
    ASSERT_TRUE(dos_init());
}

// Gives the owner write access all through the tree (and read and search
// on folders), so that a read-only part does not stop its removal.
static void make_removable(const fs::path& path) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(path, ec);
    if (ec || fs::is_symlink(st)) return;
    fs::perms wanted = fs::is_directory(st) ? fs::perms::owner_all : fs::perms::owner_write;
    fs::permissions(path, wanted, fs::perm_options::add, ec);
    if (!fs::is_directory(st)) return;
    for (const fs::directory_entry& e : fs::directory_iterator(path, ec)) make_removable(e.path());
}

// Removes the tree, deepest first; false at the first part that stays
// (mingw's fs::remove_all loops forever on a folder that cannot go, as one
// still held open on Windows).
static bool remove_tree(const fs::path& path, std::error_code& ec) {
    fs::file_status st = fs::symlink_status(path, ec);
    if (ec) return false;
    if (fs::is_directory(st)) {
        std::vector<fs::path> entries;
        for (const fs::directory_entry& e : fs::directory_iterator(path, ec))
            entries.push_back(e.path());
        if (ec) return false;
        for (const fs::path& e : entries)
            if (!remove_tree(e, ec)) return false;
    }
    return fs::remove(path, ec);
}

void DriveTest::TearDown() {
    fault_clear();
    dos_finish();
    unset_env("DOSDRIVE_C");
    std::error_code ec;
    fs::current_path(saved_cwd, ec);
#ifdef _WIN32
    // The DOS layer holds its drives' folders until it starts again, and
    // Windows removes no folder still held: it starts over outside.
    (void)dos_init();
#endif
    if (dir.empty()) return;
    make_removable(dir);
    if (!remove_tree(dir, ec))
        std::fprintf(stderr, "cannot remove %s: %s\n", dir.c_str(), ec.message().c_str());
}

void fresh_screen() {
    memory_device_install();
    video_init();
    // The console as a process starts it: the full screen, the normal
    // attribute, the cursor home (a case before may have left a window).
    set_attr(ATTR_NORMAL);
    set_window(0, BIOS_ROWS, 0, BIOS_COLUMNS);
    reset_error_lines();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        ADD_FAILURE() << "cannot create " << path;
        return;
    }
    if (!out.write(bytes.data(), std::streamsize(bytes.size())) || !out.flush())
        ADD_FAILURE() << "cannot write " << path;
}

void write_file(const std::string& path, const std::string& bytes, mode_t mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        ASSERT_TRUE(out) << path;
        ASSERT_TRUE(out.write(bytes.data(), std::streamsize(bytes.size())) && out.flush()) << path;
    }
    std::error_code ec;
    fs::permissions(path, fs::perms(mode) & fs::perms::mask, ec);
    ASSERT_FALSE(ec) << path;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

bool set_dos_attributes(const std::string& path, uint8_t attrib) {
#ifdef _WIN32
    return set_native_attributes(path, attrib);
#else
    // As smbd 4.17 writes it: version 5, attributes valid, creation time.
    unsigned char record[24] = {0,      0, 5, 0, 5,    0,    0,    0,    0x11, 0,    0,    0,
                                attrib, 0, 0, 0, 0x65, 0xde, 0xaf, 0x67, 0x6e, 0x93, 0xdd, 0x01};
    return setxattr(path.c_str(), "user.DOSATTRIB", record, sizeof record, 0) == 0;
#endif
}

Lines files(const std::string& folder) {
    Lines names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Lines screen_lines(int first, int last, int col, int width) {
    Lines rows;
    for (int r = first; r <= last; r++) {
        std::string row = memory_text(r, col, width);
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

void print_top_row_at_exit() {
    std::atexit([] { std::fprintf(stderr, "[%s]\n", memory_row(0).c_str()); });
}
