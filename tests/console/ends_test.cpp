// The ends that come in deep frames (a fatal end inside a folder's work,
// the user's ESC) unwind those frames to their catcher: every owner there
// releases what it holds.  The descriptor is counted as the fault sweeps
// count them; the string lives on the heap, where the sanitizer build
// reports it as a leak should its destructor never run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include "console/screen.h"
#include "console/screens.h"
#include "platform/bios/bios.h"
#include "platform/bios/testing/memory_device.h"
#include "platform/end.h"
#include "platform/platform.h"
#include "tests/faults/descriptors.h"
#include "tests/support/drive_fixture.h"

namespace {

// A descriptor owned as the DOS layer's owners own theirs.
struct OwnedDescriptor {
    int fd;
    explicit OwnedDescriptor(int fd) : fd(fd) {}
    ~OwnedDescriptor() { ::close(fd); }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
};

long held_while_working; // descriptors open inside the deepest frame
bool went_past_the_end;  // a line after the end was reached

// A frame holding both, some calls below the folder's work, that ends
// through end().
void hold_and_end(void (*end)()) {
    OwnedDescriptor held(::open("/dev/null", O_RDONLY));
    std::string text(4096, 'x');
    held_while_working = open_descriptors();
    end();
    went_past_the_end = true;
}

class Ends : public DriveTest {
  protected:
    void SetUp() override {
        DriveTest::SetUp();
        fresh_screen();
        went_past_the_end = false;
    }
};

TEST_F(Ends, FatalEndInAFolderReleasesWhatTheFramesBelowItHold) {
    long before = open_descriptors();
    bool done = platform_run_folder([] { hold_and_end([] { fatal_exit("ERROR: gone\a\n"); }); });
    EXPECT_FALSE(done);
    EXPECT_FALSE(went_past_the_end);
    EXPECT_EQ(held_while_working, before + 1);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_FALSE(platform_in_folder());
    // The run goes on after the folder.
    EXPECT_TRUE(platform_run_folder([] {}));
}

// The user's ESC ends the program from inside a folder's work: through
// the folder run, which lets it pass, to the program's end, which gives
// its exit code back.
TEST_F(Ends, EscapeEndsTheProgramThroughTheFolderRun) {
    long before = open_descriptors();
    static bool folder_returned;
    folder_returned = false;
    memory_push_key(KEY_ESC);
    int code = platform_catch_end(
        [](void*) {
            folder_returned =
                platform_run_folder([] { hold_and_end([] { (void)prompt_choice("NY"); }); });
            folder_returned = true;
        },
        nullptr);
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(folder_returned);
    EXPECT_FALSE(went_past_the_end);
    EXPECT_EQ(held_while_working, before + 1);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_FALSE(platform_in_folder());
    EXPECT_EQ(memory_row(0).substr(0, 26), "Program terminated by user");
}

} // namespace
