// The simulator's request trace: lines kept in memory, written to a file, or
// (for a long-running bmcsim without a trace file) neither formatted nor kept.
#include <gtest/gtest.h>

#include "TRequestTrace.h"
#include "support/TestFiles.h"

TEST(RequestTrace, KeepsWritesOrSkipsItsLines)
{
    const uint8_t request[] = {0x01, 0xAB};
    const uint8_t response[] = {0x7F};
    TTemporaryFolder folder;
    TRequestTrace trace;
    trace.Record(1500, 0x20, 0x11, request, 2, TTraceOutcome::executed, 0x00, response, 1);
    ASSERT_EQ(trace.Lines().size(), 1u);
    EXPECT_EQ(trace.Lines()[0], "+1.500 20 11 01AB -> 00 7F");

    trace.SetKeepInMemory(false);
    trace.Record(2000, 0x20, 0x12, nullptr, 0, TTraceOutcome::unanswered, 0, nullptr, 0);
    EXPECT_EQ(trace.Lines().size(), 1u) << "nobody records: nothing is kept";

    ASSERT_TRUE(trace.OpenFile(folder.File("trace.txt")));
    trace.Record(2500, 0x20, 0x12, nullptr, 0, TTraceOutcome::unanswered, 0, nullptr, 0);
    EXPECT_EQ(trace.Lines().size(), 1u);
    EXPECT_EQ(ReadTextFile(folder.File("trace.txt")), "+2.500 20 12 - -> --\n");
}
