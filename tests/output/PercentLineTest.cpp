// The percent line: a cleared line with 0 percent, then a new line only
// when the whole-number percent grows.
#include <gtest/gtest.h>

#include <string>

#include "output/PercentLine.h"
#include "output/TMessenger.h"
#include "support/CapturedConsole.h"

TEST(PercentLine, ShowsOnlyAGrowingPercent)
{
    TCapturedConsole console;
    TMessenger messenger;
    TPercentLine line(messenger, "\r   Copy file status: %d percent");
    line.Start();
    line.Show(1, 300);   // 0 percent again: nothing
    line.Show(3, 300);   // 1
    line.Show(5, 300);   // still 1: nothing
    line.Show(299, 300); // 99
    line.Show(300, 300); // 100
    line.Show(300, 300); // nothing
    EXPECT_EQ(line.Shown(), 100);
    EXPECT_EQ(console.Output(), std::string(ClearLineText) +
                                    "\r   Copy file status: 0 percent\r   Copy file status: 1 percent"
                                    "\r   Copy file status: 99 percent\r   Copy file status: 100 percent");
}
