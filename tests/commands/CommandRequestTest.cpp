// The request of every command: network function and LUN byte, command,
// data bytes, the completion code it awaits and the record settings it
// copies; and the result each completion code maps to after the retries.
#include <ostream>
#include <functional>

#include "RecordingTransport.h"
#include "commands/TCommandChannel.h"

namespace {

TScratchpadSize Size(uint8_t megabytes, uint32_t kilobytes)
{
    TScratchpadSize size;
    size.sizeMB = megabytes;
    size.sizeKB = kilobytes;
    return size;
}

uint8_t progress = 0;
uint8_t versionBytes[8] = {};
uint32_t boardType = 0;
uint8_t taskId = 0;
uint8_t timerStatus = 0;
uint16_t timerValue = 0;
const uint8_t PieceData[3] = {0xAA, 0xBB, 0xCC};
const uint8_t InterfaceChoice[1] = {0x01};

struct TRequestCase {
    const char* name;
    std::function<TResult(TFirmwareCommands&)> call;
    uint8_t netFnLun;
    uint8_t command;
    const char* bytes;
    uint8_t awaited;
};

// Failure messages name the row.
inline void PrintTo(const TRequestCase& row, std::ostream* stream)
{
    *stream << row.name;
}

const TRequestCase RequestCases[] = {
    {"PhaseOneNewForm", [](TFirmwareCommands& commands) { return commands.SendPhaseOne(Size(2, 2148), true, 0x00); },
     0x20, 0x10, "00 00 0C 64", 0x00},
    {"PhaseOneNewFormPolling",
     [](TFirmwareCommands& commands) { return commands.SendPhaseOne(Size(2, 0), true, 0x81); }, 0x20, 0x10,
     "00 00 04 00", 0x81},
    {"PhaseOneLegacyForm",
     [](TFirmwareCommands& commands) { return commands.SendPhaseOne(Size(7, 2148), false, 0x81); }, 0x20, 0x10, "08",
     0x81},
    {"PhaseTwo", [](TFirmwareCommands& commands) { return commands.SendPhaseTwo(); }, 0x20, 0x11, "", 0x00},
    {"PhaseThree", [](TFirmwareCommands& commands) { return commands.SendPhaseThree(); }, 0x20, 0x21, "", 0x00},
    {"GetUpdateStatus", [](TFirmwareCommands& commands) { return commands.SendGetUpdateStatus(2, 0x00, &progress); },
     0x20, 0x12, "02", 0x00},
    {"GetUpdateStatusAwaiting",
     [](TFirmwareCommands& commands) { return commands.SendGetUpdateStatus(1, 0x81, &progress); }, 0x20, 0x12, "01",
     0x81},
    {"GetFirmwareVersion", [](TFirmwareCommands& commands) { return commands.SendGetFirmwareVersion(1, versionBytes); },
     0x20, 0x13, "01", 0x00},
    {"GetBoardType", [](TFirmwareCommands& commands) { return commands.SendGetBoardType(&boardType); }, 0x20, 0x13,
     "02", 0x00},
    {"SetImageStatus", [](TFirmwareCommands& commands) { return commands.SendSetImageStatus(0x01, 0x00); }, 0x20, 0x16,
     "01 00", 0x00},
    {"GracefulReset", [](TFirmwareCommands& commands) { return commands.SendGracefulReset(0); }, 0xB8, 0xCC,
     "D9 7E 00 06 43 00", 0x00},
    {"CancelUpdate", [](TFirmwareCommands& commands) { return commands.SendCancelUpdate(); }, 0x20, 0x15, "", 0x00},
    {"InitRemoteLocalKilobytes",
     [](TFirmwareCommands& commands) { return commands.SendInitRemoteUpdate(1, 1, 1, Size(2, 2148), &taskId); }, 0x20,
     0x17, "01 01 01 00 00 0C 64", 0x00},
    {"InitRemoteLocalMegabytes",
     [](TFirmwareCommands& commands) { return commands.SendInitRemoteUpdate(1, 1, 0, Size(3, 2148), &taskId); }, 0x20,
     0x17, "01 01 00 04", 0x00},
    {"InitRemoteFetchShort",
     [](TFirmwareCommands& commands) { return commands.SendInitRemoteUpdate(0, 0, 0, Size(3, 2148), &taskId); }, 0x20,
     0x17, "00 00 00 00", 0x00},
    {"InitRemoteFetchLong",
     [](TFirmwareCommands& commands) { return commands.SendInitRemoteUpdate(1, 0, 1, Size(3, 2148), &taskId); }, 0x20,
     0x17, "01 00 01 00 00 00 00", 0x00},
    {"RetrieveImage", [](TFirmwareCommands& commands) { return commands.SendRetrieveImage(1, 9); }, 0x20, 0x19, "01 09",
     0x00},
    {"RetrieveImageData",
     [](TFirmwareCommands& commands) { return commands.SendRetrieveImageData(1, 9, 0x01020304, 3, PieceData); }, 0x20,
     0x19, "01 09 01 02 03 04 03 AA BB CC", 0x00},
    {"RetrieveImageLastPiece",
     [](TFirmwareCommands& commands) { return commands.SendRetrieveImageData(0, 9, LastPieceNumber, 1, PieceData); },
     0x20, 0x19, "00 09 FF FF FF FF 01 AA", 0x00},
    {"UpdateFirmware", [](TFirmwareCommands& commands) { return commands.SendUpdateFirmware(0, 9); }, 0x20, 0x20,
     "00 09", 0x00},
    {"GetUpdateTimeout",
     [](TFirmwareCommands& commands) { return commands.SendGetUpdateTimeout(1, &timerStatus, &timerValue); }, 0x20,
     0x22, "00 01", 0x00},
    {"SetUpdateTimeout", [](TFirmwareCommands& commands) { return commands.SendSetUpdateTimeout(3600); }, 0x20, 0x23,
     "00 0E 10", 0x00},
    {"SetRemoteParameter",
     [](TFirmwareCommands& commands) { return commands.SetRemoteParameter(1, 9, 2, 1, InterfaceChoice); }, 0x20, 0x18,
     "01 09 02 00 01", 0x00},
};

} // namespace

class CommandRequest : public TCommandTest, public ::testing::WithParamInterface<TRequestCase> {};

TEST_P(CommandRequest, CarriesItsBytesAndAwaitsItsCode)
{
    const TRequestCase& row = GetParam();
    transport->standing = {0, row.awaited, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(row.call(commands), rcSuccess);
    ASSERT_EQ(transport->sent.size(), 1u);
    const TSentRequest& sent = transport->sent[0];
    EXPECT_EQ(sent.slaveAddress, 0x20);
    EXPECT_EQ(sent.netFnLun, row.netFnLun);
    EXPECT_EQ(sent.command, row.command);
    EXPECT_EQ(HexText(sent.data), row.bytes);
    EXPECT_EQ(sent.awaited, row.awaited);
    EXPECT_EQ(sent.retries, 2);
    EXPECT_EQ(sent.retryWaitMs, 200);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandRequest, ::testing::ValuesIn(RequestCases),
                         [](const ::testing::TestParamInfo<TRequestCase>& info) { return info.param.name; });

namespace {

struct TCodeResult {
    uint8_t completionCode;
    TResult expected; // base code; the retry flag is added by the test
};

struct TMapCase {
    const char* name;
    std::function<TResult(TFirmwareCommands&)> call;
    std::vector<TCodeResult> codes; // 0x01 stands for a code no map lists
    TResult noTransport;            // result when there is no transport at all
    TResult noSettings;             // result when the send finds no settings (57)
};

// Failure messages name the row.
inline void PrintTo(const TMapCase& row, std::ostream* stream)
{
    *stream << row.name;
}

const TMapCase MapCases[] = {
    {"PhaseOne",
     [](TFirmwareCommands& commands) { return commands.SendPhaseOne(Size(1, 1), true, 0x00); },
     {{0x81, 15}, {0x82, 16}, {0x83, 17}, {0xFF, 21}, {0x01, 26}},
     26,
     57},
    {"PhaseTwo",
     [](TFirmwareCommands& commands) { return commands.SendPhaseTwo(); },
     {{0x81, 15}, {0x82, 16}, {0x83, 17}, {0x86, 20}, {0xC0, 43}, {0xFF, 21}, {0x89, 27}, {0x01, 27}},
     27,
     57},
    {"PhaseThree",
     [](TFirmwareCommands& commands) { return commands.SendPhaseThree(); },
     {{0x81, 15}, {0x82, 16}, {0x83, 17}, {0xFF, 21}, {0x86, 28}},
     28,
     57},
    {"GetUpdateStatus",
     [](TFirmwareCommands& commands) { return commands.SendGetUpdateStatus(1, 0x00, &progress); },
     {{0x81, 15}, {0x82, 16}, {0x83, 17}, {0x84, 19}, {0x85, 29}, {0x86, 20}, {0x89, 40}, {0xFF, 21}, {0x01, 22}},
     22,
     22},
    {"GetFirmwareVersion",
     [](TFirmwareCommands& commands) { return commands.SendGetFirmwareVersion(0, versionBytes); },
     {{0xFF, 30}, {0xC1, 30}},
     30,
     30},
    {"SetImageStatus",
     [](TFirmwareCommands& commands) { return commands.SendSetImageStatus(1, 0); },
     {{0xFF, 32}, {0x81, 32}},
     32,
     57},
    {"GracefulReset",
     [](TFirmwareCommands& commands) { return commands.SendGracefulReset(0); },
     {{0xFF, 31}, {0xC1, 31}},
     31,
     31},
    {"CancelUpdate",
     [](TFirmwareCommands& commands) { return commands.SendCancelUpdate(); },
     {{0xFF, 21}, {0x81, 37}},
     37,
     57},
    {"InitRemoteUpdate",
     [](TFirmwareCommands& commands) { return commands.SendInitRemoteUpdate(1, 1, 1, Size(1, 1), &taskId); },
     {{0x81, 15}, {0x87, 33}, {0xC7, 44}, {0xC9, 45}, {0xCC, 47}, {0xFF, 21}, {0x01, 38}},
     38,
     57},
    {"SetRemoteParameter",
     [](TFirmwareCommands& commands) { return commands.SetRemoteParameter(1, 9, 2, 1, InterfaceChoice); },
     {{0x80, 34}, {0x87, 33}, {0x88, 35}, {0x90, 36}, {0xC7, 44}, {0xCC, 47}, {0xFF, 21}, {0x01, 39}},
     39,
     57},
    {"RetrieveImage",
     [](TFirmwareCommands& commands) { return commands.SendRetrieveImage(1, 9); },
     {{0x82, 16},
      {0x87, 33},
      {0x88, 35},
      {0x90, 36},
      {0x91, 46},
      {0xC0, 43},
      {0xC7, 44},
      {0xCC, 47},
      {0xFF, 21},
      {0x01, 40}},
     40,
     57},
    {"RetrieveImageData",
     [](TFirmwareCommands& commands) { return commands.SendRetrieveImageData(1, 9, 0, 3, PieceData); },
     {{0x91, 46}, {0xFF, 21}, {0x01, 40}},
     40,
     57},
    {"UpdateFirmware",
     [](TFirmwareCommands& commands) { return commands.SendUpdateFirmware(1, 9); },
     {{0x81, 15}, {0x87, 33}, {0x88, 35}, {0xC7, 44}, {0xD5, 48}, {0xFF, 21}, {0x01, 29}},
     29,
     57},
    {"GetUpdateTimeout",
     [](TFirmwareCommands& commands) { return commands.SendGetUpdateTimeout(0, &timerStatus, &timerValue); },
     {{0xC1, 49}, {0xC9, 45}, {0xCC, 47}, {0xFF, 21}, {0x81, 50}},
     50,
     50},
    {"SetUpdateTimeout",
     [](TFirmwareCommands& commands) { return commands.SendSetUpdateTimeout(60); },
     {{0x81, 15}, {0xC1, 49}, {0xC9, 45}, {0xCC, 47}, {0xFF, 21}, {0x01, 50}},
     51,
     51},
};

} // namespace

class CommandFailure : public TCommandTest, public ::testing::WithParamInterface<TMapCase> {};

TEST_P(CommandFailure, MapsTheLastCompletionCodeAfterEveryAttempt)
{
    const TMapCase& row = GetParam();
    for (const TCodeResult& code : row.codes) {
        transport->sent.clear();
        transport->standing = {0, code.completionCode, {}};
        EXPECT_EQ(row.call(commands), rcRetryLimitFlag + code.expected) << std::hex << int(code.completionCode);
        EXPECT_EQ(transport->sent.size(), 3u); // IPMICommandRetry 2
    }
    // A transport that never answers leaves 0xFF behind, mapped like the BMC's 0xFF.
    TResult unanswered = 0;
    for (const TCodeResult& code : row.codes) {
        if (code.completionCode == 0xFF) unanswered = rcRetryLimitFlag + code.expected;
    }
    ASSERT_NE(unanswered, 0u);
    transport->standing = {attemptTransportFailed, 0, {}};
    EXPECT_EQ(row.call(commands), unanswered);
}

TEST_P(CommandFailure, WithoutTransportGivesItsOwnFailureCode)
{
    const TMapCase& row = GetParam();
    CloseCommandChannel();
    gConfiguration->SetInterfaceKind(2);
    ASSERT_EQ(gConfiguration->SetInterfaceName("lanplus"), rcSuccess);
    RefreshCommandChannel();
    console.Clear();
    EXPECT_EQ(row.call(commands), row.noTransport);
    EXPECT_NE(console.Output().find("   lanplus interface is not available\n"), std::string::npos);
}

TEST_P(CommandFailure, WithoutSettingsTheSendRefusesAndTheCommandSaysHow)
{
    // Some commands hand the send's 57 on, others fold it into their own code.
    const TMapCase& row = GetParam();
    (void)DestroyConfiguration();
    EXPECT_EQ(row.call(commands), row.noSettings);
    EXPECT_TRUE(transport->sent.empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandFailure, ::testing::ValuesIn(MapCases),
                         [](const ::testing::TestParamInfo<TMapCase>& info) { return info.param.name; });

class CommandChannel : public TCommandTest {};

TEST_F(CommandChannel, KcsKindsWithoutTransportNameTheDriver)
{
    CloseCommandChannel();
    for (uint32_t kind : {0u, 4u, 5u, 6u}) {
        gConfiguration->SetInterfaceKind(kind);
        RefreshCommandChannel();
        console.Clear();
        EXPECT_EQ(commands.SendPhaseThree(), rcPhaseThreeFailed) << kind;
        EXPECT_NE(console.Output().find("   KCS driver is not available\n"), std::string::npos) << kind;
    }
}

TEST_F(CommandChannel, HeadingsNameTheConfiguredInterface)
{
    const struct {
        uint32_t kind;
        const char* heading;
    } table[] = {
        {0, "\nFirmware Update Phase 3 Command (KCS)\n"},   {1, "\nFirmware Update Phase 3 Command (RMCP)\n"},
        {2, "\nFirmware Update Phase 3 Command (RMCP+)\n"}, {3, "\nFirmware Update Phase 3 Command (KCS_IO)\n"},
        {5, "\nFirmware Update Phase 3 Command (KCS)\n"},
    };
    for (const auto& row : table) {
        gConfiguration->SetInterfaceKind(row.kind);
        RefreshCommandChannel();
        console.Clear();
        ASSERT_EQ(commands.SendPhaseThree(), rcSuccess);
        EXPECT_EQ(console.Output().rfind(row.heading, 0), 0u) << row.kind;
    }
}

// The command set knows only the channel it was built over: its transport,
// slave address, retry count and interface, whatever the process-wide
// objects hold.
TEST_F(CommandChannel, TheCommandSetUsesOnlyTheChannelItWasBuiltOver)
{
    TRecordingTransport other;
    other.standing = {0, 0xC1, {}};
    TCommandChannel channel;
    channel.Attach(&other, 0x24);
    channel.SetRetryCount(1);
    channel.SetInterface(interfaceKcsIo, "kcsio");
    TFirmwareCommands own(channel);
    console.Clear();
    EXPECT_EQ(own.SendPhaseThree(), rcRetryLimitFlag + rcPhaseThreeFailed);
    EXPECT_EQ(console.Output().rfind("\nFirmware Update Phase 3 Command (KCS_IO)\n", 0), 0u);
    ASSERT_EQ(other.sent.size(), 2u);
    for (const TSentRequest& sent : other.sent) {
        EXPECT_EQ(sent.slaveAddress, 0x24);
        EXPECT_EQ(sent.retries, 1);
    }

    channel.Attach(nullptr, 0);
    console.Clear();
    EXPECT_EQ(own.SendPhaseThree(), rcPhaseThreeFailed);
    EXPECT_NE(console.Output().find("   kcsio interface is not available\n"), std::string::npos);
    EXPECT_TRUE(transport->sent.empty()); // the process-wide transport stayed unused
}

TEST_F(CommandChannel, MissingObjectsGiveInternalError)
{
    // Without the messenger a command refuses before it builds a record.
    TMessenger* const messenger = gMessenger;
    gMessenger = nullptr;
    const TResult withoutMessenger = commands.SendPhaseTwo();
    gMessenger = messenger;
    EXPECT_EQ(withoutMessenger, rcInternalError);
    EXPECT_TRUE(transport->sent.empty());
    (void)DestroyConfiguration();
    // The heading still prints; the send itself refuses without settings.
    EXPECT_EQ(commands.SendPhaseTwo(), rcInternalError);
    EXPECT_TRUE(transport->sent.empty());
}

TEST_F(CommandChannel, RetryPausesFollowTheUpdaterRetryCountInVirtualTime)
{
    gFirmwareUpdater->Timings().IPMICommandRetry = 4;
    RefreshCommandChannel();
    transport->standing = {0, 0xC1, {}};
    EXPECT_EQ(commands.SendGetUpdateTimeout(0, &timerStatus, &timerValue), rcRetryLimitFlag + rcTimeoutNotSupported);
    EXPECT_EQ(transport->sent.size(), 5u);
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 1000u);
}
