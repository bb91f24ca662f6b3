// The simulator's RMCP+ server datagram by datagram on a virtual clock: a
// resent request gets the answer it got without a second execution,
// sessions that never finish their login neither hold nor block a slot, and
// a flood of Open Sessions from one sender keeps no other sender out.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "ModelHarness.h"
#include "RawLanConsole.h"
#include "TBmcModel.h"
#include "TModelBackend.h"
#include "TSimConfiguration.h"

namespace {

// Network function 0x08 shifted left by two, with LUN 0. The trace counts by this whole byte,
// while the fault calls below take the bare 0x08.
constexpr uint8_t FirmwareNetFnLun = 0x20;
constexpr uint8_t InitRemoteUpdate = 0x17;
constexpr uint8_t CancelUpdate = 0x15;
// Init Remote Firmware Update for a local image of 2148 KiB.
const TBytes InitLocal = {0x01, 0x01, 0x01, 0x00, 0x00, 0x0C, 0x64};

class LanServer : public ::testing::Test {
protected:
    // Static, so that it can run in the initializer of `users` while the fixture is still being
    // constructed.
    static TLanUsers Users()
    {
        TLanUsers made;
        made.Add("admin", "s3cret-pass");
        return made;
    }

    // The counts come back by value, so a result kept from before a request does not change when
    // the request is made.
    TCommandCounts Counts(uint8_t command) { return model.Trace().Counts(FirmwareNetFnLun, command); }

    // A console with a made-up id and a user the BMC does not know: its
    // RAKP 1 is refused for the name while its session exists, for the
    // session id once that is gone.
    std::unique_ptr<TRawLanConsole> Stranger(uint32_t consoleId)
    {
        return std::make_unique<TRawLanConsole>(InProcess(server), consoleId, "nobody", "guess");
    }

    std::unique_ptr<TRawLanConsole> Admin(uint32_t consoleId)
    {
        return std::make_unique<TRawLanConsole>(InProcess(server), consoleId, "admin", "s3cret-pass");
    }

    // Get Firmware Version answered inside the console's session.
    static bool StillServed(TRawLanConsole& admin)
    {
        rmcp::TIpmiMessage answer;
        // Shared by all consoles and tests, and raised on each call, so that two calls in a row
        // are not taken for a resend and answered from memory. The mask keeps the six bits that an
        // IPMI sequence number has.
        static uint8_t sequence = 0;
        return admin.Request(FirmwareNetFnLun, 0x13, {0x00}, ++sequence & 0x3F, answer) && answer.completionCode == 0;
    }

    // The order matters: members are constructed from top to bottom, and model, backend, server
    // and console are each built from ones above them. Moving one up would hand it a member that
    // does not exist yet.
    TVirtualClock clock;
    TBmcModel model{clock, TBmcSettings{}};
    std::mutex modelGuard;
    TModelBackend backend{model, modelGuard};
    TLanUsers users = Users();
    // Left at its defaults. The tests read the number of slots and the half-open limit from here,
    // so they follow when the defaults change.
    TLanServerSettings settings;
    TLanServer server{clock, users, backend, settings};
    TRawLanConsole console{InProcess(server), 0x11223344, "admin", "s3cret-pass"};
};

TEST_F(LanServer, AResentRequestGetsTheSameAnswerAndIsNotExecutedAgain)
{
    ASSERT_TRUE(console.Login());
    rmcp::TIpmiMessage first, again;
    ASSERT_TRUE(console.Request(FirmwareNetFnLun, InitRemoteUpdate, InitLocal, 5, first));
    ASSERT_EQ(first.completionCode, 0x00);
    clock.Advance(1500); // executed again now, the open update would answer 0x81
    // The same IPMI sequence number, command and data as before, which is what marks this as a
    // resend.
    ASSERT_TRUE(console.Request(FirmwareNetFnLun, InitRemoteUpdate, InitLocal, 5, again));
    EXPECT_EQ(again.completionCode, first.completionCode);
    EXPECT_EQ(again.data, first.data) << "the same task ID";
    EXPECT_EQ(Counts(InitRemoteUpdate).executed, 1u);
    EXPECT_EQ(Counts(InitRemoteUpdate).repeated, 1u);
    const auto lines = model.Trace().Lines();
    // The repeat leaves a trace line of its own, marked as such, although the model's execution
    // count stays at 1.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(lines[1].find(' ')), " 20 17 01010100000C64 -> 00 01 repeated");
}

TEST_F(LanServer, ARequestWhoseFirstTryTheBmcNeverServedIsExecuted)
{
    // A dropped request is lost before it is executed, so there is no stored answer to repeat. The
    // second try must then run for real, and it counts as the first execution.
    model.Faults().AddDrop(0x08, InitRemoteUpdate, 1);
    ASSERT_TRUE(console.Login());
    rmcp::TIpmiMessage answer;
    EXPECT_FALSE(console.Request(FirmwareNetFnLun, InitRemoteUpdate, InitLocal, 5, answer));
    ASSERT_TRUE(console.Request(FirmwareNetFnLun, InitRemoteUpdate, InitLocal, 5, answer));
    EXPECT_EQ(answer.completionCode, 0x00);
    EXPECT_EQ(Counts(InitRemoteUpdate).executed, 1u);
    EXPECT_EQ(Counts(InitRemoteUpdate).repeated, 0u);
}

// The BMC starts flashing on Phase 3 but its answer is lost: the console's
// resend gets that answer; executed again, it would answer 0xD5 (flashing).
TEST_F(LanServer, ALostAnswerReachesTheResendWithoutASecondExecution)
{
    std::string error;
    // Unlike a drop, this fault lets the command run and discards its answer once.
    ASSERT_TRUE(ApplyFaultText("lose:0x08:0x21:1", model.Faults(), error)) << error;
    // Puts the image in place directly, so the test can go from Phase 1 to Phase 3 without
    // transferring any pieces.
    model.SetScratchpadImage(MakeImage("1.2.0"));
    ASSERT_TRUE(console.Login());
    rmcp::TIpmiMessage answer;
    // Each new step takes the next sequence number, 1 to 4. Just the resend of Phase 3 reuses its
    // number, 3.
    ASSERT_TRUE(console.Request(FirmwareNetFnLun, bmc::CmdPhaseOne, {0x00, 0x00, 0x0C, 0x64}, 1, answer));
    // Virtual time for the BMC to finish its preparation, without which Phase 2 would not find the
    // disk.
    clock.Advance(1500);
    ASSERT_TRUE(console.Request(FirmwareNetFnLun, bmc::CmdPhaseTwo, {}, 2, answer));
    ASSERT_EQ(answer.completionCode, 0x00) << "the disk is there";
    EXPECT_FALSE(console.Request(FirmwareNetFnLun, bmc::CmdPhaseThree, {}, 3, answer)) << "the answer is lost";
    ASSERT_TRUE(console.Request(FirmwareNetFnLun, bmc::CmdPhaseThree, {}, 3, answer));
    EXPECT_EQ(answer.completionCode, 0x00);
    EXPECT_EQ(Counts(bmc::CmdPhaseThree).executed, 1u);
    EXPECT_EQ(Counts(bmc::CmdPhaseThree).repeated, 1u);
    const auto lines = model.Trace().Lines();
    ASSERT_GE(lines.size(), 2u);
    // The lost answer is traced with its code, which shows that the command ran. The repeat
    // follows on the next line.
    EXPECT_NE(lines[lines.size() - 2].find(" 20 21 - -> 00 - lost"), std::string::npos) << lines[lines.size() - 2];
    EXPECT_NE(lines.back().find(" 20 21 - -> 00 - repeated"), std::string::npos) << lines.back();
    ASSERT_TRUE(console.Request(FirmwareNetFnLun, bmc::CmdGetUpdateStatus, {0x01}, 4, answer));
    EXPECT_EQ(answer.completionCode, 0x00) << "flashing";
}

// One request to send after the first Init, with the code it must get when it is really executed.
struct TNewRequest {
    const char* label;
    uint8_t command;
    TBytes data;
    uint8_t ipmiSequence;
    uint8_t expectedCode;
};

class LanServerNewRequest : public LanServer, public ::testing::WithParamInterface<TNewRequest> {};

// After Init with IPMI sequence 7, a request that differs in anything but
// the session sequence number is executed.
TEST_P(LanServerNewRequest, IsExecuted)
{
    const TNewRequest& next = GetParam();
    ASSERT_TRUE(console.Login());
    rmcp::TIpmiMessage answer;
    ASSERT_TRUE(console.Request(FirmwareNetFnLun, InitRemoteUpdate, InitLocal, 7, answer));
    ASSERT_EQ(answer.completionCode, 0x00);
    // Init has already been executed once by now, Cancel not at all, so the check below compares
    // with this count rather than a fixed number.
    const TCommandCounts before = Counts(next.command);
    ASSERT_TRUE(console.Request(FirmwareNetFnLun, next.command, next.data, next.ipmiSequence, answer));
    // 0xC0 is the IPMI code for a busy node. The clock has not moved since the first Init, so the
    // BMC is still preparing. A repeated answer would have carried the first one's 0x00.
    EXPECT_EQ(answer.completionCode, next.expectedCode);
    EXPECT_EQ(Counts(next.command).executed, before.executed + 1);
    EXPECT_EQ(Counts(next.command).repeated, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    SameSequenceOrSameRequest, LanServerNewRequest,
    ::testing::Values(TNewRequest{"other data", InitRemoteUpdate, {0x01, 0x01, 0x01, 0x00, 0x00, 0x0C, 0x65}, 7, 0xC0},
                      TNewRequest{"other command", CancelUpdate, {}, 7, 0x00},
                      TNewRequest{"other sequence", InitRemoteUpdate, InitLocal, 8, 0xC0}),
    [](const auto& info) {
        // GoogleTest allows just letters, digits and underscores in parameter names, so the blanks
        // of the label are replaced.
        std::string name = info.param.label;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

TEST_F(LanServer, HalfOpenSessionsInEverySlotMakeRoomForALogin)
{
    std::vector<std::unique_ptr<TRawLanConsole>> strangers;
    for (uint32_t id = 1; id <= settings.sessionSlots; ++id) {
        strangers.push_back(Stranger(id));
        ASSERT_EQ(strangers.back()->OpenSession(), rmcp::StatusOk);
        // Spaces the sessions out, so that the first stranger is clearly the oldest. All the steps
        // together must stay below the half-open limit, or sessions would expire instead of being
        // displaced.
        clock.Advance(100);
    }
    ASSERT_TRUE(console.Login()) << "the oldest half-open session gave up its slot";
    EXPECT_EQ(strangers[0]->Authenticate(), rmcp::StatusInvalidSessionId) << "the oldest one is gone";
    for (size_t i = 1; i < strangers.size(); ++i)
        EXPECT_EQ(strangers[i]->Authenticate(), rmcp::StatusUnauthorizedName) << "stranger " << i << " kept its slot";
}

TEST_F(LanServer, AnEstablishedSessionIsNeverEvicted)
{
    std::vector<std::unique_ptr<TRawLanConsole>> admins;
    // Stops one short of the number of slots, which leaves a single slot for the half-open
    // session.
    for (uint32_t id = 1; id < settings.sessionSlots; ++id) {
        admins.push_back(Admin(id));
        ASSERT_TRUE(admins.back()->Login());
    }
    auto stranger = Stranger(100);
    ASSERT_EQ(stranger->OpenSession(), rmcp::StatusOk) << "the last free slot";
    clock.Advance(100);
    ASSERT_TRUE(console.Login()) << "it takes the half-open session's slot";
    // Now every slot holds a logged-in session: the admins from the loop and `console` in the
    // stranger's former place. A further request to open one has to be turned away.
    EXPECT_EQ(Stranger(101)->OpenSession(), rmcp::StatusNoResources) << "only established sessions are left";
    for (auto& admin : admins) EXPECT_TRUE(StillServed(*admin));
    EXPECT_TRUE(StillServed(console));
    EXPECT_EQ(server.ActiveSessions(), settings.sessionSlots);
}

struct THalfOpenWait {
    int64_t beyondLimitMs; // virtual time after the Open Session, beyond the half-open limit
    uint8_t expectedStatus;
};

// GoogleTest finds this by its argument type and uses it in failure messages, where it would
// otherwise print the struct's raw bytes.
void PrintTo(const THalfOpenWait& wait, std::ostream* out)
{
    *out << wait.beyondLimitMs << " ms beyond the limit";
}

class LanServerHalfOpen : public LanServer, public ::testing::WithParamInterface<THalfOpenWait> {};

TEST_P(LanServerHalfOpen, ExpiresWithinSecondsWhileALoginLives)
{
    ASSERT_LE(settings.halfOpenTimeoutMs, 10000u) << "a few seconds by default";
    // Logged in before the wait starts, so this session sits idle for as long as the half-open one
    // and shows that the short limit does not apply to it.
    ASSERT_TRUE(console.Login());
    auto late = Admin(2);
    ASSERT_EQ(late->OpenSession(), rmcp::StatusOk);
    // One millisecond short of the limit the login can still go on; one past it the session is
    // gone. Virtual time makes so narrow a test exact.
    clock.Advance(static_cast<uint64_t>(settings.halfOpenTimeoutMs + GetParam().beyondLimitMs));
    EXPECT_EQ(late->Authenticate(), GetParam().expectedStatus);
    EXPECT_TRUE(StillServed(console)) << "an established session keeps the longer idle limit";
}

INSTANTIATE_TEST_SUITE_P(Wait, LanServerHalfOpen,
                         ::testing::Values(THalfOpenWait{-1, rmcp::StatusOk},
                                           THalfOpenWait{1, rmcp::StatusInvalidSessionId}));

// Open Sessions from one sender as fast as a local sender makes them
// (about 130 per millisecond), each with a console session id of its own.
void Flood(TLanServer& server, TVirtualClock& clock, uint32_t& nextId, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        TRawLanConsole flooder(FromSender(server, "flooder"), nextId++, "nobody", "guess");
        (void)flooder.OpenSession();
        if (i % 130 == 129) clock.Advance(1);
    }
}

struct TFloodCase {
    size_t establishedFirst; // sessions logged in (other senders) before the flood
    bool floodBeforeOpen;    // the table is already full of the flood's sessions
};

void PrintTo(const TFloodCase& flood, std::ostream* out)
{
    *out << flood.establishedFirst << " established, flood " << (flood.floodBeforeOpen ? "before" : "after")
         << " the Open Session";
}

class LanServerFlood : public LanServer, public ::testing::WithParamInterface<TFloodCase> {};

TEST_P(LanServerFlood, ASecondSenderLogsInThroughIt)
{
    std::vector<std::unique_ptr<TRawLanConsole>> admins;
    for (uint32_t id = 1; id <= GetParam().establishedFirst; ++id) {
        admins.push_back(std::make_unique<TRawLanConsole>(FromSender(server, "admin" + std::to_string(id)), id, "admin",
                                                          "s3cret-pass"));
        ASSERT_TRUE(admins.back()->Login());
    }
    uint32_t floodId = 0x10000;
    if (GetParam().floodBeforeOpen) Flood(server, clock, floodId, 2000);
    TRawLanConsole second(FromSender(server, "second"), 0x55667788, "admin", "s3cret-pass");
    ASSERT_EQ(second.OpenSession(), rmcp::StatusOk);
    Flood(server, clock, floodId, 2000); // before its RAKP 1
    ASSERT_EQ(second.Authenticate(), rmcp::StatusOk) << "its half-open session outlived the flood";
    ASSERT_TRUE(second.RaisePrivilege());
    EXPECT_TRUE(StillServed(second));
    for (auto& admin : admins) EXPECT_TRUE(StillServed(*admin));
}

INSTANTIATE_TEST_SUITE_P(Flood, LanServerFlood,
                         ::testing::Values(TFloodCase{0, false}, TFloodCase{0, true}, TFloodCase{2, false},
                                           TFloodCase{2, true}));

struct TWaitingSession {
    int64_t beyondHalfLimitMs; // its wait for RAKP 1, beyond half the half-open limit
    bool givesWay;
};

void PrintTo(const TWaitingSession& waiting, std::ostream* out)
{
    *out << waiting.beyondHalfLimitMs << " ms beyond half the limit";
}

class LanServerWaiting : public LanServer, public ::testing::WithParamInterface<TWaitingSession> {};

// The last slot not held by an established session: another sender's
// half-open session keeps it while its login may still go on, and gives it
// to a newcomer once it waited long.
TEST_P(LanServerWaiting, GivesWayToAnotherSenderOnlyOnceStale)
{
    std::vector<std::unique_ptr<TRawLanConsole>> admins;
    for (uint32_t id = 1; id < settings.sessionSlots; ++id) {
        admins.push_back(Admin(id));
        ASSERT_TRUE(admins.back()->Login());
    }
    TRawLanConsole waiting(FromSender(server, "waiting"), 0x100, "admin", "s3cret-pass");
    ASSERT_EQ(waiting.OpenSession(), rmcp::StatusOk);
    clock.Advance(static_cast<uint64_t>(settings.halfOpenTimeoutMs / 2 + GetParam().beyondHalfLimitMs));
    TRawLanConsole newcomer(FromSender(server, "newcomer"), 0x200, "admin", "s3cret-pass");
    EXPECT_EQ(newcomer.OpenSession(), GetParam().givesWay ? rmcp::StatusOk : rmcp::StatusNoResources);
    EXPECT_EQ(waiting.Authenticate(), GetParam().givesWay ? rmcp::StatusInvalidSessionId : rmcp::StatusOk);
    if (GetParam().givesWay) {
        EXPECT_EQ(newcomer.Authenticate(), rmcp::StatusOk);
    }
}

INSTANTIATE_TEST_SUITE_P(Wait, LanServerWaiting,
                         ::testing::Values(TWaitingSession{0, false}, TWaitingSession{1, true}));

} // namespace
