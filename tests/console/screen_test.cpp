#include <gtest/gtest.h>
#include "console/screen.h"
#include "platform/memory_device.h"

TEST(Screen, Smoke) {
    memory_device_install();
    video_init();
    put_char('A');
    EXPECT_EQ(memory_text(0, 0, 1), "A");
}
