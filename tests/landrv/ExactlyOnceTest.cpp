// A request reaches the BMC once even when its answer is lost: it is sent
// again identically in the same session (same IPMI sequence), and a new
// session carries it only when the BMC cannot have taken it or it only
// reads. Handshake answers that do not name the message just sent are
// dropped; a request keeps to one deadline; every failure says what
// happened. Through the test relay on loopback, and in virtual time through
// a socket-less link to the simulator's server.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <utility>

#include "AnswerCopy.h"
#include "LanBmcFixture.h"
#include "TUdpRelay.h"
#include "TVirtualLanLink.h"
#include "TestAddresses.h"

namespace {

constexpr uint8_t SetUpdateTimeout = 0x23;
const uint8_t TimeoutValue[] = {0x01, 0x00, 0x3C};
constexpr int OpenSessionResponse = 0x11;
constexpr int Rakp2 = 0x13;
constexpr int Rakp4 = 0x15;
constexpr uint8_t SuiteWithoutConfidentiality = 2; // the relay can read the commands

// The trace lines of a command that the BMC executed: not those it only
// answered again as a repeat, nor those it left unanswered.
size_t ExecutedTimes(TBmcModel& model, uint8_t netFnLun, uint8_t command)
{
    char head[16];
    std::snprintf(head, sizeof head, " %02X %02X ", netFnLun, command);
    const auto lines = model.Trace().Lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(head) != std::string::npos && line.find(" repeated") == std::string::npos &&
               line.find("-> --") == std::string::npos;
    }));
}

TEST(LostAnswer, ANonReadRequestIsSentAgainIdenticallyInTheSameSessionAndRunsOnce)
{
    TLanBmc bmc(RunLoopbackAddress(200));
    TUdpRelay relay(RunLoopbackAddress(201), bmc.address, TRelayMode::pass,
                    {TAnswerRule{-1, SetUpdateTimeout, TAnswerAction::drop}});
    ASSERT_TRUE(relay.Started());
    TLanParameters parameters;
    FillParameters(parameters, RunLoopbackAddress(201), SuiteWithoutConfidentiality);
    TLanSession session;
    std::string reason;
    ASSERT_TRUE(session.Open(parameters, reason)) << reason;
    TLanAnswer answer;
    ASSERT_TRUE(session.Request(FirmwareNetFnLun, SetUpdateTimeout, TimeoutValue, sizeof TimeoutValue, answer, reason))
        << reason;
    EXPECT_EQ(relay.AnswersTaken(), 1u) << "the first answer was lost";
    EXPECT_EQ(session.SessionsOpened(), 1u) << "no new session for a lost answer";
    std::vector<TSeenRequest> sent;
    for (const TSeenRequest& seen : relay.SeenRequests())
        if (seen.command == SetUpdateTimeout) sent.push_back(seen);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].sessionId, sent[1].sessionId);
    EXPECT_EQ(sent[0].sequence, sent[1].sequence) << "the repeat carries the same IPMI sequence number";
    EXPECT_EQ(ExecutedTimes(bmc.model, FirmwareNetFnLun, SetUpdateTimeout), 1u) << "the BMC executed it once";
}

struct THandshakeFault {
    const char* name;
    uint32_t offset; // of the BMC's address; the relay's is the next
    TAnswerRule rule;
};

void PrintTo(const THandshakeFault& fault, std::ostream* out)
{
    *out << fault.name;
}

// The waits are 200 ms: a delay of 300 ms lands in the wait of the next send.
const THandshakeFault HandshakeFaults[] = {
    {"late Open Session Response", 210, {OpenSessionResponse, -1, TAnswerAction::delay, 300, 0, 2}},
    {"stale Open Session Response first", 212, {OpenSessionResponse, -1, TAnswerAction::staleCopyFirst}},
    {"late RAKP 2", 214, {Rakp2, -1, TAnswerAction::delay, 300, 0, 2}},
    {"stale RAKP 2 first", 216, {Rakp2, -1, TAnswerAction::staleCopyFirst}},
    {"late RAKP 4", 218, {Rakp4, -1, TAnswerAction::delay, 300, 0, 2}},
};

class HandshakeFault : public ::testing::TestWithParam<THandshakeFault> {};

// Late answers (past their wait, during the next send of the same message)
// and stale ones (naming another console session) are dropped, and the
// login goes on.
TEST_P(HandshakeFault, IsDroppedAndTheSessionOpens)
{
    const uint32_t offset = GetParam().offset;
    TLanBmc bmc(RunLoopbackAddress(offset));
    TUdpRelay relay(RunLoopbackAddress(offset + 1), bmc.address, TRelayMode::pass, {GetParam().rule});
    ASSERT_TRUE(relay.Started());
    TLanParameters parameters;
    FillParameters(parameters, RunLoopbackAddress(offset + 1), 17);
    TLanSession session;
    std::string reason;
    ASSERT_TRUE(session.Open(parameters, reason)) << reason;
    EXPECT_GE(relay.AnswersTaken(), 1u);
    TLanAnswer answer;
    const uint8_t selector = 0;
    ASSERT_TRUE(session.Request(FirmwareNetFnLun, GetFirmwareVersion, &selector, 1, answer, reason)) << reason;
    EXPECT_EQ(answer.completionCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, HandshakeFault, ::testing::ValuesIn(HandshakeFaults));

struct TBrokenAnswer {
    const char* name;
    uint32_t offset;
    TAnswerRule rule;
    const char* reasonPart;
};

void PrintTo(const TBrokenAnswer& broken, std::ostream* out)
{
    *out << broken.name;
}

const TBrokenAnswer BrokenAnswers[] = {
    {"RAKP 2 without its fixed part",
     230,
     {Rakp2, -1, TAnswerAction::truncate, 0, 30},
     "RAKP 2 is cut short (30 bytes)"},
    {"RAKP 2 with half a code", 232, {Rakp2, -1, TAnswerAction::truncate, 0, 50}, "key exchange code of 10 bytes"},
};

class BrokenRakp2 : public ::testing::TestWithParam<TBrokenAnswer> {};

// A cut RAKP 2 is a broken answer, not a wrong password.
TEST_P(BrokenRakp2, IsReportedAsSuch)
{
    const uint32_t offset = GetParam().offset;
    TLanBmc bmc(RunLoopbackAddress(offset));
    TUdpRelay relay(RunLoopbackAddress(offset + 1), bmc.address, TRelayMode::pass, {GetParam().rule});
    ASSERT_TRUE(relay.Started());
    TLanParameters parameters;
    FillParameters(parameters, RunLoopbackAddress(offset + 1), 3); // HMAC-SHA1: a 20-byte code
    TLanSession session;
    std::string reason;
    EXPECT_FALSE(session.Open(parameters, reason));
    EXPECT_NE(reason.find(GetParam().reasonPart), std::string::npos) << reason;
    EXPECT_EQ(reason.find("password"), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(Answers, BrokenRakp2, ::testing::ValuesIn(BrokenAnswers));

TEST(OversizeAnswer, IsRefusedWithBothSizes)
{
    TLanAnswer answer;
    answer.completionCode = 0;
    answer.data.assign(300, 0x11);
    uint8_t code = 0xFF;
    uint8_t buffer[256] = {};
    uint16_t length = sizeof buffer;
    std::string reason;
    EXPECT_FALSE(CopyAnswer(answer, FirmwareNetFnLun, GetFirmwareVersion, &code, buffer, &length, reason));
    EXPECT_NE(reason.find("holds 300 data bytes, more than the 256"), std::string::npos) << reason;
    EXPECT_EQ(length, 256u) << "nothing copied";
    answer.data.assign(256, 0x22);
    EXPECT_TRUE(CopyAnswer(answer, FirmwareNetFnLun, GetFirmwareVersion, &code, buffer, &length, reason));
    EXPECT_EQ(length, 256u);
    EXPECT_EQ(code, 0);
}

// The simulator's server without a socket, on a virtual clock.
class TVirtualBmc {
public:
    TVirtualBmc()
        : model(clock, TLanBmc::Settings()), backend(model, modelGuard),
          server(clock, TLanBmc::Users(), backend, TLanBmc::ServerSettings(4)), link(server, clock)
    {
    }

    // A session logged in through the link; waits of waitMs, four sends.
    bool Open(TLanSession& session, uint8_t suite, uint32_t waitMs = 1000)
    {
        TLanParameters parameters;
        FillParameters(parameters, "127.0.0.1", suite);
        parameters.attemptTimeoutMs = waitMs;
        std::string reason;
        const bool opened = session.Open(parameters, reason);
        EXPECT_TRUE(opened) << reason;
        return opened;
    }

    TVirtualClock clock;
    TBmcModel model;
    std::mutex modelGuard;
    TModelBackend backend;
    TLanServer server;
    TVirtualLanLink link;
};

bool IsHandshake(const TBytes& datagram)
{
    // Everything outside a session: the capabilities answer (IPMI 1.5) and
    // the RMCP+ answers with session ID 0.
    return datagram.size() > 10 &&
           (datagram[4] != 0x06 || (datagram[6] | datagram[7] | datagram[8] | datagram[9]) == 0);
}

struct TStopListening {
    const char* name;
    uint8_t command;
    const uint8_t* data;
    size_t length;
    bool firstAnswerLost; // the BMC may have taken the first send
    bool carried;
    size_t executed; // how often the BMC ran it
};

void PrintTo(const TStopListening& stop, std::ostream* out)
{
    *out << stop.name;
}

const uint8_t VersionSelector[] = {0};

class BmcStopsListening : public ::testing::TestWithParam<TStopListening> {};

// Port unreachable: the BMC is not listening, so its sessions are gone. A
// request it cannot have taken, or a read, goes into a new session; a
// command it may have executed is not sent again, and the reason says why.
TEST_P(BmcStopsListening, ANewSessionCarriesOnlyWhatCannotRunTwice)
{
    const TStopListening& stop = GetParam();
    TVirtualBmc bmc;
    TLanSession session(bmc.link.Opener());
    ASSERT_TRUE(bmc.Open(session, 17));
    uint32_t sends = 0;
    bmc.link.refusal = [&](const TBytes&) { return ++sends == (stop.firstAnswerLost ? 2u : 1u); };
    bool lostOne = !stop.firstAnswerLost;
    bmc.link.answerDelay = [&](const TBytes&) -> int64_t { return std::exchange(lostOne, true) ? 0 : -1; };
    TLanAnswer answer;
    std::string reason;
    const bool answered = session.Request(FirmwareNetFnLun, stop.command, stop.data, stop.length, answer, reason);
    EXPECT_EQ(answered, stop.carried) << reason;
    EXPECT_EQ(session.SessionsOpened(), stop.carried ? 2u : 1u);
    EXPECT_EQ(ExecutedTimes(bmc.model, FirmwareNetFnLun, stop.command), stop.executed);
    if (!stop.carried) {
        EXPECT_NE(reason.find("port unreachable"), std::string::npos) << reason;
        EXPECT_NE(reason.find("may have been executed"), std::string::npos) << reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, BmcStopsListening,
                         ::testing::Values(TStopListening{"a read after a lost answer", GetFirmwareVersion,
                                                          VersionSelector, 1, true, true, 2},
                                           TStopListening{"a command refused at its first send", SetUpdateTimeout,
                                                          TimeoutValue, 3, false, true, 1},
                                           TStopListening{"a command after a lost answer", SetUpdateTimeout,
                                                          TimeoutValue, 3, true, false, 1}));

// A BMC that answers every handshake message just before its wait ends and
// never a request: the login and the request with its new session each
// keep to twice the sends of one request at their full wait.
TEST(RequestDeadline, BoundsTheTriesAndTheNewSession)
{
    constexpr uint32_t WaitMs = 1000;
    constexpr uint64_t Deadline = 2 * 4 * WaitMs;
    TVirtualBmc bmc;
    bool sessionAnswers = true;
    bmc.link.answerDelay = [&](const TBytes& answer) -> int64_t {
        if (IsHandshake(answer)) return WaitMs - 1;
        return sessionAnswers ? 0 : -1;
    };
    TLanSession session(bmc.link.Opener());
    const uint64_t openStart = bmc.clock.NowMilliseconds();
    ASSERT_TRUE(bmc.Open(session, 17, WaitMs));
    EXPECT_LE(bmc.clock.NowMilliseconds() - openStart, Deadline);

    sessionAnswers = false;
    bool refusedOnce = false;
    bmc.link.refusal = [&](const TBytes&) { return !std::exchange(refusedOnce, true); };
    const uint64_t start = bmc.clock.NowMilliseconds();
    TLanAnswer answer;
    std::string reason;
    EXPECT_FALSE(session.Request(FirmwareNetFnLun, GetFirmwareVersion, VersionSelector, 1, answer, reason));
    const uint64_t spent = bmc.clock.NowMilliseconds() - start;
    EXPECT_LE(spent, Deadline) << reason;
    EXPECT_GE(spent, Deadline - WaitMs) << "the new session was tried until the deadline: " << reason;
    EXPECT_FALSE(reason.empty());
}

// After the graceful reset the session is gone on the BMC: the next request
// opens a new one at once, without a send into the old one first.
TEST(GracefulReset, TheNextRequestOpensANewSessionAtOnce)
{
    TVirtualBmc bmc;
    TLanSession session(bmc.link.Opener());
    ASSERT_TRUE(bmc.Open(session, 17));
    TLanAnswer answer;
    std::string reason;
    const uint8_t reset[] = {0xD9, 0x7E, 0x00, 0x06, 0x43, 0x00};
    ASSERT_TRUE(session.Request(0xB8, 0xCC, reset, sizeof reset, answer, reason)) << reason;
    ASSERT_EQ(answer.completionCode, 0);
    bmc.clock.Advance(TLanBmc::ServerSettings(4).resetSilenceMs + 1000); // the BMC is back
    const uint64_t start = bmc.clock.NowMilliseconds();
    ASSERT_TRUE(session.Request(FirmwareNetFnLun, GetFirmwareVersion, VersionSelector, 1, answer, reason)) << reason;
    EXPECT_EQ(bmc.clock.NowMilliseconds(), start) << "no wait for an answer in the old session";
    EXPECT_EQ(session.SessionsOpened(), 2u);
}

// Whether a failed request can have reached the BMC, as LanDrvRequestFate
// hands it on: sent and unanswered, or refused after a send that may have
// arrived, yes; refused at its first send with no new session to carry it,
// or never sent, no.
struct TFailedRequest {
    const char* name;
    bool answersLost;    // every answer in the session is lost
    int refusedFromSend; // the BMC's port refuses from this send on (0: never)
    bool mayHaveReached;
};

void PrintTo(const TFailedRequest& failed, std::ostream* out)
{
    *out << failed.name;
}

class FailedRequest : public ::testing::TestWithParam<TFailedRequest> {};

TEST_P(FailedRequest, SaysWhetherItCanHaveReachedTheBmc)
{
    const TFailedRequest& row = GetParam();
    TVirtualBmc bmc;
    TLanSession session(bmc.link.Opener());
    ASSERT_TRUE(bmc.Open(session, 17));
    int sends = 0;
    bmc.link.refusal = [&](const TBytes&) { return row.refusedFromSend != 0 && ++sends >= row.refusedFromSend; };
    bmc.link.answerDelay = [&](const TBytes&) -> int64_t { return row.answersLost ? -1 : 0; };
    TLanAnswer answer;
    std::string reason;
    EXPECT_FALSE(
        session.Request(FirmwareNetFnLun, SetUpdateTimeout, TimeoutValue, sizeof TimeoutValue, answer, reason));
    EXPECT_EQ(session.LastRequestMayHaveReached(), row.mayHaveReached) << reason;
    EXPECT_LE(ExecutedTimes(bmc.model, FirmwareNetFnLun, SetUpdateTimeout), 1u);
}

INSTANTIATE_TEST_SUITE_P(Requests, FailedRequest,
                         ::testing::Values(TFailedRequest{"every answer lost", true, 0, true},
                                           TFailedRequest{"port closed after the request", true, 2, true},
                                           TFailedRequest{"port closed before the request", false, 1, false}));

TEST(FailedRequest, NotSentWithoutASession)
{
    TLanSession session;
    TLanAnswer answer;
    std::string reason;
    EXPECT_FALSE(
        session.Request(FirmwareNetFnLun, SetUpdateTimeout, TimeoutValue, sizeof TimeoutValue, answer, reason));
    EXPECT_FALSE(session.LastRequestMayHaveReached()) << reason;
}

} // namespace
