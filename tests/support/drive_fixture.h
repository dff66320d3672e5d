// Shared set-up of the unit tests that work on real host folders: a fresh
// temporary folder as drive C: with the working directory at its root,
// host-side file helpers, and readers of the memory screen.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>
#include <cstdint>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// Drive C: is a fresh temporary folder, the working directory its root;
// no other drive or printer variable is set, no fault is armed and the
// DOS layer has read the drives.  TearDown ends the DOS layer (its
// temporary files go), returns to the old working directory and removes
// the folder, read-only parts included.
class DriveTest : public ::testing::Test {
  protected:
    std::string dir; // the host folder behind C:\ .

    void SetUp() override;
    void TearDown() override;

    std::string host(const std::string& relative) const { return dir + "/" + relative; }

  private:
    std::string saved_cwd;
};

// The memory device as the BIOS, the console as a process starts it (video
// state initialised, the full screen as its window, the normal attribute),
// no error line counted yet.
void fresh_screen();

// The environment as the DOS layer reads it (getenv).
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

// Host files, by host path: written whole (and given mode), read whole
// ("" for a missing one), tested, and the names in a folder, sorted.
void write_file(const std::string& path, const std::string& bytes);
void write_file(const std::string& path, const std::string& bytes, mode_t mode);
std::string read_file(const std::string& path);
bool exists(const std::string& path);
Lines files(const std::string& folder);
// Gives a host file the DOS attributes attrib as a Samba server keeps them
// (a version 5 user.DOSATTRIB record; on Windows the file's own
// attributes); false where the folder's file system keeps no extended
// attributes.
bool set_dos_attributes(const std::string& path, uint8_t attrib);
#ifdef _WIN32
bool set_native_attributes(const std::string& path, uint8_t attrib); // win32_files.cpp
#endif

// The memory screen's rows first to last, columns col to col + width - 1,
// each with its trailing blanks removed, up to the last row not blank.
Lines screen_lines(int first = 0, int last = 24, int col = 0, int width = 80);

// In a death test's child: the process end writes the screen's top row
// to standard error as "[row]", so the parent can match the message that
// fatal_exit left there.
void print_top_row_at_exit();
