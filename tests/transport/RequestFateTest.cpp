// What a library says of a failed request decides whether the command is
// sent again: a command that changes the BMC stops after an attempt that may
// have been executed, a read goes on retrying, and a library without the
// fate export is retried as it always was. Through the command layer, so the
// command table's marks are what is tested.
#include <ostream>
#include <string>

#include "TransportFixture.h"

namespace {

struct TFateCase {
    const char* name;
    const char* variant; // "fate": the library exports its fate entry point
    uint32_t interfaceKind;
    const char* script;
    TResult (*send)(TFirmwareCommands& commands);
    // Compared as a substring: the init and reset rows stop before or at the data, so their
    // payload bytes are not checked.
    const char* sentLine; // one line of the record per attempt
    size_t attempts;
    TResult expected;
    TRequestFate fate;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TFateCase.
inline void PrintTo(const TFateCase& row, std::ostream* stream)
{
    *stream << row.name;
}

// The two arguments are the data bytes of the request, which the record shows as 0105.
TResult SendUpdate(TFirmwareCommands& commands)
{
    return commands.SendUpdateFirmware(1, 5);
}

TResult SendInit(TFirmwareCommands& commands)
{
    uint8_t taskId = 0;
    return commands.SendInitRemoteUpdate(1, 1, 1, TScratchpadSize{}, &taskId);
}

TResult SendRetrieve(TFirmwareCommands& commands)
{
    return commands.SendRetrieveImage(1, 5);
}

TResult SendReset(TFirmwareCommands& commands)
{
    return commands.SendGracefulReset(0);
}

TResult SendStatusRead(TFirmwareCommands& commands)
{
    uint8_t progress = 0;
    return commands.SendGetUpdateStatus(1, ccSuccess, &progress);
}

TResult SendVersionRead(TFirmwareCommands& commands)
{
    uint8_t answer[8] = {};
    return commands.SendGetFirmwareVersion(0, answer);
}

const char* const UpdateLine = "raw netfnlun=20 command=20 data=0105\n";
const char* const ResetLine = "raw netfnlun=b8 command=cc data=";
const char* const StatusLine = "raw netfnlun=20 command=12 data=01\n";

// The default retry count of 4: five attempts when nothing stops them.
const TFateCase FateCases[] = {
    {"UpdateFirmwareThatMayHaveRunIsNotSentAgain", "fate", 0, "status 7\nfate 2\n", SendUpdate, UpdateLine, 1,
     rcRetryLimitFlag + 21, TRequestFate::mayHaveExecuted},
    {"InitThatMayHaveRunIsNotSentAgain", "fate", 0, "status 7\nfate 2\n", SendInit, "raw netfnlun=20 command=17", 1,
     rcRetryLimitFlag + 21, TRequestFate::mayHaveExecuted},
    {"RetrieveThatMayHaveRunIsNotSentAgain", "fate", 0, "status 7\nfate 2\n", SendRetrieve,
     "raw netfnlun=20 command=19 data=0105\n", 1, rcRetryLimitFlag + 21, TRequestFate::mayHaveExecuted},
    {"GracefulResetThatMayHaveRunIsNotSentAgain", "fate", 0, "status 7\nfate 2\n", SendReset, ResetLine, 1,
     rcRetryLimitFlag + 31, TRequestFate::mayHaveExecuted},
    {"OverRmcpPlusTheLanLibrarySaysTheSame", "fate", 2, "status 1\nfate 2\n", SendUpdate,
     "lan netfnlun=20 command=20 data=0105\n", 1, rcRetryLimitFlag + 21, TRequestFate::mayHaveExecuted},
    {"UpdateFirmwareThatNeverArrivedIsRetried", "fate", 0, "status 7\nfate 1\n", SendUpdate, UpdateLine, 5,
     rcRetryLimitFlag + 21, TRequestFate::notDelivered},
    {"UpdateFirmwareOfUnknownFateIsRetried", "fate", 0, "status 7\nfate 0\n", SendUpdate, UpdateLine, 5,
     rcRetryLimitFlag + 21, TRequestFate::unknown},
    {"AStatusReadIsRetriedWhateverBecameOfIt", "fate", 0, "status 7\nfate 2\n", SendStatusRead, StatusLine, 5,
     rcRetryLimitFlag + 21, TRequestFate::mayHaveExecuted},
    {"AVersionReadIsRetriedWhateverBecameOfIt", "fate", 0, "status 7\nfate 2\n", SendVersionRead,
     "raw netfnlun=20 command=13 data=00\n", 5, rcRetryLimitFlag + rcGetVersionFailed, TRequestFate::mayHaveExecuted},
    {"UpdateFirmwareAnsweredWithATimeOutIsNotSentAgain", "fate", 0, "code c3\nfate 0\n", SendUpdate, UpdateLine, 1,
     rcRetryLimitFlag + 29, TRequestFate::mayHaveExecuted},
    {"AStatusReadAnsweredWithATimeOutIsRetried", "full", 0, "code c3\n", SendStatusRead, StatusLine, 5,
     rcRetryLimitFlag + 22, TRequestFate::mayHaveExecuted},
    {"ARefusalIsNoLossAndIsRetried", "fate", 0, "code d5\nfate 2\n", SendUpdate, UpdateLine, 5, rcRetryLimitFlag + 48,
     TRequestFate::unknown},
    {"AnOldLibraryWithoutTheExportKeepsTheRetries", "full", 0, "status 7\nfate 2\n", SendUpdate, UpdateLine, 5,
     rcRetryLimitFlag + 21, TRequestFate::unknown},
    {"AnOldLibraryKeepsRetryingTheReset", "full", 0, "status 7\n", SendReset, ResetLine, 5, rcRetryLimitFlag + 31,
     TRequestFate::unknown},
};

size_t CountLines(const std::string& text, const std::string& start)
{
    size_t count = 0;
    for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + start.size())) ++count;
    return count;
}

const char* const NotSentAgain = "   The request may have been executed: it is not sent again\n";

} // namespace

class RequestFates : public TTransportTest, public ::testing::WithParamInterface<TFateCase> {};

// With status 7 and fate 2 the update fails once, the library is asked, and the command stops
// after 1 attempt; with fate 1 or 0 it goes on to 5. An answer leaves the script's fate aside:
// code c3 counts as mayHaveExecuted even with fate 0, code d5 as unknown even with fate 2.
TEST_P(RequestFates, DecideWhetherTheCommandIsSentAgain)
{
    const TFateCase& row = GetParam();
    const bool lan = row.interfaceKind == 2;
    // Kind 2 loads the LAN library, and the record lines then start with lan instead of raw.
    InstallLibrary(row.variant, lan ? "LanDrv" : "SysDrv", lan ? "landrv" : "sysdrv");
    WriteScript(row.script);
    gConfiguration->SetInterfaceKind(row.interfaceKind);
    if (lan) {
        ASSERT_EQ(gConfiguration->SetBMCUserName("admin"), rcSuccess);
        ASSERT_EQ(gConfiguration->SetBMCPassword("secret"), rcSuccess);
        // The scripted library writes the session to its record and opens no connection, so the
        // address need not answer.
        ASSERT_EQ(gConfiguration->SetBMCIP("127.0.0.1"), rcSuccess);
        ASSERT_EQ(gConfiguration->SetCipherSuiteValue("3"), rcSuccess);
    }
    // TFirmwareCommands is built on the process's command channel, so that is opened here and not
    // just the transport.
    ASSERT_EQ(OpenCommandChannel(), rcSuccess);
    console.Clear();

    TFirmwareCommands commands(ProcessCommandChannel());
    EXPECT_EQ(row.send(commands), row.expected);
    EXPECT_EQ(CountLines(Record(), row.sentLine), row.attempts) << Record();
    // Asked of the command layer, as its callers hold no request record.
    EXPECT_EQ(commands.LastRequestFate(), row.fate);
    // One attempt is proof enough of a stop, since the rows that are not stopped all use the
    // default count of five.
    const bool stopped = row.attempts == 1;
    EXPECT_EQ(CountLines(console.Output(), NotSentAgain), stopped ? 1u : 0u) << console.Output();
    // No pause waits for a retry that does not come.
    EXPECT_EQ(clock.SleepCount(), stopped ? 0u : row.attempts);
}

INSTANTIATE_TEST_SUITE_P(Libraries, RequestFates, ::testing::ValuesIn(FateCases),
                         [](const ::testing::TestParamInfo<TFateCase>& info) { return info.param.name; });

class RequestFateRecord : public TTransportTest {};

// The record itself carries the fate, for a caller that holds it; a later
// answered attempt of a read clears what an earlier lost one said.
TEST_F(RequestFateRecord, HoldsTheFateOfTheLastUnansweredAttempt)
{
    InstallLibrary("fate", "SysDrv", "sysdrv");
    WriteScript("status 7\nfate 2\n");
    ASSERT_EQ(CreateTransport(), rcSuccess);
    TIpmiRequest request;
    request.responseLength = TIpmiRequest::Capacity;
    request.retryWaitMs = 200;
    // Allows three attempts, so a single one shows the stop.
    request.requestRetries = 2;
    // Set by hand because this test goes around the command table, which otherwise marks the
    // commands.
    request.changesBmc = true;
    // Without the command layer the result is the bare flag; the rows above have a number added to
    // it.
    EXPECT_EQ(gTransport->SendRequest(0x20, 0x20, &request, 0x20), rcRetryLimitFlag);
    EXPECT_EQ(request.fate, TRequestFate::mayHaveExecuted);
    // 17 is what RawOpen returned when the transport was created.
    EXPECT_EQ(CountLines(Record(), "fate 17\n"), 1u) << "asked once, with the library's handle";

    // The library reads the script anew on each call, so the new text applies to the transport
    // already open. Code c0 is an answer, though not the awaited one: the attempts fail until the
    // retries are used up, and the fate 2 in the script is not taken over.
    WriteScript("code c0\nfate 2\n");
    request.changesBmc = false;
    EXPECT_EQ(gTransport->SendRequest(0x20, 0x12, &request, 0x20), rcRetryLimitFlag);
    // The mayHaveExecuted of the first send must be gone from both places, or a caller would take
    // it for the fate of this request.
    EXPECT_EQ(request.fate, TRequestFate::unknown);
    EXPECT_EQ(gTransport->LastRequestFate(), TRequestFate::unknown);
}
