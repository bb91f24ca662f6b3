// Attempts, pauses and dumps of SendRequest through a scripted library: a
// wrong completion code counts like a transport failure, the pause follows
// every failed attempt, the last one included, and costs no real time.
#include <initializer_list>
#include <ostream>
#include <string>

#include "TransportFixture.h"

namespace {

// A request record as the command layer fills it: the full response
// capacity and the 200 ms pause after a failed attempt.
TIpmiRequest MakeRequest(std::initializer_list<uint8_t> data = {}, uint16_t retries = 0)
{
    TIpmiRequest request;
    // The length travels both ways: going in it is the room in responseData, coming back it is the
    // length of the answer.
    request.responseLength = TIpmiRequest::Capacity;
    request.retryWaitMs = 200;
    request.requestRetries = retries;
    for (const uint8_t byte : data) request.requestData[request.requestLength++] = byte;
    return request;
}

struct TRetryCase {
    const char* name;
    const char* script;
    uint16_t retries;
    uint8_t awaited;
    TResult expected;
    size_t attempts;
    uint8_t finalCode;
};

// Failure messages name the row.
inline void PrintTo(const TRetryCase& row, std::ostream* stream)
{
    *stream << row.name;
}

// With 4 retries there are five attempts: after busy 4 the fifth one gets code 00 and succeeds,
// while busy 5 uses up all five and leaves 0xC1 behind. In TransportFailure the library returns
// its status before it writes a completion code, so the 0xFF there does not come from the script.
const TRetryCase RetryCases[] = {
    {"AnswerAtOnce", "code 00\n", 4, 0x00, rcSuccess, 1, 0x00},
    {"BusyTwiceThenAnswer", "busy 2\ncode 00\n", 4, 0x00, rcSuccess, 3, 0x00},
    {"BusyOnLastAllowedAttempt", "busy 4\ncode 00\n", 4, 0x00, rcSuccess, 5, 0x00},
    {"BusyBeyondTheRetries", "busy 5\ncode 00\n", 4, 0x00, rcRetryLimitFlag, 5, 0xC1},
    {"NoRetriesOneAttempt", "busy 1\ncode 00\n", 0, 0x00, rcRetryLimitFlag, 1, 0xC1},
    {"AwaitedNonZeroCodeArrives", "code 81\n", 4, 0x81, rcSuccess, 1, 0x81},
    {"ZeroWhileAwaitingAnother", "code 00\n", 2, 0x81, rcRetryLimitFlag, 3, 0x00},
    {"TransportFailure", "status 5\n", 1, 0x00, rcRetryLimitFlag, 2, 0xFF},
};

// Counts matches anywhere in the text, not just at line starts, and without overlap, since the
// search goes on behind each match. start must not be empty, or the position would stand still.
size_t CountLines(const std::string& text, const std::string& start)
{
    size_t count = 0;
    size_t position = 0;
    while ((position = text.find(start, position)) != std::string::npos) {
        ++count;
        position += start.size();
    }
    return count;
}

} // namespace

class RequestRetries : public TTransportTest, public ::testing::WithParamInterface<TRetryCase> {};

TEST_P(RequestRetries, MakesRetriesPlusOneAttemptsAndPausesAfterEachFailure)
{
    const TRetryCase& row = GetParam();
    InstallLibrary("full", "SysDrv", "sysdrv");
    WriteScript(row.script);
    ASSERT_EQ(CreateTransport(), rcSuccess);
    TIpmiRequest request = MakeRequest({0x01}, row.retries);
    request.awaitedCompletionCode = row.awaited;

    EXPECT_EQ(gTransport->SendRequest(0x20, 0x12, &request, 0x20), row.expected);
    // On success the last attempt is the one that did not fail. BusyTwiceThenAnswer makes 3
    // attempts with 2 failures, so 2 pauses and 400 ms; BusyBeyondTheRetries fails in all 5 and
    // pauses 1000 ms.
    const size_t failures = row.expected == rcSuccess ? row.attempts - 1 : row.attempts;
    EXPECT_EQ(CountLines(Record(), "raw netfnlun=20 command=12 data=01\n"), row.attempts);
    EXPECT_EQ(clock.SleepCount(), failures);
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 200u * failures);
    EXPECT_EQ(CountLines(console.Output(), "\n   Wait 200 ms before retry\n"), failures);
    // The first attempt is not announced as a retry, so this stays one below the attempts even
    // when the last failure has its own wait line.
    EXPECT_EQ(CountLines(console.Output(), "   Retry "), row.attempts - 1);
    EXPECT_EQ(request.completionCode, row.finalCode);
}

// GoogleTest builds the test names from the row names, which therefore must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Scripts, RequestRetries, ::testing::ValuesIn(RetryCases),
                         [](const ::testing::TestParamInfo<TRetryCase>& info) { return info.param.name; });

class RequestDumps : public TTransportTest {};

TEST_F(RequestDumps, RequestInUpperCaseAndResponseInLowerCase)
{
    InstallLibrary("full", "SysDrv", "sysdrv");
    // The response goes last in a script: the library reads hex numbers until one fails to parse,
    // and a word such as code after it would lose its c to that.
    WriteScript("code 00\nresponse 01 2a bc\n");
    ASSERT_EQ(CreateTransport(), rcSuccess);
    TIpmiRequest request = MakeRequest({0xAB, 0x0C, 0xFF});
    // Drops the library path lines that the open wrote in debug mode, so the whole output can be
    // compared below.
    console.Clear();

    ASSERT_EQ(gTransport->SendRequest(0x20, 0x13, &request, 0x20), rcSuccess);
    EXPECT_EQ(console.Output(), "   Request Info:\n"
                                "   slave addr = 0x20  netfcn+lun = 0x20  command = 0x13\n"
                                "   request data length = 3, data = 0xAB 0x0C 0xFF\n"
                                "   Response Info:\n"
                                "   Completion Code = 0x00  Response Length = 0x03\n"
                                "   Response Data: 0x01 0x2a 0xbc\n");
    EXPECT_EQ(request.responseLength, 3);
    EXPECT_EQ(request.responseData[2], 0xBC);
}

TEST_F(RequestDumps, FailedAttemptsShowTheirStatusRetryAndWait)
{
    InstallLibrary("full", "SysDrv", "sysdrv");
    // A non-zero status ends the library's answer before it writes a code or a length. The dump
    // therefore has 0xff as the completion code and still the full capacity, 0x100, as the
    // response length.
    WriteScript("status 9\n");
    ASSERT_EQ(CreateTransport(), rcSuccess);
    TIpmiRequest request = MakeRequest({}, 1);
    console.Clear();

    ASSERT_EQ(gTransport->SendRequest(0xB8, 0xCC, &request, 0x20), rcRetryLimitFlag);
    const std::string attempt = "   Request Info:\n"
                                "   slave addr = 0x20  netfcn+lun = 0xB8  command = 0xCC\n"
                                "   request data length = 0, data =\n"
                                "   Response Error\n"
                                "   Cmd Status = 0x07  IPMI Completion Code = 0xff  Response Len = 0x100\n"
                                "\n   Wait 200 ms before retry\n";
    EXPECT_EQ(console.Output(), attempt + "   Retry 1\n" + attempt);
    EXPECT_EQ(Record(), "open\nraw netfnlun=b8 command=cc data=\nraw netfnlun=b8 command=cc data=\n");
}

TEST_F(RequestDumps, ResponseLongerThanTheBufferIsCutToItsCapacity)
{
    InstallLibrary("full", "SysDrv", "sysdrv");
    // The library claims 300 bytes but copies the two it was given. The claim must not carry the
    // record's length, or the dump that follows it, past the 256 bytes of the buffer.
    WriteScript("code 00\nlength 300\nresponse 11 22\n");
    ASSERT_EQ(CreateTransport(), rcSuccess);
    TIpmiRequest request = MakeRequest();

    ASSERT_EQ(gTransport->SendRequest(0x20, 0x13, &request, 0x20), rcSuccess);
    EXPECT_EQ(request.responseLength, 256);
    EXPECT_NE(console.Output().find("Response Length = 0x100\n"), std::string::npos);
    const std::string output = console.Output();
    // The lines above the data hold 0x values as well, so the count starts at the data.
    const size_t data = output.find("   Response Data:");
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(CountLines(output.substr(data), " 0x"), 256u);
}

TEST_F(RequestDumps, NoDumpsOutsideDebugMode)
{
    InstallLibrary("full", "SysDrv", "sysdrv");
    // The busy answer forces a failed attempt, so the retry and wait lines would show up here too
    // if the mode did not hold them back.
    WriteScript("busy 1\ncode 00\n");
    ASSERT_EQ(CreateTransport(), rcSuccess);
    gMessenger->SetMode(modeNormal);
    TIpmiRequest request = MakeRequest({}, 2);
    console.Clear();
    ASSERT_EQ(gTransport->SendRequest(0x20, 0x13, &request, 0x20), rcSuccess);
    EXPECT_EQ(console.Output(), "");
}

class RequestPaths : public TTransportTest {};

TEST_F(RequestPaths, OtherSlaveAddressesTakeTheIpmbEntryPoint)
{
    InstallLibrary("full", "SysDrv", "sysdrv");
    WriteScript("code 00\n");
    ASSERT_EQ(CreateTransport(), rcSuccess);
    TIpmiRequest request = MakeRequest({0x05, 0x06});
    // 0x21 is network function 8 in the upper six bits and LUN 1 in the lower two. Slave address
    // 0x20 takes the direct entry point, 0x82 the IPMB one.
    ASSERT_EQ(gTransport->SendRequest(0x21, 0x13, &request, 0x20), rcSuccess);
    ASSERT_EQ(gTransport->SendRequest(0x21, 0x13, &request, 0x82), rcSuccess);
    // The network function and LUN leave as one byte, whatever the path.
    EXPECT_EQ(Record(), "open\nraw netfnlun=21 command=13 data=0506\nipmb slave=82 netfnlun=21 command=13 data=0506\n");
}

TEST_F(RequestPaths, LanLibraryCarriesDirectRequestsButNoIpmb)
{
    InstallLibrary("full", "LanDrv", "landrv");
    WriteScript("code 00\n");
    gConfiguration->SetInterfaceKind(2);
    ASSERT_EQ(gConfiguration->SetCipherSuiteValue("0"), rcSuccess);
    ASSERT_EQ(CreateTransport(), rcSuccess);
    TIpmiRequest request = MakeRequest();
    // ExecuteRequest makes one attempt and takes the slave address first, where SendRequest takes
    // it last.
    EXPECT_EQ(gTransport->ExecuteRequest(0x20, 0x20, 0x13, &request), attemptAnswered);
    EXPECT_EQ(gTransport->ExecuteRequest(0x82, 0x20, 0x13, &request), attemptWrongKind);
    // The first call left 0x00 in this record; a refused one must not leave that standing as if
    // the command had succeeded.
    EXPECT_EQ(request.completionCode, 0xFF);
    EXPECT_EQ(CountLines(Record(), "lan netfnlun=20 command=13 data=\n"), 1u);
    EXPECT_EQ(CountLines(Record(), "ipmb"), 0u);
}

TEST_F(RequestPaths, ClosedBindingAndMissingRecordAreRefused)
{
    TMessagingInterfaces transport(0);
    TIpmiRequest request = MakeRequest();
    EXPECT_EQ(transport.ExecuteRequest(0x20, 0x20, 0x13, &request), attemptNotOpen);
    EXPECT_EQ(request.completionCode, 0xFF);
    console.Clear();
    // A missing record is refused before the first attempt, so neither a retry nor a pause
    // follows.
    EXPECT_EQ(transport.SendRequest(0x20, 0x13, nullptr, 0x20), rcFailed);
    EXPECT_EQ(console.Output(), "   Request/Response data is not available\n");
    EXPECT_EQ(clock.SleepCount(), 0u);
}

TEST_F(RequestPaths, WithoutMessengerNothingIsSent)
{
    InstallLibrary("full", "SysDrv", "sysdrv");
    ASSERT_EQ(CreateTransport(), rcSuccess);
    (void)DestroyMessenger();
    TIpmiRequest request = MakeRequest();
    EXPECT_EQ(gTransport->SendRequest(0x20, 0x13, &request, 0x20), rcInternalError);
    EXPECT_EQ(gTransport->ExecuteRequest(0x20, 0x20, 0x13, &request), attemptNoMessenger);
    // The line comes from CreateTransport; neither call reached the library.
    EXPECT_EQ(Record(), "open\n");
}
