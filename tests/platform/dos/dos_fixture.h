// A fixture of real host folders for the DOS layer's tests: a fresh
// temporary folder as drive C:, the working directory at its root, and
// helpers that read and write through the layer.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include "platform/dos/dos.h"
#include "platform/dos/testing/fault.h"
#include "tests/support/drive_fixture.h"

// A local time, as the host's clock counts it.
inline time_t local_time(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

class DosFixture : public DriveTest {
  protected:
    void make_file(const std::string& relative, const std::string& contents, mode_t mode = 0644) {
        write_file(host(relative), contents, mode);
    }

    void make_dir(const std::string& relative) {
        ASSERT_EQ(::mkdir(host(relative).c_str(), 0755), 0);
    }

    // How many host entries the drive's root holds.
    size_t listing_size() const { return files(dir).size(); }

    bool host_exists(const std::string& relative) const {
        struct stat st;
        return ::lstat(host(relative).c_str(), &st) == 0;
    }

    std::string host_contents(const std::string& relative) const {
        return ::access(host(relative).c_str(), F_OK) == 0 ? read_file(host(relative))
                                                           : "<missing>";
    }

    // Reads a whole file through the layer.
    std::string dos_contents(const char* path, unsigned mode = DOS_READ) {
        uint16_t h;
        if (dos_open(path, mode, &h) != DOS_OK) return "<unopened>";
        std::string out;
        char buffer[7];
        unsigned got;
        while (dos_read(h, buffer, sizeof buffer, &got) == DOS_OK && got > 0)
            out.append(buffer, got);
        (void)dos_close(h); // only read: the contents are in
        return out;
    }

    int dos_put(const char* path, const std::string& contents, unsigned mode = DOS_WRITE) {
        uint16_t h;
        int rc = dos_create(path, 0, mode, &h);
        if (rc != DOS_OK) return rc;
        unsigned done;
        rc = dos_write(h, contents.data(), unsigned(contents.size()), &done);
        int closed = dos_close(h);
        if (rc == DOS_OK && done != contents.size()) return -1;
        return rc != DOS_OK ? rc : closed;
    }
};
