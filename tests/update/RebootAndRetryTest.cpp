// Waiting for the BMC after a reset, the check of the new version, and the
// end of a failed attempt (cancel, reset, retry or give up), against
// scripted BMC answers in virtual time.
#include <gtest/gtest.h>

#include <cstdio>

#include "UpdateHarness.h"
#include "output/TMessenger.h"
#include "update/TTargetDevices.h"
#include "update/TAttemptState.h"

namespace {

// Cancel and GetVersion go out under Fw, Reset under Oem. The scripted BMC is keyed by both
// numbers, while VersionTries and BackAt compare the command alone.
const uint8_t Fw = 0x20, Oem = 0xB8;
const uint8_t GetVersion = 0x13, Cancel = 0x15, Reset = 0xCC;

// Times (ms after the start) at which Get Firmware Version went out.
std::vector<uint64_t> VersionTries(const TBmcTestTransport& transport, uint64_t startMs)
{
    // startMs must not lie after the first matching request, or the unsigned subtraction wraps.
    // Command-level repeats would be listed as tries of their own, which is why the callers set
    // IPMICommandRetry to 0.
    std::vector<uint64_t> times;
    for (const TWireRequest& request : transport.Sent())
        if (request.command == GetVersion) times.push_back(request.atMs - startMs);
    return times;
}

// A BMC that answers Get Firmware Version from a given time on.
TBmcBehaviour BackAt(uint64_t startMs, uint64_t backAfterMs, std::vector<uint8_t> version = {2, 0, 0, 0})
{
    // Captures by copy, so the behaviour can outlive the arguments. Every command other than
    // GetVersion is accepted with 0x00 at any time, a reset included.
    return [=](const TWireRequest& request) {
        if (request.command != GetVersion) return Answer(0x00);
        if (request.atMs - startMs < backAfterMs) return NoAnswer();
        // The first data byte selects what is read: 0 gives the version as major, minor and the
        // two revision bytes, anything else gives eight bytes of 1.
        return Answer(0x00, request.data[0] == 0 ? version : std::vector<uint8_t>(8, 1));
    };
}

// The largest 64-bit value, so no elapsed time reaches it and BackAt stays silent. As a firstTryMs
// it is only a marker: such a row expects 0 tries and the comparison is skipped.
const uint64_t Never = ~0ull;

// The after-update table's version row for the BMC's and the image's version.
std::string VersionRow(const char* device, const char* image)
{
    // The columns are left-aligned and padded to 28, 16 and 14 characters, so a row with short
    // versions such as 2.1 takes 62 characters with its indent and line break.
    char row[128];
    snprintf(row, sizeof row, "   %-28s%-16s%-14s\n", "Firmware Version", device, image);
    return row;
}

} // namespace

TEST(WaitForBmc, TriesLateAndSparinglyUntilTheLimit)
{
    struct TWaitCase {
        const char* name;
        // In seconds; the checks multiply it by 1000 to compare it with the virtual clock.
        uint16_t rebootWaitingTime;
        uint64_t backAfterMs;
        TResult expected;
        uint64_t firstTryMs; // Never: no try at all
        size_t tries;
    };
    // With a limit of 90 seconds the tries start at 50 and lie at least 7 apart, so a seventh
    // could not come before 92. With 10 the only try is at 9, as the next would be at 16 or later.
    // A BMC back after 60 seconds misses the first two tries and answers the third.
    const TWaitCase cases[] = {
        {"default limit, never back", 90, Never, rcGetVersionFailed + rcTimeoutFlag, 50000, 6},
        {"short limit: first try one second early", 10, Never, rcGetVersionFailed + rcTimeoutFlag, 9000, 1},
        {"no limit: no try", 0, Never, rcGetVersionFailed + rcTimeoutFlag, Never, 0},
        {"back after a minute", 90, 60000, 0, 50000, 3},
    };
    for (const TWaitCase& row : cases) {
        TUpdateHarness harness;
        // The checks below read the progress lines of this wait. The next but one test shows that
        // its failure line stays out of the output in normal mode.
        gMessenger->SetMode(modeDebug);
        harness.Timings().FwRebootWaitingTime = row.rebootWaitingTime;
        harness.Timings().IPMICommandRetry = 0; // one request per try
        // Taken before connecting, as the common zero point of BackAt and VersionTries.
        const uint64_t startMs = harness.Clock().NowMilliseconds();
        TBmcTestTransport& transport = harness.Connect(BackAt(startMs, row.backAfterMs));
        EXPECT_EQ(harness.Ending().WaitForBmc(1), row.expected) << row.name;
        const std::vector<uint64_t> tries = VersionTries(transport, startMs);
        // Has to be an ASSERT, since front() below must not be called on an empty list.
        ASSERT_EQ(tries.size(), row.tries) << row.name;
        if (row.tries) {
            EXPECT_GE(tries.front(), row.firstTryMs) << row.name;
            EXPECT_LT(tries.front(), row.firstTryMs + 1000) << row.name;
        }
        for (size_t index = 1; index < tries.size(); ++index)
            EXPECT_GE(tries[index] - tries[index - 1], 7000u) << row.name << " try " << index;
        for (uint64_t at : tries) EXPECT_LE(at, row.rebootWaitingTime * 1000u) << row.name;
        const std::string output = harness.Output();
        if (row.expected == 0) {
            EXPECT_NE(output.find("   Checking new firmware version OK\n"), std::string::npos) << row.name;
            EXPECT_NE(output.find("\n   Wait 8 more seconds to make sure BMC functions properly after reset.\n"),
                      std::string::npos);
            EXPECT_NE(output.find("\r   Wait ... OK \n\n"), std::string::npos);
        } else {
            EXPECT_NE(output.find("   Checking new firmware version timeout\n"), std::string::npos) << row.name;
            // Without an answer the wait lasts until the limit has passed, even after the last try
            // that still fits.
            EXPECT_GT(harness.ElapsedMs(), row.rebootWaitingTime * 1000u) << row.name;
            EXPECT_EQ(output.find("more seconds to make sure"), std::string::npos) << row.name;
        }
    }
}

TEST(WaitForBmc, ComingUpWaitUsesItsOwnLabel)
{
    TUpdateHarness harness;
    gMessenger->SetMode(modeDebug);
    // The BMC answers from the start, yet the first try comes one second before the limit, at 19
    // seconds. That is the elapsed time expected below.
    harness.Timings().FwRebootWaitingTime = 20;
    harness.Connect(BackAt(harness.Clock().NowMilliseconds(), 0));
    EXPECT_EQ(harness.Ending().WaitForBmc(0), 0u);
    EXPECT_NE(harness.Output().find("   Waiting for BMC to come up OK\n"), std::string::npos);
    EXPECT_NE(harness.Output().find("   Elapsed time = 19 seconds\n"), std::string::npos);
}

TEST(WaitForBmc, UnreadableClockEndsWith30)
{
    // The failure line of the wait before a retry shows in normal mode; the
    // one of the version check after flashing only with detail messages.
    struct TClockCase {
        const char* name;
        uint8_t checkVersion;
        int mode;
        // How long the clock can be read; with 0 the wait does not even get its start time.
        uint64_t readableForMs;
        bool failedLineShown;
    };
    // The first try is due at 50 seconds. A clock lost at 20.5 seconds therefore ends the wait
    // before any request, and one lost at 52.5 seconds ends it after exactly one, before the
    // second is due.
    const TClockCase cases[] = {
        {"coming up, no start time", 0, modeNormal, 0, true},
        {"coming up, clock lost while waiting", 0, modeNormal, 20500, true},
        {"new version, no start time", 1, modeNormal, 0, false},
        {"new version, clock lost while waiting", 1, modeDebug, 20500, true},
        {"new version, clock lost after a failed try", 1, modeDebug, 52500, true},
    };
    for (const TClockCase& row : cases) {
        TUpdateHarness harness;
        gMessenger->SetMode(row.mode);
        harness.Timings().IPMICommandRetry = 0;
        const uint64_t startMs = harness.Clock().NowMilliseconds();
        TBmcTestTransport& transport = harness.Connect(BackAt(startMs, Never));
        // Declared after the harness whose clock it uses, so it is destroyed first. It has to stay
        // in scope until the wait is over.
        TBrokenClock broken(harness.Clock(), row.readableForMs);
        EXPECT_EQ(harness.Ending().WaitForBmc(row.checkVersion), 30u) << row.name;
        const std::string label = row.checkVersion ? "Checking new firmware version" : "Waiting for BMC to come up";
        const std::string output = harness.Output();
        EXPECT_EQ(output.find("   " + label + " failed\n") != std::string::npos, row.failedLineShown)
            << row.name << "\n"
            << output;
        EXPECT_EQ(output.find("timeout"), std::string::npos) << row.name;
        EXPECT_EQ(output.find("more seconds to make sure"), std::string::npos) << row.name;
        EXPECT_EQ(output.find("   Start to wait BMC reset at "), std::string::npos) << row.name;
        if (row.mode == modeDebug) {
            EXPECT_NE(output.find("   Getting system time error \n"), std::string::npos) << row.name;
        }
        // The clock is lost long before the limit: no wait until it passes.
        EXPECT_LE(harness.ElapsedMs(), row.readableForMs + 1000) << row.name;
        EXPECT_EQ(VersionTries(transport, startMs).size(), row.readableForMs > 50000 ? 1u : 0u) << row.name;
    }
}

TEST(FailedAttempt, CancelsResetsRetriesOrGivesUp)
{
    // The first five values are the state and the BMC's answers going in, the rest is what must
    // come out. The commands must match the complete list, so an extra one fails the row too.
    struct TEndCase {
        const char* name;
        uint8_t retryAllowed;
        uint16_t retryCount;
        uint8_t cancelNeeded;
        uint8_t cancelCode; // answer to Cancel Firmware Update
        uint8_t resetCode;  // answer to the graceful reset
        std::vector<std::string> commands;
        std::vector<const char*> lines; // in this order
        uint16_t retryCountAfter;
        uint8_t retryAllowedAfter;
    };
    const char* const Report = "   Firmware Update Phase 2 Failed\n";
    const char* const Failed = "   Firmware update failed \n";
    const char* const Canceled = "\n   Firmware update canceled. \n";
    const char* const NotCanceled = "\n   Fail to cancel firmware update. \n";
    const char* const Prepare = "\n   Prepare to retry firmware update (retry 1) \n";
    const char* const Retry = "   Firmware Update retry 1 \n";
    const char* const Limit = "\n   Retry limit of firmware update is reached \n";
    // An accepted cancel makes a reset unnecessary; a refused or unneeded one leads to a reset if
    // retries were allowed. Only before a retry is the BMC then waited for with GetVersion. The
    // count goes up once the retry is really due: after a failed reset it stays 0, although the
    // message already names retry 1. With retries not allowed from the start, nothing beyond the
    // cancel is sent.
    const TEndCase cases[] = {
        {"retry after a cancel", 1, 0, 1, 0x00, 0x00, {"Cancel"}, {Report, Failed, Canceled, Prepare, Retry}, 1, 1},
        {"retry after a refused cancel: reset and wait",
         1,
         0,
         1,
         0xFF,
         0x00,
         {"Cancel", "Reset", "GetVersion"},
         {Report, Failed, NotCanceled, Prepare, Retry},
         1,
         1},
        {"retry without cancel: reset and wait",
         1,
         0,
         0,
         0x00,
         0x00,
         {"Reset", "GetVersion"},
         {Report, Failed, Prepare, Retry},
         1,
         1},
        {"failed reset ends the retries",
         1,
         0,
         1,
         0xFF,
         0xFF,
         {"Cancel", "Reset"},
         {Report, Failed, NotCanceled, Prepare},
         0,
         0},
        {"limit reached, cancel", 1, 4, 1, 0x00, 0x00, {"Cancel"}, {Canceled, Limit}, 4, 0},
        {"limit reached, refused cancel: reset", 1, 4, 1, 0xFF, 0x00, {"Cancel", "Reset"}, {NotCanceled, Limit}, 4, 0},
        {"limit reached, nothing to cancel: reset", 1, 4, 0, 0x00, 0x00, {"Reset"}, {Limit}, 4, 0},
        {"no retry, cancel", 0, 0, 1, 0x00, 0x00, {"Cancel"}, {Failed, Canceled}, 0, 0},
        {"no retry, nothing to cancel", 0, 0, 0, 0x00, 0x00, {}, {}, 0, 0},
    };
    for (const TEndCase& row : cases) {
        TUpdateHarness harness;
        harness.Retry() = TRetryState{row.retryAllowed, row.retryCount};
        TScriptedBmc bmc;
        bmc.On(Fw, Cancel, {Answer(row.cancelCode)});
        bmc.On(Oem, Reset, {Answer(row.resetCode)});
        // Any answer ends the wait before a retry; the old version 1.0 is good enough, because
        // nothing was flashed that could be checked.
        bmc.On(Fw, GetVersion, {Answer(0x00, {1, 0, 0, 0})});
        TBmcTestTransport& transport = harness.Connect(bmc.Behaviour());
        // The code passed in must come back unchanged, whether a retry follows or not.
        EXPECT_EQ(harness.Ending().EndFailedAttempt(rcPhaseTwoFailed + rcRetryLimitFlag, row.cancelNeeded),
                  rcPhaseTwoFailed + rcRetryLimitFlag)
            << row.name;
        EXPECT_EQ(transport.CommandRuns(), row.commands) << row.name;
        // The report goes to the error stream and the other lines to the output, so joining them
        // in this order lets one search cover both. The separator keeps a match from spanning the
        // two.
        const std::string all = harness.Error() + "|" + harness.Output();
        size_t at = 0;
        for (const char* line : row.lines) {
            const size_t found = all.find(line, at);
            EXPECT_NE(found, std::string::npos) << row.name << ": " << line;
            // Moves on by one character only, so the same text is not found twice at one place.
            if (found != std::string::npos) at = found + 1;
        }
        if (row.lines.empty()) {
            EXPECT_EQ(harness.Output(), "") << row.name;
        }
        // The emptiness check has to come first, as the last row has no lines[0]. The strings are
        // compared by content, not by pointer.
        const bool reported = !row.lines.empty() && std::string(row.lines[0]) == Report;
        EXPECT_EQ(harness.Error(), reported ? std::string(Report) + "   Retry Limit Reached\n" : std::string())
            << row.name;
        EXPECT_EQ(harness.Retry().retryCount, row.retryCountAfter) << row.name;
        EXPECT_EQ(harness.Retry().retryAllowed, row.retryAllowedAfter) << row.name;
    }
}

TEST(RebootAndVerify, SucceedsOnlyWhenTheBmcRunsTheImagesVersion)
{
    struct TVerifyCase {
        const char* name;
        uint8_t resetCode;
        uint64_t backAfterMs;
        std::vector<uint8_t> versionAfter;
        // A second reset needs this and rebootAgain: the row with only rebootAgain set expects a
        // single reset.
        bool secondResetAllowed;
        uint16_t rebootAgain;
        size_t versionAnswers; // Get Firmware Version requests answered once back
        TResult expected;
        size_t resets;
        // Stays 1 when the versions could be compared, even if the old one still runs, so that a
        // mismatch can be retried. A refused reset or a BMC that cannot be read clears it.
        uint8_t retryAllowedAfter;
    };
    // The same version as the image record below, in the byte order of the answer: major, minor,
    // revision high, revision low.
    const std::vector<uint8_t> imageVersion = {2, 1, 0x01, 0x02};
    const size_t All = ~size_t(0);
    // BackAt counts from the start, not from a reset. Back at 150 seconds is thus too late for the
    // first wait of 90 seconds but in time for the one after the second reset. With a single
    // version answer the wait uses it up and the read after it fails, hence the retry limit flag
    // instead of the timeout flag.
    const TVerifyCase cases[] = {
        {"new version runs", 0x00, 20000, imageVersion, false, 0, All, 0, 1, 1},
        {"old version still runs", 0x00, 20000, {1, 0, 0, 0}, false, 0, All, 1, 1, 1},
        {"reset refused", 0xFF, 20000, imageVersion, false, 0, All, rcResetFailed + rcRetryLimitFlag, 1, 0},
        {"never back", 0x00, Never, imageVersion, false, 0, All, rcGetVersionFailed + rcTimeoutFlag, 1, 0},
        {"never back, second reset not allowed for the type", 0x00, Never, imageVersion, false, 1, All,
         rcGetVersionFailed + rcTimeoutFlag, 1, 0},
        {"never back, second reset", 0x00, Never, imageVersion, true, 1, All, rcGetVersionFailed + rcTimeoutFlag, 2, 0},
        {"back after the second reset", 0x00, 150000, imageVersion, true, 1, All, 0, 2, 1},
        {"versions unreadable after the wait", 0x00, 20000, imageVersion, false, 0, 1,
         rcGetVersionFailed + rcRetryLimitFlag, 1, 0},
    };
    for (const TVerifyCase& row : cases) {
        TUpdateHarness harness;
        harness.Retry() = TRetryState{1, 0};
        harness.Timings().RebootBMCAndGetVersionAgain = row.rebootAgain;
        const uint64_t startMs = harness.Clock().NowMilliseconds();
        TBmcBehaviour back = BackAt(startMs, row.backAfterMs, row.versionAfter);
        size_t answered = 0;
        // Captured by reference so that answered keeps counting from one request to the next; the
        // locals live until the row's checks are done.
        TBmcTestTransport& transport = harness.Connect([&](const TWireRequest& request) {
            if (request.command == Reset) return Answer(row.resetCode);
            const TWireAnswer answer = back(request);
            if (request.command != GetVersion || !answer.answered) return answer;
            // Only answers the BMC would really give are counted, so tries made while it is still
            // down do not use up versionAnswers.
            return answered++ < row.versionAnswers ? answer : NoAnswer();
        });
        TAttemptState attempt;
        attempt.StartAttempt("Velmora");
        TImageRecord image;
        image.fwMajor = 2;
        image.fwMinor = 1;
        image.fwRevisionHigh = 1;
        image.fwRevisionLow = 2;
        EXPECT_EQ(harness.Ending().RebootAndVerify(&attempt.device, &image, row.secondResetAllowed), row.expected)
            << row.name;
        EXPECT_EQ(RunsOf(transport.CommandRuns(), "Reset"), row.resets) << row.name;
        EXPECT_EQ(harness.Retry().retryAllowed, row.retryAllowedAfter) << row.name;
        const std::string output = harness.Output();
        EXPECT_EQ(output.find("   Current Firmware version and Image Firmware version are not the same!!\n") !=
                      std::string::npos,
                  row.expected == 1)
            << row.name;
        EXPECT_EQ(output.find("\n   Retry reboot BMC.\n") != std::string::npos, row.resets == 2) << row.name;
        // Results 0 and 1 both mean that the versions were read and compared, so only these rows
        // have a table to check.
        if (row.expected <= 1) {
            // The after-update table shows what the BMC reported.
            EXPECT_NE(output.find(VersionRow(row.expected == 0 ? "2.1" : "1.0", "2.1")), std::string::npos) << row.name;
            EXPECT_EQ(attempt.device.fwMajor, row.versionAfter[0]) << row.name;
        }
    }
}
