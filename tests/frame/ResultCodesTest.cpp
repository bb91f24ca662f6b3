// Result-code helpers and the final report's lines.
#include <gtest/gtest.h>

#include "base/ResultCodes.h"
#include "output/TMessenger.h"
#include "support/CapturedConsole.h"

TEST(ResultCodes, CombineAddsOnlyFlags)
{
    EXPECT_EQ(CombineResultCodes(256, 30), 286u);
    EXPECT_EQ(CombineResultCodes(27, 512), 539u);
    EXPECT_EQ(CombineResultCodes(27, 30), 27u);
    EXPECT_EQ(CombineResultCodes(24, 257), 24u);
}

TEST(ResultCodes, TakesFlagsApart)
{
    EXPECT_EQ(BaseResultCode(280), 24u);
    EXPECT_TRUE(HasRetryLimitFlag(280));
    EXPECT_FALSE(HasTimeoutFlag(280));
    EXPECT_TRUE(HasTimeoutFlag(539));
    EXPECT_FALSE(HasRetryLimitFlag(539));
    EXPECT_FALSE(HasRetryLimitFlag(768));
}

TEST(FinalReport, PrintsMessageAndFlagsOnStandardError)
{
    struct Case {
        TResult result;
        const char* expected;
    };
    const Case cases[] = {
        {0, ""},
        {63, "   Stop firmware update process : Image file has the same version as current firmware\n"},
        {280, "   Failed to Copy Firmware Image File\n   Retry Limit Reached\n"},
        {539, "   Firmware Update Phase 2 Failed\n   Timeout Limit Reached\n"},
        {286, "   Get Firmware Version Failed\n   Retry Limit Reached\n"},
        {8, "   \n"},
        {9, "   \n"},
        {54, "   \n"},
    };
    for (const Case& c : cases) {
        TCapturedConsole console;
        TMessenger messenger;
        messenger.SetMode(modeQuiet);
        messenger.ReportFinalResult(c.result);
        EXPECT_EQ(console.Error(), c.expected) << c.result;
        EXPECT_EQ(console.Output(), "") << c.result;
    }
}

TEST(ResultCodes, MessageTableHasEveryRowWithItsExactText)
{
    struct Row {
        TResult code;
        const char* message; // null: the code has no row
    };
    const Row rows[] = {
        {0, "Success"},
        {1, "Failed"},
        {2, "File not found"},
        {3, "Out of memory"},
        {4, "Error in file"},
        {5, "Error in configuration file"},
        {6, "Bad Data"},
        {7, "BMC Device Not Found or Other Unknown Error"},
        {8, ""},
        {9, ""},
        {10, nullptr},
        {11, nullptr},
        {12, "Platform Not Supported"},
        {13, "Failed to Load Library"},
        {14, "Failed to Establish Remote Connection"},
        {15, "Firmware update already in progress"},
        {16, "Insufficient memory"},
        {17, "vMedia attachment failed"},
        {18, "vMedia detachment failed"},
        {19, "Invalid image signature detected"},
        {20, "Firmware update not initiated"},
        {21, "Internal firmware update error"},
        {22, "Get Firmware Update Status Failed"},
        {23, "Detect Virtual USB Device Failed"},
        {24, "Failed to Copy Firmware Image File"},
        {25, nullptr},
        {26, "Firmware Update Phase 1 Failed"},
        {27, "Firmware Update Phase 2 Failed"},
        {28, "Firmware Update Phase 3 Failed"},
        {29, "Update To Standby Image Failed"},
        {30, "Get Firmware Version Failed"},
        {31, "Zarn Reset Failed"},
        {32, "Set Firmware Image Status Failed"},
        {33, "Version number not support"},
        {34, "Parameter not support"},
        {35, "Invalid task ID"},
        {36, "Retrieve image in progress"},
        {37, "Cancel Firmware Update Process Failed"},
        {38, "Initialize Remote Firmware Update Failed"},
        {39, "Set Remote Firmware Update Configuration Failed"},
        {40, "Retrieve Firmware Image Failed"},
        {41, "Cold Reset Failed"},
        {42, ""},
        {43, "System is still acquiring memory space for scratchpad"},
        {44, "Request data length is invalid"},
        {45, "Parameter out of range"},
        {46, "Invalid URI"},
        {47, "Invalid data field in request"},
        {48, "Command currently not supported"},
        {49, ""},
        {50, ""},
        {51, ""},
        {52, "Failed to open input file"},
        {53, ""},
        {54, ""},
        {55, ""},
        {56, ""},
        {57, "Internal Error"},
        {58, "Interrupted"},
        {59, ""},
        {60, ""},
        {61, ""},
        {62, ""},
        {63, "Stop firmware update process : Image file has the same version as current firmware"},
        {64, "Stop firmware update process : Image file is older than current firmware"},
        {65, "Stop firmware downgrade process : Image file is newer than current firmware"},
        {66, nullptr},
        {255, nullptr},
        {256, "Retry Limit Reached"},
        {512, "Timeout Limit Reached"},
        {768, nullptr},
    };
    for (const Row& row : rows) {
        const char* message = ResultMessage(row.code);
        if (!row.message) {
            EXPECT_EQ(message, nullptr) << row.code;
            continue;
        }
        ASSERT_NE(message, nullptr) << row.code;
        EXPECT_STREQ(message, row.message) << row.code;
    }
}
