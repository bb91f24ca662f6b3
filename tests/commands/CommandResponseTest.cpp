// What the commands read from the answers and print: versions, board type,
// task ID, timer lines, the graceful reset's failure line.
#include <cstring>

#include "RecordingTransport.h"

class CommandResponse : public TCommandTest {};

TEST_F(CommandResponse, FirmwareVersionNeedsFourOrEightBytes)
{
    const struct {
        uint8_t selector;
        TBytes response;
        TResult expected;
        const char* message;
    } table[] = {
        {0, {3, 7, 0x12, 0x34}, rcSuccess, ""},
        {0, {3, 7, 0x12}, rcGetVersionFailed, "   Response data length is less than 4\n"},
        {1, {1, 2, 3, 0, 4, 5, 6, 0}, rcSuccess, ""},
        {1, {1, 2, 3, 0}, rcGetVersionFailed, "   Response data length is less than 8\n"},
    };
    for (const auto& row : table) {
        transport->standing = {0, 0x00, row.response};
        uint8_t answer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        console.Clear();
        EXPECT_EQ(commands.SendGetFirmwareVersion(row.selector, answer), row.expected);
        const std::string output = console.Output();
        if (row.expected == rcSuccess) {
            EXPECT_EQ(TBytes(answer, answer + row.response.size()), row.response);
            EXPECT_EQ(output.find("less than"), std::string::npos);
        } else {
            EXPECT_NE(output.find(row.message), std::string::npos);
            EXPECT_EQ(answer[0], 0xEE);
        }
    }
}

TEST_F(CommandResponse, BoardTypeIsLittleEndianAndItsFailuresWarn)
{
    uint32_t boardType = 0;
    transport->standing = {0, 0x00, {0x01, 0x02, 0x03, 0x04}};
    EXPECT_EQ(commands.SendGetBoardType(&boardType), rcSuccess);
    EXPECT_EQ(boardType, 0x04030201u);

    transport->standing = {0, 0xCC, {}};
    console.Clear();
    EXPECT_EQ(commands.SendGetBoardType(&boardType), rcBoardTypeNotSupported);
    EXPECT_NE(console.Output().find("\n   Warning! Get firmware board type not supported.\n"), std::string::npos);

    transport->standing = {0, 0xC1, {}};
    console.Clear();
    EXPECT_EQ(commands.SendGetBoardType(&boardType), rcRetryLimitFlag);
    EXPECT_NE(console.Output().find("\n   Warning! Get firmware board type failed.\n"), std::string::npos);

    transport->standing = {0, 0x00, {0x01, 0x02}};
    EXPECT_EQ(commands.SendGetBoardType(&boardType), rcGetVersionFailed);

    // Without a transport the send's own result comes back unchanged.
    CloseCommandChannel();
    console.Clear();
    EXPECT_EQ(commands.SendGetBoardType(&boardType), rcFailed);
    EXPECT_NE(console.Output().find("\n   Warning! Get firmware board type failed.\n"), std::string::npos);
    EXPECT_EQ(boardType, 0x04030201u);
}

TEST_F(CommandResponse, InitRemoteUpdateHandsBackTheTaskId)
{
    uint8_t taskId = 0;
    TScratchpadSize size;
    transport->standing = {0, 0x00, {0x2A}};
    console.Clear();
    EXPECT_EQ(commands.SendInitRemoteUpdate(1, 1, 1, size, &taskId), rcSuccess);
    EXPECT_EQ(taskId, 0x2A);
    EXPECT_NE(console.Output().find("   Init Remote Firmware Update Command OK\n   Task ID = 42\n"), std::string::npos);
}

TEST_F(CommandResponse, UpdateStatusHandsBackTheFirstByte)
{
    uint8_t progress = 0;
    transport->standing = {0, 0x00, {67, 1}};
    EXPECT_EQ(commands.SendGetUpdateStatus(1, 0x00, &progress), rcSuccess);
    EXPECT_EQ(progress, 67);
}

TEST_F(CommandResponse, TimeoutValueLinesFollowSelectorAndStatus)
{
    const struct {
        uint8_t selector;
        TBytes response;
        const char* lines;
    } table[] = {
        {0, {0, 0x0E, 0x10}, "   Time-out setting value is retrieved: 3600 seconds.\n"},
        {1, {0, 0x00, 0x3C}, "   Timer status is 0.\n   Time-out setting value is retrieved: 60 seconds.\n"},
        {1, {1, 0x01, 0x00}, "   Timer status is 1.\n   Time-out left value is retrieved: 256 seconds.\n"},
        {1, {2, 0, 0}, "   Timer status is 2.\n   Timer has timed-out.\n"},
        {1, {3, 0, 0}, "   Timer status is 3.\n   Timer has timed-out, but image flashing is still in progress.\n"},
        {1, {9, 0, 0}, "   Timer status is 9.\n   Unknown timer status.\n"},
        {2, {1, 0, 5}, ""},
    };
    for (const auto& row : table) {
        transport->standing = {0, 0x00, row.response};
        uint8_t status = 0xEE;
        uint16_t value = 0xEEEE;
        console.Clear();
        EXPECT_EQ(commands.SendGetUpdateTimeout(row.selector, &status, &value), rcSuccess);
        EXPECT_EQ(status, row.response[0]);
        EXPECT_EQ(value, (row.response[1] << 8) | row.response[2]);
        const std::string output = console.Output();
        // The lines come after the last dump line.
        const size_t dumpEnd = output.rfind("   Response Data:");
        ASSERT_NE(dumpEnd, std::string::npos);
        const std::string after = output.substr(output.find('\n', dumpEnd) + 1);
        EXPECT_EQ(after, row.lines) << int(row.selector) << " " << int(row.response[0]);
    }
    uint8_t status = 0;
    EXPECT_EQ(commands.SendGetUpdateTimeout(0, &status, nullptr), rcInternalError);
}

TEST_F(CommandResponse, FailedGracefulResetShowsInNormalMode)
{
    gMessenger->SetMode(modeNormal);
    transport->standing = {0, 0xC1, {}};
    EXPECT_EQ(commands.SendGracefulReset(0), rcRetryLimitFlag + rcResetFailed);
    EXPECT_EQ(console.Output(), "   Zarn Graceful Reset Command Failed\n");

    CloseCommandChannel();
    console.Clear();
    EXPECT_EQ(commands.SendGracefulReset(0), rcResetFailed);
    EXPECT_EQ(console.Output(), "   Zarn Graceful Reset Command Failed\n");
}

TEST_F(CommandResponse, SucceedingCommandsPrintTheirOkLines)
{
    const struct {
        const char* name;
        TResult (*call)(TFirmwareCommands&);
        const char* line;
    } table[] = {
        {"reset", [](TFirmwareCommands& commands) { return commands.SendGracefulReset(0); },
         "   Zarn Graceful Reset Command OK\n"},
        {"cancel", [](TFirmwareCommands& commands) { return commands.SendCancelUpdate(); },
         "   Cancel Firmware Update Command OK\n"},
        {"retrieve", [](TFirmwareCommands& commands) { return commands.SendRetrieveImage(1, 2); },
         "   Retrieve Firmware Image Command OK\n"},
        {"update", [](TFirmwareCommands& commands) { return commands.SendUpdateFirmware(1, 2); },
         "   Update Firmware Command OK\n"},
        {"set timeout", [](TFirmwareCommands& commands) { return commands.SendSetUpdateTimeout(5); },
         "   Set Firmware Update Time-out Value Command OK\n"},
    };
    for (const auto& row : table) {
        console.Clear();
        ASSERT_EQ(row.call(commands), rcSuccess) << row.name;
        const std::string output = console.Output();
        ASSERT_GE(output.size(), strlen(row.line)) << row.name;
        EXPECT_EQ(output.substr(output.size() - strlen(row.line)), row.line) << row.name;
        EXPECT_EQ(output.find("Wait"), std::string::npos) << row.name; // no pause after success
    }
}
