// Outside text escaping: printable ASCII unchanged, everything a terminal
// could act on (ESC, CR, BEL, DEL, high bytes) shown as \xNN.
#include "base/OutsideText.h"

#include <gtest/gtest.h>

namespace {
struct EscapeCase {
    std::string input;
    std::string expected;
};

class OutsideTextTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(OutsideTextTest, EscapesWhatATerminalWouldActOn)
{
    EXPECT_EQ(EscapeOutsideText(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutsideTextTest,
    ::testing::Values(EscapeCase{"scrtch", "scrtch"}, EscapeCase{"", ""}, EscapeCase{"/media/a b", "/media/a b"},
                      EscapeCase{"\x1b[2Jgone", "\\x1B[2Jgone"}, EscapeCase{"line\r\nnext", "line\\x0D\\x0Anext"},
                      EscapeCase{std::string("a\0b", 3), "a\\x00b"}, EscapeCase{"bell\x07\x7f", "bell\\x07\\x7F"},
                      EscapeCase{"\xc3\xa9t\xe9", "\\xC3\\xA9t\\xE9"}, EscapeCase{"C:\\x41", "C:\\\\x41"}));
} // namespace
