// The console tests' view of the memory screen: marking every cell, so a
// test sees which cells an operation touched, and checking the cursor.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include "platform/bios/testing/memory_device.h"
#include "tests/support/drive_fixture.h"

class MemoryScreenTest : public ::testing::Test {
  protected:
    MemoryScreen& ms = memory_screen();
    void mark_screen() {
        memset(ms.ch, '.', sizeof ms.ch);
        memset(ms.attr, 0x70, sizeof ms.attr);
    }
    void expect_cursor(int row, int col) {
        EXPECT_EQ(ms.cursor_row, row);
        EXPECT_EQ(ms.cursor_col, col);
    }
};
