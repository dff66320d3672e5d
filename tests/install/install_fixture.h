// A fixture for the installer's unit tests: drive A: is the distribution
// folder and the current directory, C: holds the install directory C:\ZOL\,
// D: is one more drive; the memory device shows the screen.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "console/console.h"
#include "install/state.h"
#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/dos/testing/fault.h"
#include "platform/bios/testing/memory_device.h"
#include "tests/support/drive_fixture.h"

// The screen rows as they stand, each with its blanks trimmed, for the
// death tests: written to standard error at every key read, so that what
// was on the screen at a pause can be matched.
inline void dump_screen_at_key_reads() {
    static BiosDevice device = *bios_device();
    static uint16_t (*read)() = device.read_key;
    device.read_key = [] {
        for (int r = 0; r < 25; r++) {
            std::string row = memory_row(r);
            for (char& ch : row)
                if (uint8_t(ch) >= 128) ch = '#';
            row.erase(row.find_last_not_of(' ') + 1);
            std::fprintf(stderr, "|%s\n", row.c_str());
        }
        return read();
    };
    bios_set_device(&device);
}

class InstallTest : public DriveTest {
  protected:
    std::string a, c, d;
    static inline uint8_t buffer[WORK_BUFFER_SIZE];

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DriveTest::SetUp());
        a = dir + "/a";
        c = dir + "/c";
        d = dir + "/d";
        for (const std::string& p : {a, c, d, c + "/ZOL"}) std::filesystem::create_directory(p);
        set_env("DOSDRIVE_A", a.c_str());
        set_env("DOSDRIVE_C", c.c_str());
        set_env("DOSDRIVE_D", d.c_str());
        ASSERT_EQ(chdir(a.c_str()), 0);
        ASSERT_TRUE(dos_init());
        fresh_screen();
        set_window(3, 19, 5, 73); // the title bar's work window
        work_buffer = buffer;
        std::strcpy(install_directory, "C:\\ZOL\\");
        installed_major = 0;
        installed_minor = 0;
    }

    void TearDown() override {
        // Later tests of this binary set up drives of their own.
        unset_env("DOSDRIVE_A");
        unset_env("DOSDRIVE_D");
        DriveTest::TearDown();
    }

    // The work window's rows up to the last one written, blanks trimmed.
    static Lines lines(int top = 3, int left = 5, int width = 73, int bottom = 21) {
        return screen_lines(top, bottom, left, width);
    }
};
