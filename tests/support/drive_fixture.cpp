#include "tests/support/drive_fixture.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include "console/screen.h"
#include "console/errors.h"
#include "console/screens.h"
#include "platform/dos/dos.h"
#include "platform/dos/testing/fault.h"
#include "platform/bios/testing/memory_device.h"

void DriveTest::SetUp() {
    char cwd[PATH_MAX];
    saved_cwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
    char pattern[] = "/tmp/zol-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    char real[PATH_MAX];
    ASSERT_NE(realpath(pattern, real), nullptr);
    dir = real;
    for (char d = 'A'; d <= 'Z'; d++) unsetenv((std::string("DOSDRIVE_") + d).c_str());
    for (int i = 1; i <= 3; i++) unsetenv(("DOSDEVICE_LPT" + std::to_string(i)).c_str());
    setenv("DOSDRIVE_C", dir.c_str(), 1);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    fault_clear();
    ASSERT_TRUE(dos_init());
}

// Gives the owner write access all through the tree (and read and search
// on folders), so that a read-only part does not stop its removal.
static void make_removable(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status st = fs::symlink_status(path, ec);
    if (ec || fs::is_symlink(st)) return;
    fs::perms wanted = fs::is_directory(st) ? fs::perms::owner_all : fs::perms::owner_write;
    fs::permissions(path, wanted, fs::perm_options::add, ec);
    if (!fs::is_directory(st)) return;
    for (const fs::directory_entry& e : fs::directory_iterator(path, ec)) make_removable(e.path());
}

void DriveTest::TearDown() {
    fault_clear();
    dos_finish();
    unsetenv("DOSDRIVE_C");
    (void)!chdir(saved_cwd.c_str());
    if (dir.empty()) return;
    make_removable(dir);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (ec) std::fprintf(stderr, "cannot remove %s: %s\n", dir.c_str(), ec.message().c_str());
}

void fresh_screen() {
    memory_device_install();
    video_init();
    reset_error_lines();
}

void write_file(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        ADD_FAILURE() << "cannot create " << path;
        return;
    }
    if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        ADD_FAILURE() << "cannot write " << path;
    ::close(fd);
}

void write_file(const std::string& path, const std::string& bytes, mode_t mode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())) << path;
    ::close(fd);
    ::chmod(path.c_str(), mode);
}

std::string read_file(const std::string& path) {
    std::string out;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    ::close(fd);
    return out;
}

bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

bool set_dos_attributes(const std::string& path, uint8_t attrib) {
    // As smbd 4.17 writes it: version 5, attributes valid, creation time.
    unsigned char record[24] = {0,      0, 5, 0, 5,    0,    0,    0,    0x11, 0,    0,    0,
                                attrib, 0, 0, 0, 0x65, 0xde, 0xaf, 0x67, 0x6e, 0x93, 0xdd, 0x01};
    return setxattr(path.c_str(), "user.DOSATTRIB", record, sizeof record, 0) == 0;
}

Lines files(const std::string& folder) {
    Lines names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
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
