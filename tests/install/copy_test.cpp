// The copy primitives, from the distribution folder (A:, the current
// directory) into the install directory C:\ZOL\, and the old-version
// warning.
#include <cerrno>
#include <fcntl.h>
#include "install/copy.h"
#include "install/main_flow.h"
#include "install/packaging.h"
#include "install_fixture.h"

namespace {

// Fixture for the copy routines and the whole product run. A test writes its sources, runs the
// routine, then compares the screen rows, the bell count and the files left under zol(). The
// helpers below make long sources and set or read modification times.
class Copy : public InstallTest {
  protected:
    std::string zol() { return c + "/ZOL"; }

    // A source whose bytes run through several work buffers.
    std::string big_source(const std::string& name, size_t size) {
        // The i * 7 part alone repeats every 256 bytes; i / 251 shifts it so that equal offsets in
        // neighbouring stretches differ. Byte 0 is 0, byte 256 is 1792 + 1, which is 1 in its low
        // byte. A chunk written twice or out of place would therefore show.
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; i++) bytes[i] = char(i * 7 + i / 251);
        write_file(a + "/" + name, bytes);
        return bytes;
    }

    // Sets access and modification time alike. ASSERT_EQ needs a function returning void and
    // leaves only this helper, so the calling test runs on after a failure.
    static void set_mtime(const std::string& path, time_t seconds, long nanoseconds) {
        struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    // Returns a value, so it can only use EXPECT. If stat fails, the zeroed st yields time 0 and
    // not stray memory.
    static struct timespec mtime(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        return st.st_mtim;
    }
};

TEST_F(Copy, CopiesContentsWithTheSourcesDateAndTime) {
    // Three work buffers and 123 bytes more, so the size is no multiple of the buffer and the tail
    // has to be copied as well.
    std::string bytes = big_source("SHEET.MOD", 3 * WORK_BUFFER_SIZE + 123);
    // The half second matters: a DOS time stamp counts in steps of two seconds and would lose it,
    // so the nanoseconds check below proves that the full time is carried over.
    set_mtime(a + "/SHEET.MOD", 676900800, 500000000);
    write_file(zol() + "/SHEET.MOD", "an older module");

    copy_product_file("SHEET.MOD");

    EXPECT_EQ(lines(), (Lines{"SHEET.MOD"}));
    EXPECT_EQ(read_file(zol() + "/SHEET.MOD"), bytes);
    struct timespec t = mtime(zol() + "/SHEET.MOD");
    EXPECT_EQ(t.tv_sec, 676900800);
    EXPECT_EQ(t.tv_nsec, 500000000);
    EXPECT_EQ(files(zol()), (Lines{"SHEET.MOD"})); // no temporary file left
    EXPECT_EQ(memory_screen().bells, 0);
}

TEST_F(Copy, EmptySourceGivesEmptyTarget) {
    write_file(a + "/ZOL.MAC", "");
    copy_product_file("ZOL.MAC");
    EXPECT_EQ(lines(), (Lines{"ZOL.MAC"}));
    // Existence is checked apart from the contents, so the test does not depend on what read_file
    // gives for a file that is not there.
    EXPECT_TRUE(exists(zol() + "/ZOL.MAC"));
    EXPECT_EQ(read_file(zol() + "/ZOL.MAC"), "");
}

TEST_F(Copy, MissingSourceIsReportedAndNothingIsCreated) {
    write_file(a + "/CALC.HLP", "help");
    copy_product_file("NOPE.HLP");
    copy_product_file("CALC.HLP");

    // The name fills 14 columns before an error text: 8 characters and 6 blanks here. After this
    // error a blank row follows before the next name; the failed write and read tests expect none.
    EXPECT_EQ(lines(), (Lines{"NOPE.HLP      ERROR: File not found", "", "CALC.HLP"}));
    EXPECT_EQ(files(zol()), (Lines{"CALC.HLP"}));
    EXPECT_EQ(memory_screen().bells, 1);
}

// A rename over a file needs write permission on the directory, not on the file, so replacing by
// rename alone would not stop at mode 0444. The copy must refuse by itself, and the second call
// shows that the first left the protection in place.
TEST_F(Copy, ReadOnlyTargetIsRefusedAndKept) {
    write_file(a + "/ZOLDEF.CF5", "new template");
    write_file(zol() + "/ZOLDEF.CF5", "old template");
    ASSERT_EQ(chmod((zol() + "/ZOLDEF.CF5").c_str(), 0444), 0);

    copy_product_file("ZOLDEF.CF5");
    copy_product_file("ZOLDEF.CF5");

    EXPECT_EQ(lines(), (Lines{"ZOLDEF.CF5    ERROR: Cannot create file C:\\ZOL\\ZOLDEF.CF5", "",
                              "ZOLDEF.CF5    ERROR: Cannot create file C:\\ZOL\\ZOLDEF.CF5"}));
    EXPECT_EQ(read_file(zol() + "/ZOLDEF.CF5"), "old template");
    EXPECT_EQ(files(zol()), (Lines{"ZOLDEF.CF5"}));
    EXPECT_EQ(memory_screen().bells, 2);
}

// The old target must survive although part of the new one was already written. The fault strikes
// one write only, so TASKS.MOD is copied normally afterwards, and the error row has no blank row
// behind it.
TEST_F(Copy, ShortWriteKeepsTheOldTargetAndTheListGoesOn) {
    big_source("SHEET.MOD", 3 * WORK_BUFFER_SIZE);
    write_file(zol() + "/SHEET.MOD", "the module that worked");
    write_file(a + "/TASKS.MOD", "tasks");
    // The first chunk is written, the second finds the disk full.
    fault_set(FAULT_WRITE, 1, ENOSPC);

    copy_product_file("SHEET.MOD");
    copy_product_file("TASKS.MOD");

    EXPECT_EQ(lines(), (Lines{"SHEET.MOD     ERROR: cannot write to file", "TASKS.MOD"}));
    EXPECT_EQ(read_file(zol() + "/SHEET.MOD"), "the module that worked");
    EXPECT_EQ(read_file(zol() + "/TASKS.MOD"), "tasks");
    EXPECT_EQ(files(zol()), (Lines{"SHEET.MOD", "TASKS.MOD"}));
    EXPECT_EQ(memory_screen().bells, 1);
}

TEST_F(Copy, ReadErrorLeavesNoPartialFile) {
    big_source("SHEET.MOD", 2 * WORK_BUFFER_SIZE);
    // The first read passes and the second fails, so the copy breaks off midway; the empty file
    // list then shows that neither target nor temporary file stays.
    fault_set(FAULT_READ, 1, EIO);

    copy_product_file("SHEET.MOD");

    EXPECT_EQ(lines(), (Lines{"SHEET.MOD     ERROR: cannot read from file"}));
    EXPECT_EQ(files(zol()), Lines{});
    EXPECT_EQ(memory_screen().bells, 1);
}

// The failure comes at the last step, when the data is written but not yet under its final name.
// The user sees the same text as for a failed write.
TEST_F(Copy, FailedCommitKeepsTheOldTarget) {
    write_file(a + "/ZOL.COM", "new program");
    write_file(zol() + "/ZOL.COM", "old program");
    fault_set(FAULT_RENAME, 0, EIO);

    copy_product_file("ZOL.COM");

    EXPECT_EQ(lines(), (Lines{"ZOL.COM       ERROR: cannot write to file"}));
    EXPECT_EQ(memory_screen().bells, 1);
    EXPECT_EQ(read_file(zol() + "/ZOL.COM"), "old program");
    EXPECT_EQ(files(zol()), (Lines{"ZOL.COM"}));
}

// The row carries the target's name, and the source's name appears neither on the screen nor in
// the install directory.
TEST_F(Copy, CopyAsShowsTheTargetName) {
    write_file(a + "/ALARMIPX.COM", "alarm for Novell");
    copy_as("ALARMIPX.COM", "ZOLALARM.COM");
    EXPECT_EQ(lines(), (Lines{"ZOLALARM.COM"}));
    EXPECT_EQ(read_file(zol() + "/ZOLALARM.COM"), "alarm for Novell");
    EXPECT_EQ(files(zol()), (Lines{"ZOLALARM.COM"}));
}

TEST_F(Copy, CopyIfAbsentLeavesWhatIsThere) {
    write_file(a + "/ZOL.USR", "empty user base");
    write_file(a + "/MEMO.TP", "memo form");
    write_file(zol() + "/ZOL.USR", "the users");
    std::filesystem::create_directory(zol() + "/MEMO.TP"); // a directory counts too

    copy_if_absent("ZOL.USR");
    copy_if_absent("MEMO.TP");
    // A target that is kept gives no row at all, not even its name.
    EXPECT_EQ(lines(), Lines{});
    EXPECT_EQ(read_file(zol() + "/ZOL.USR"), "the users");

    std::filesystem::remove(zol() + "/ZOL.USR");
    copy_if_absent("ZOL.USR");
    EXPECT_EQ(lines(), (Lines{"ZOL.USR"}));
    EXPECT_EQ(read_file(zol() + "/ZOL.USR"), "empty user base");
    // Hidden or system, as a PC left it on a Samba share: there all the
    // same, and kept.
    for (uint8_t attrib : {0x22, 0x24}) {
        write_file(zol() + "/ZOL.USR", "the users");
        // The skip ends the whole test, so on a file system without extended attributes the final
        // check of the screen is not reached.
        if (!set_dos_attributes(zol() + "/ZOL.USR", attrib)) GTEST_SKIP() << "no xattrs";
        copy_if_absent("ZOL.USR");
        EXPECT_EQ(read_file(zol() + "/ZOL.USR"), "the users") << int(attrib);
    }
    // Still the single row of the copy made before the loop: neither hidden nor system file led to
    // another one.
    EXPECT_EQ(lines(), (Lines{"ZOL.USR"}));
}

TEST_F(Copy, RootInstallDirectory) {
    // A root already ends in its backslash, so the file name follows directly: D:\NET.KER.
    std::strcpy(install_directory, "D:\\");
    write_file(a + "/NET.KER", "kernel");
    copy_product_file("NET.KER");
    EXPECT_EQ(lines(), (Lines{"NET.KER"}));
    EXPECT_EQ(read_file(d + "/NET.KER"), "kernel");
}

TEST_F(Copy, OldVersionWarning) {
    // The limit lies between 4.10 and 4.11, and a lower major warns whatever its minor, as 3.99
    // does. Both numbers are signed bytes: 4 with -5 is below 4.11, and major -1 is below 4. Major
    // 0 is the exception and gives no warning.
    const struct {
        int major, minor;
        bool warned;
    } cases[] = {
        {0, 0, false},  {0, 5, false},  {3, 99, true},  {4, 10, true}, {4, -5, true},
        {-1, 50, true}, {4, 11, false}, {4, 90, false}, {5, 0, false},
    };
    for (const auto& v : cases) {
        // A new screen for each case, or the rows of one warning would still stand there for the
        // next.
        memory_device_install();
        video_init();
        // First row and row count, then first column and column count: rows 3 to 21 and columns 5
        // to 77, the corners that record_work_window looks for.
        set_window(3, 19, 5, 73);
        installed_major = int8_t(v.major);
        installed_minor = int8_t(v.minor);
        warn_old_version();
        Lines expected;
        if (v.warned)
            expected = {"Cannot convert configuration for ZOL versions less", "than version 4.11",
                        "You must add users using user maintenance."};
        EXPECT_EQ(lines(), expected) << v.major << "." << v.minor;
    }
}

// The work window's rows as they leave it: scrolled off its top, or
// cleared with it or with the whole screen.  Strung together they are
// every line that the window showed, in order.  At each key read, the
// window's last line written.
Lines transcript, at_keys;
// The device that was in place before recording began. The recording functions are plain function
// pointers without a context of their own, so they reach it here to pass each call on.
BiosDevice memory;

// Stands in for the BIOS scroll call, whose corners are inclusive and where 0 lines means clearing
// the window. It has to save the rows before passing the call on, because the scroll destroys
// them.
void record_work_window(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                        uint8_t right) {
    bool work = top == 3 && left == 5 && bottom == 21 && right == 77;
    bool whole = top == 0 && left == 0 && bottom == 24 && right == 79;
    if (work && lines > 0) {
        for (int r = 3; r < 3 + lines; r++) {
            std::string row = memory_text(r, 5, 73);
            // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the row
            // becomes an empty string.
            row.erase(row.find_last_not_of(' ') + 1);
            transcript.push_back(row);
        }
    } else if (work || whole) {
        for (const std::string& row : screen_lines(3, 21, 5, 73)) transcript.push_back(row);
    }
    memory.scroll_up(lines, attr, top, left, bottom, right);
}

// Notes the prompt before the key is taken, so the answer is not yet echoed. An empty window is
// noted as "", since back() needs at least one row.
uint16_t record_key_read() {
    Lines shown = screen_lines(3, 21, 5, 73);
    at_keys.push_back(shown.empty() ? "" : shown.back());
    return memory.read_key();
}

// Puts a copy of the current device in place with two entries exchanged. The copy is static
// because the pointer handed over must outlive this call. Do not call it while the recorder itself
// is the current device: memory would then hold the recording functions, and they would call
// themselves without end.
void record_transcript() {
    static BiosDevice device;
    memory = *bios_device();
    device = memory;
    device.scroll_up = record_work_window;
    device.read_key = record_key_read;
    bios_set_device(&device);
    transcript.clear();
    at_keys.clear();
}

std::vector<std::string> names(const char* const* list, unsigned count) {
    return std::vector<std::string>(list, list + count);
}

// Choice 1 over an installation of 4.10 that holds its own ZOL.MAC and
// COUNTRY.ZOL, Novell answered: every line of the run against the copy
// list built from the packaging.
TEST_F(Copy, WholeCopyListWithNovellOverAnOldInstallation) {
    set_screen_texts(&install_texts);
    // The names in copying order, split at the disk change: first comes before the prompt for the
    // PROGRAM disk, program after it. The expected rows are built from the same two lists.
    std::vector<std::string> first = {"ZOL.MAC", "ZOL.USR", "ZOLDEF.CF5"};
    for (auto list : {names(help_files, HELP_FILE_COUNT),
                      names(utility_programs, UTILITY_COUNT),
                      {"README.DOC"},
                      names(data_files, DATA_FILE_COUNT)})
        first.insert(first.end(), list.begin(), list.end());
    std::vector<std::string> program = {"ZOL.COM"};
    std::vector<std::string> resident_sources, resident_targets;
    for (unsigned i = 0; i < RESIDENT_COUNT; i++) {
        char name[13];
        // The sources for all three network answers are laid out, each holding its own name, so a
        // wrong choice would show in the copied contents. Only the names for answer 3, Novell, are
        // remembered.
        for (unsigned answer : {'1', '2', '3'}) {
            resident_source_name(name, resident_programs[i], answer);
            write_file(a + "/" + name, std::string("variant ") + name);
            if (answer == '3') resident_sources.push_back(name);
        }
        resident_target_name(name, resident_programs[i]);
        resident_targets.push_back(name);
    }
    program.insert(program.end(), resident_targets.begin(), resident_targets.end());
    for (auto list : {names(kernel_files, KERNEL_COUNT), names(module_files, MODULE_COUNT)})
        program.insert(program.end(), list.begin(), list.end());
    ASSERT_EQ(first.size() + program.size(), 64u);
    // Tells the resident programs' target names, which get no plain source below, so that no
    // variant file just written can be overwritten.
    auto resident = [&](const std::string& n) {
        return std::count(resident_targets.begin(), resident_targets.end(), n) > 0;
    };
    for (const std::string& n : first) write_file(a + "/" + n, "source " + n);
    for (const std::string& n : program)
        if (!resident(n)) write_file(a + "/" + n, "source " + n);
    // These two replace the plain texts from the loop because the run reads them after copying.
    // The template needs its full 7680 bytes; a shorter one ends the program.
    write_file(a + "/ZOL.USR", std::string("\x19\x80", 2) + std::string(30, '\0'));
    write_file(a + "/ZOLDEF.CF5", std::string(7680, '\x01'));
    write_file(zol() + "/ZOL.MAC", "the user's macros");
    write_file(zol() + "/COUNTRY.ZOL", "the user's country settings");
    // Version 4.10 is the last one that draws the warning; with 4.11 the three warning rows and
    // the pause under them would be missing.
    installed_major = 4;
    installed_minor = 10;

    Lines want = {"",
                  "",
                  "     Please specify the type of network that you have:",
                  "",
                  "     (1) No network, or not compatible with those below",
                  "",
                  "     (2) NetBios compatible network",
                  "         IBM PC-NET, 3-COM, CBIS, LanTanstic, TOPS",
                  "",
                  "     (3) Novell network",
                  "",
                  "     Your selection: 3",
                  "Copying ZOL files...",
                  ""};
    // Files kept by copy_if_absent leave no row, so the two that the user already has are left out
    // of the expected list.
    for (const std::string& n : first)
        if (n != "ZOL.MAC" && n != "COUNTRY.ZOL") want.push_back(n);
    want.push_back("Please insert ZOL PROGRAM disk");
    want.insert(want.end(), program.begin(), program.end());
    // The warning stands under the last module, above the pause.
    want.push_back("Cannot convert configuration for ZOL versions less");
    want.push_back("than version 4.11");
    want.push_back("You must add users using user maintenance.");

    record_transcript();
    // One key for the network question and three for the pauses: the disk change, the version
    // warning and the end of the configuration step. They match the four entries of at_keys.
    memory_push_text("3");
    for (int pause = 0; pause < 3; pause++) memory_push_key(KEY_ENTER);
    install_product_files();

    EXPECT_EQ(memory_keys_left(), 0);
    EXPECT_EQ(transcript, want);
    EXPECT_EQ(at_keys, (Lines{"     Your selection:", "Please insert ZOL PROGRAM disk",
                              "You must add users using user maintenance.",
                              "  Creating new configure file"}));
    // The last rows never scrolled off or were cleared, so they are missing from the transcript
    // and are checked on the screen itself.
    EXPECT_EQ(lines(), (Lines{"", "Reading user-base file ZOL.USR", "", "Checking global directory",
                              "  Creating new configure file"}));
    EXPECT_EQ(memory_screen().bells, 0);

    // The user's own files kept, the IPX variants under the ZOL*.COM names,
    // every other file with its source's bytes.
    EXPECT_EQ(read_file(zol() + "/ZOL.MAC"), "the user's macros");
    EXPECT_EQ(read_file(zol() + "/COUNTRY.ZOL"), "the user's country settings");
    for (unsigned i = 0; i < RESIDENT_COUNT; i++)
        EXPECT_EQ(read_file(zol() + "/" + resident_targets[i]), "variant " + resident_sources[i]);
    for (auto list : {first, program}) {
        for (const std::string& n : list) {
            if (n != "ZOL.MAC" && n != "COUNTRY.ZOL" && !resident(n)) {
                EXPECT_EQ(read_file(zol() + "/" + n), read_file(a + "/" + n)) << n;
            }
        }
    }
    Lines installed = files(zol());
    EXPECT_EQ(installed.size(), 65u); // the 64 of the list and ZOL.CF5
    EXPECT_TRUE(std::count(installed.begin(), installed.end(), "ZOL.CF5"));
}

} // namespace

// The disk change on a drive of two disk images whose second cannot be
// read at the pause: the prompt comes again until it is back; in an
// unattended run, where nobody could insert it, an error line, and the
// PROGRAM disk's files are not found.
std::string image_away, image_back;

// Brings the second image back at the first key read that shows the error, before the key is
// returned, so that the next attempt finds it. Should the error row still be visible at a later
// key, the rename finds nothing to move and changes nothing.
uint16_t restore_image_at_key_read() {
    Lines shown = screen_lines(3, 21, 5, 73);
    if (std::count(shown.begin(), shown.end(), "Not ready reading drive A"))
        std::rename(image_away.c_str(), image_back.c_str());
    return record_key_read();
}

TEST_F(Copy, DiskChangeToAnImageThatCannotBeRead) {
    if (std::system("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
        GTEST_SKIP() << "needs mkfs.fat (dosfstools) and mcopy (mtools)";
    set_screen_texts(&install_texts);
    std::string one = dir + "/one.img", two = dir + "/two.img";
    image_away = dir + "/away.img";
    image_back = two;
    write_file(a + "/ZOL.USR", std::string("\x19\x80", 2) + std::string(30, '\0'));
    write_file(a + "/ZOLDEF.CF5", std::string(7680, '\x01'));
    write_file(a + "/ZOL.COM", "main program");
    std::string make = "mkfs.fat -C -F 12 " + one + " 1440 && mkfs.fat -C -F 12 " + two +
                       " 1440 && mcopy -i " + one + " " + a + "/ZOL.USR " + a +
                       "/ZOLDEF.CF5 ::/ && mcopy -i " + two + " " + a + "/ZOL.COM ::/";
    // The inner sh runs the four commands as one chain, so that the variable and the redirection
    // cover them all and the first failure fails the assertion.
    ASSERT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 sh -c '" + make + "' >/dev/null 2>&1").c_str()), 0);
    set_env("DOSDRIVE_A", (one + ":" + two).c_str());

    for (bool unattended : {false, true}) {
        // Each pass starts with an empty install directory; the ZOL.COM copied in the first one
        // would otherwise spoil the check for its absence in the second.
        std::filesystem::remove_all(zol());
        std::filesystem::create_directory(zol());
        ASSERT_TRUE(dos_init());
        ASSERT_EQ(current_drive(), 'A'); // started on no drive: the first image
        // Taken away only after dos_init has succeeded with both images, so the error first shows
        // at the disk change.
        ASSERT_EQ(std::rename(two.c_str(), image_away.c_str()), 0);
        fresh_screen();
        record_transcript();
        // A second layer over the recorder: scrolling is still recorded, while key reads first go
        // through the function that restores the image and then on to the recorder.
        static BiosDevice device;
        device = *bios_device();
        device.read_key = restore_image_at_key_read;
        bios_set_device(&device);
        memory_push_text("1");
        // Unattended, only the network answer is pushed, since pauses go on without a key.
        // Otherwise the repeated prompt for the disk takes an Enter of its own.
        if (unattended)
            set_pauses_continue(true);
        else
            for (int pause = 0; pause < 4; pause++) memory_push_key(KEY_ENTER);
        install_product_files();
        // Reset before the first assertion that can leave the test, as the setting would otherwise
        // stay on for later tests.
        set_pauses_continue(false);
        EXPECT_EQ(memory_keys_left(), 0) << unattended;
        Lines& t = transcript;
        auto line = std::find(t.begin(), t.end(), "Please insert ZOL PROGRAM disk");
        ASSERT_NE(line, t.end());
        Lines after(line, std::min(line + 5, t.end()));
        if (unattended) {
            EXPECT_EQ(after,
                      (Lines{"Please insert ZOL PROGRAM disk", "ERROR: Not ready reading drive A",
                             "ZOL.COM       ERROR: File not found", "",
                             "ZOLALARM.COM  ERROR: File not found"}));
            EXPECT_FALSE(exists(zol() + "/ZOL.COM"));
            // The error came after the only key read, so nothing has restored the image in this
            // pass and it is put back by hand.
            ASSERT_EQ(std::rename(image_away.c_str(), two.c_str()), 0);
        } else {
            EXPECT_EQ(after, (Lines{"Please insert ZOL PROGRAM disk", "Not ready reading drive A",
                                    "", "Please insert ZOL PROGRAM disk", "ZOL.COM"}));
            EXPECT_EQ(read_file(zol() + "/ZOL.COM"), "main program");
        }
    }
}
