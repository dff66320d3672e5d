// A fixture of real host folders for the DOS layer's tests: a fresh
// temporary folder as drive C:, the working directory at its root.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/dos.h"
#include "platform/fault.h"

// Each test starts from a settled environment: SetUp clears inherited drive and printer settings,
// maps the new folder and only then starts the layer, and TearDown undoes this in reverse. The
// helpers form two sides, one using plain system calls below root and one going through the
// layer's dos_ calls. A test can thus write on one side and check the result on the other.
class DosFixture : public ::testing::Test {
protected:
    std::string root;
    char old_cwd[4096];

    void SetUp() override {
        ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
        char pattern[] = "/tmp/zol-dos.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Links in the path are resolved, so root stays the real path even where /tmp is itself a
        // link.
        char real[4096];
        ASSERT_NE(realpath(pattern, real), nullptr);
        root = real;
        for (char d = 'A'; d <= 'Z'; d++) unsetenv((std::string("DOSDRIVE_") + d).c_str());
        for (int i = 1; i <= 3; i++) unsetenv(("DOSDEVICE_LPT" + std::to_string(i)).c_str());
        setenv("DOSDRIVE_C", root.c_str(), 1);
        ASSERT_EQ(chdir(root.c_str()), 0);
        fault_clear();
        ASSERT_EQ(dos_init(), 0);
    }

    void TearDown() override {
        // A fault still armed by the test must not strike while the layer shuts down.
        fault_clear();
        dos_finish();
        (void)!chdir(old_cwd);
        // Write permission comes back first, because rm cannot empty a folder that a test made
        // read-only.
        std::string command = "chmod -R u+w '" + root + "' && rm -rf '" + root + "'";
        (void)!system(command.c_str());
    }

    std::string host(const std::string& relative) const { return root + "/" + relative; }

    // The closing chmod sets the exact mode: open applies the umask, so 0644 under umask 077 would
    // give 0600, and it ignores the mode of a file that already exists.
    void make_file(const std::string& relative, const std::string& contents, mode_t mode = 0644) {
        int fd = ::open(host(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
        ASSERT_GE(fd, 0) << relative;
        ASSERT_EQ(::write(fd, contents.data(), contents.size()), ssize_t(contents.size()));
        ::close(fd);
        ::chmod(host(relative).c_str(), mode);
    }

    void make_dir(const std::string& relative) { ASSERT_EQ(::mkdir(host(relative).c_str(), 0755), 0); }

    // How many host entries the drive's root holds.
    size_t listing_size() const {
        size_t n = 0;
        DIR* d = opendir(root.c_str());
        while (struct dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) n++;
        closedir(d);
        return n;
    }

    // lstat does not follow links, so a link leading nowhere still counts as existing.
    bool host_exists(const std::string& relative) const {
        struct stat st;
        return ::lstat(host(relative).c_str(), &st) == 0;
    }

    std::string host_contents(const std::string& relative) const {
        std::string out;
        int fd = ::open(host(relative).c_str(), O_RDONLY);
        if (fd < 0) return "<missing>";
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
        ::close(fd);
        return out;
    }

    // Reads a whole file through the layer.
    std::string dos_contents(const char* path, unsigned mode = DOS_READ) {
        uint16_t h;
        if (dos_open(path, mode, &h) != DOS_OK) return "<unopened>";
        std::string out;
        // Deliberately small, so longer files take several reads: 10 bytes come as 7, 3 and then
        // 0, which ends the loop.
        char buffer[7];
        unsigned got;
        while (dos_read(h, buffer, sizeof buffer, &got) == DOS_OK && got > 0) out.append(buffer, got);
        dos_close(h);
        return out;
    }

    int dos_put(const char* path, const std::string& contents, unsigned mode = DOS_WRITE) {
        uint16_t h;
        int rc = dos_create(path, 0, mode, &h);
        if (rc != DOS_OK) return rc;
        unsigned done;
        rc = dos_write(h, contents.data(), unsigned(contents.size()), &done);
        dos_close(h);
        // A write that reports success but stores less, say 6 of 10 bytes, gives -1; otherwise the
        // layer's own code is returned.
        return rc == DOS_OK && done != contents.size() ? -1 : rc;
    }
};
