// The interrupt handler: installed, it counts the interrupt signals instead
// of letting them end the process; removed, the count is 0 again.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/Interrupts.h"

TEST(Interrupts, HandlerCountsSignalsWhileInstalled)
{
    InstallInterruptHandler();
    EXPECT_EQ(InterruptCount(), 0u);
    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_EQ(InterruptCount(), 1u);
    ASSERT_EQ(raise(SIGTERM), 0);
    NoteInterrupt();
    EXPECT_EQ(InterruptCount(), 3u);
    RemoveInterruptHandler();
    EXPECT_EQ(InterruptCount(), 0u);
    // Installed again, it counts from 0.
    InstallInterruptHandler();
    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_EQ(InterruptCount(), 1u);
    RemoveInterruptHandler();
}
