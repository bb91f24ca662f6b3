// The LAN library's session against the simulator's RMCP+ server on its own
// loopback address, with the BMC model behind it: every carried suite, the
// refused ones, the login limits, a silent BMC, and the new session after a
// graceful reset ended the old one.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "LanBmcFixture.h"
#include "TUdpRelay.h"
#include "TestAddresses.h"

namespace {

class CarriedSuite : public ::testing::TestWithParam<int> {};

TEST_P(CarriedSuite, OpensAndCarriesShortAndLongestRequests)
{
    TLanBmc bmc(RunLoopbackAddress(16 * 32 + static_cast<uint32_t>(GetParam())));
    TLanParameters parameters;
    FillParameters(parameters, bmc.address, static_cast<uint8_t>(GetParam()));
    TLanSession session;
    std::string reason;
    ASSERT_TRUE(session.Open(parameters, reason)) << reason;
    EXPECT_TRUE(parameters.password.empty()) << "the caller's copy of the password is wiped";
    TLanAnswer answer;
    const uint8_t selector = 0;
    ASSERT_TRUE(session.Request(FirmwareNetFnLun, GetFirmwareVersion, &selector, 1, answer, reason)) << reason;
    EXPECT_EQ(answer.completionCode, 0);
    EXPECT_EQ(answer.data, (TBytes{1, 0, 0, 0}));
    // The longest request the program can send: 255 data bytes, answered.
    const TBytes longest(255, 0xA5);
    ASSERT_TRUE(session.Request(FirmwareNetFnLun, 0x11, longest.data(), longest.size(), answer, reason)) << reason;
    EXPECT_EQ(bmc.server.ActiveSessions(), 1u);
    session.Close();
    EXPECT_EQ(bmc.server.ActiveSessions(), 0u) << "Close ends the session on the BMC";
}

INSTANTIATE_TEST_SUITE_P(Suites, CarriedSuite, ::testing::Values(1, 2, 3, 6, 7, 8, 11, 12, 15, 16, 17));

struct TRefusal {
    int host; // the offset of the BMC's address
    int suite;
    const char* user;
    const char* password;
    const char* reasonPart;
};

void PrintTo(const TRefusal& refusal, std::ostream* out)
{
    *out << "suite " << refusal.suite << ", user " << refusal.user << ": " << refusal.reasonPart;
}

class RefusedAtOpen : public ::testing::TestWithParam<TRefusal> {};

TEST_P(RefusedAtOpen, WithAClearReason)
{
    const TRefusal& refusal = GetParam();
    TLanBmc bmc(RunLoopbackAddress(17 * 32 + static_cast<uint32_t>(refusal.host)));
    TLanParameters parameters;
    FillParameters(parameters, bmc.address, static_cast<uint8_t>(refusal.suite), refusal.user, refusal.password);
    TLanSession session;
    std::string reason;
    EXPECT_FALSE(session.Open(parameters, reason));
    EXPECT_NE(reason.find(refusal.reasonPart), std::string::npos) << reason;
    EXPECT_EQ(bmc.server.ActiveSessions(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedAtOpen,
    ::testing::Values(TRefusal{1, 0, User, Password, "without a password check"},
                      TRefusal{2, 4, User, Password, "xRC4"}, TRefusal{3, 5, User, Password, "xRC4"},
                      TRefusal{4, 9, User, Password, "xRC4"}, TRefusal{5, 10, User, Password, "xRC4"},
                      TRefusal{6, 13, User, Password, "xRC4"}, TRefusal{7, 14, User, Password, "xRC4"},
                      TRefusal{8, 18, User, Password, "xRC4"}, TRefusal{9, 19, User, Password, "xRC4"},
                      TRefusal{10, 3, User, "wrong-password", "password does not match"},
                      TRefusal{11, 3, "nobody", Password, "does not know the user name"},
                      TRefusal{12, 3, "seventeen-bytes-x", Password, "16 bytes"},
                      TRefusal{13, 3, User, "twenty-one-bytes-long", "20 bytes"}));

TEST(SilentBmc, FailsTheOpenInsteadOfHangingAndSaysNothingListens)
{
    // Nothing listens on this address: the port is unreachable, as while a
    // BMC restarts, and the reason says so rather than "did not answer".
    TLanParameters parameters;
    FillParameters(parameters, RunLoopbackAddress(43), 3);
    parameters.attemptTimeoutMs = 50;
    parameters.attempts = 2;
    TLanSession session;
    std::string reason;
    EXPECT_FALSE(session.Open(parameters, reason));
    EXPECT_NE(reason.find("port unreachable"), std::string::npos) << reason;
}

TEST(GracefulReset, TheNextRequestOpensANewSessionByItself)
{
    TLanBmc bmc(RunLoopbackAddress(44));
    TLanParameters parameters;
    FillParameters(parameters, bmc.address, 17);
    TLanSession session;
    std::string reason;
    ASSERT_TRUE(session.Open(parameters, reason)) << reason;
    TLanAnswer answer;
    const uint8_t reset[] = {0xD9, 0x7E, 0x00, 0x06, 0x43, 0x00};
    ASSERT_TRUE(session.Request(0xB8, 0xCC, reset, sizeof reset, answer, reason)) << reason;
    EXPECT_EQ(answer.completionCode, 0);
    EXPECT_EQ(bmc.server.ActiveSessions(), 0u) << "the reset ends every session";
    const uint8_t selector = 0;
    ASSERT_TRUE(session.Request(FirmwareNetFnLun, GetFirmwareVersion, &selector, 1, answer, reason)) << reason;
    EXPECT_EQ(answer.completionCode, 0);
    EXPECT_EQ(session.SessionsOpened(), 2u);
    EXPECT_EQ(bmc.server.ActiveSessions(), 1u);
}

TEST(SessionSlots, AFullBmcRefusesAndAClosedSessionFreesItsSlot)
{
    TLanBmc bmc(RunLoopbackAddress(45), 1);
    std::string reason;
    TLanParameters first, second, third;
    FillParameters(first, bmc.address, 3);
    FillParameters(second, bmc.address, 3);
    FillParameters(third, bmc.address, 3);
    TLanSession holder, refused, later;
    ASSERT_TRUE(holder.Open(first, reason)) << reason;
    EXPECT_FALSE(refused.Open(second, reason));
    EXPECT_NE(reason.find("status 1"), std::string::npos) << reason;
    holder.Close();
    EXPECT_TRUE(later.Open(third, reason)) << reason;
}

} // namespace

namespace {

// Between the two sides, a relay that repeats every request datagram: the
// server must take each only once (the repeat is a replay), so every
// request still gets exactly one answer.
TEST(ReplayAndForgery, ARepeatedRequestDatagramIsNotServedTwice)
{
    TLanBmc bmc(RunLoopbackAddress(46));
    TUdpRelay relay(RunLoopbackAddress(47), bmc.address, TRelayMode::replayRequests);
    ASSERT_TRUE(relay.Started());
    TLanParameters parameters;
    FillParameters(parameters, RunLoopbackAddress(47), 3);
    TLanSession session;
    std::string reason;
    ASSERT_TRUE(session.Open(parameters, reason)) << reason;
    const size_t answersBefore = bmc.model.Trace().Lines().size();
    TLanAnswer answer;
    const uint8_t selector = 0;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(session.Request(FirmwareNetFnLun, GetFirmwareVersion, &selector, 1, answer, reason)) << reason;
    EXPECT_EQ(bmc.model.Trace().Lines().size() - answersBefore, 5u) << "each request reached the BMC once";
}

// A relay that changes a byte of every answer inside the session: the
// library drops them all (integrity check), so the requests fail instead of
// returning forged data.
TEST(ReplayAndForgery, AChangedAnswerIsNeverAccepted)
{
    TLanBmc bmc(RunLoopbackAddress(48));
    TUdpRelay relay(RunLoopbackAddress(49), bmc.address, TRelayMode::corruptAnswers);
    ASSERT_TRUE(relay.Started());
    TLanParameters parameters;
    FillParameters(parameters, RunLoopbackAddress(49), 17);
    parameters.attemptTimeoutMs = 100;
    parameters.attempts = 2;
    TLanSession session;
    std::string reason;
    // The handshake passes the relay unchanged, but even the privilege
    // request inside the new session gets only forged answers.
    EXPECT_FALSE(session.Open(parameters, reason));
    EXPECT_GT(relay.AnswersForwarded(), 0u);
}

} // namespace
