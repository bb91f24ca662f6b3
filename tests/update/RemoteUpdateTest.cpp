// Whole remote-mode updates against the simulated BMC in virtual time, with
// an in-process image source: success with and without a forced reboot, and
// every failure with its result, its messages and the cancels and retries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "TestImages.h"
#include "UpdateHarness.h"
#include "output/TMessenger.h"
#include "update/TTargetDevices.h"

namespace {

// Hands the model an image, or fails as an unreachable server does.
class TTestFetcher : public TImageFetcher {
public:
    // Both the call count and the request are recorded before the failure check, so refused
    // fetches leave a trace too. On failure the method returns with out and progress untouched and
    // fills only the reason and the text.
    bool Fetch(const TFetchRequest& request, TFetchProgress& progress, std::vector<uint8_t>& out,
               TFetchFailure& failure, std::string& error) override
    {
        ++calls;
        lastRequest = request;
        if (fail) {
            failure = TFetchFailure::serverUnreachable;
            error = "no server";
            return false;
        }
        // Total and received get the same size, so the transfer stands at 100 percent after a
        // single call, the figure the first case looks for in the output.
        progress.SetTotalBytes(image.size());
        progress.SetReceivedBytes(image.size());
        // A copy, not a move: image stays whole, so a later attempt in the same test can fetch it
        // again.
        out = image;
        return true;
    }
    std::vector<uint8_t> image;
    bool fail = false;
    int calls = 0;
    // Overwritten on each call, so after several attempts it shows the latest request.
    TFetchRequest lastRequest;
};

// One row of the table test. The fields up to faults set the run up; those from expected on are
// compared with what happened. Rows are filled by position, so a field added or moved here shifts
// the values in each of them.
struct TRemoteCase {
    const char* name;
    uint8_t commandVersion;
    uint8_t forceReboot;
    // Counts the attempts allowed after the first: the unreachable server row sets 2 and expects 3
    // attempts.
    uint16_t firmwareUpdateRetry;
    bool serverDown;
    std::function<void(TBmcFaults&)> faults;
    TResult expected;
    size_t attempts;
    size_t cancels;
    // Counts reset commands sent, not resets that worked: the refused reset row expects 1 while
    // the old version keeps running.
    size_t resets;
    // Other text may stand between these lines, and an empty list demands nothing of the output.
    std::vector<std::string> lines; // printed on the output, in this order
    // Compared with the running major version being 3, so it is true only where the flashed image
    // was also started by a reset.
    bool flashedVersionRuns;
};

// These texts are matched exactly, including the leading line breaks and carriage returns, so a
// change of wording or spacing in the updater has to be repeated here.
const char* const Uploaded = "\n   Uploading Firmware Image OK!\n";
const char* const Success = "\r\n   Firmware update successful \n";
const char* const ManualReboot = "   Please manually reboot the BMC to take effect \n";
const char* const Failed = "   Firmware update failed \n";
const char* const Canceled = "\n   Firmware update canceled. \n";
const char* const Limit = "\n   Retry limit of firmware update is reached \n";
// Nothing is transferred from this address: TTestFetcher records it and hands over its own bytes.
const char* const Uri = "tftp://127.0.0.1/images/fw.bin";

// Gives fault-free rows something to call. The loop invokes faults without checking it, and an
// empty std::function would throw.
void NoFault(TBmcFaults&) {}

// A BMC running 1.0 that fetches, through the fetcher, an image of 3.1.
TBmcModel& ConnectFetchingBmc(TUpdateHarness& harness, TTestFetcher& fetcher)
{
    TBmcSettings settings;
    // The old major version 1 differs from the image's 3, so the tests can tell from the major
    // number alone which firmware is running.
    settings.firmware = {1, 0, 0};
    settings.synchronousFetch = true;
    TTestImage image;
    image.major = 3;
    image.minor = 1;
    fetcher.image = BuildTestImage(image);
    return harness.ConnectModel(settings, &fetcher);
}

} // namespace

TEST(RemoteUpdate, EveryEndingHasItsResultMessagesAndCommands)
{
    const TRemoteCase cases[] = {
        {"fetched, reboot left to the operator",
         0,
         0,
         4,
         false,
         NoFault,
         0,
         1,
         0,
         0,
         {"\r   Remote firmware image transferring status: 100 percent", Uploaded,
          "\r   Firmware update status: 100 percent", Success, ManualReboot},
         false},
        {"fetched, integrated commands, forced reboot", 1, 1, 4, false, NoFault, 0, 1, 0, 1, {Uploaded, Success}, true},
        {"server unreachable",
         0,
         0,
         2,
         true,
         NoFault,
         rcCopyImageFailed + rcRetryLimitFlag,
         3,
         3,
         0,
         {Failed, Canceled, "\n   Prepare to retry firmware update (retry 1) \n", "   Firmware Update retry 1 \n",
          Failed, Canceled, "\n   Prepare to retry firmware update (retry 2) \n", "   Firmware Update retry 2 \n",
          Canceled, Limit},
         false},
        {"another update runs",
         0,
         0,
         4,
         false,
         [](TBmcFaults& f) { f.AddAnswer(0x08, 0x17, 0x81, 0); },
         rcUpdateInProgress + rcRetryLimitFlag,
         1,
         0,
         0,
         {},
         false},
        {"flashing stuck",
         1,
         0,
         4,
         false,
         [](TBmcFaults& f) { f.stuckPercent = 60; },
         rcGetUpdateStatusFailed + rcTimeoutFlag,
         1,
         1,
         0,
         {Uploaded, Failed, Canceled},
         false},
        {"never back after the forced reboot",
         0,
         1,
         4,
         false,
         [](TBmcFaults& f) { f.neverBackAfterReset = true; },
         rcGetVersionFailed + rcTimeoutFlag,
         1,
         0,
         1,
         {Uploaded},
         false},
        {"forced reboot refused",
         0,
         1,
         4,
         false,
         [](TBmcFaults& f) { f.AddAnswer(0x2E, 0xCC, 0xFF, 0); },
         rcResetFailed + rcRetryLimitFlag,
         1,
         0,
         1,
         {Uploaded, "   Zarn Graceful Reset Command Failed\n",
          "\r\n   Firmware update is complete but firmware reboot is failed\n"},
         false},
        // The device search read both versions; the read after flashing fails.
        {"versions unreadable after flashing",
         0,
         0,
         4,
         false,
         [](TBmcFaults& f) { f.AddAnswer(0x08, 0x13, 0xFF, 0, 2); },
         rcGetVersionFailed + rcRetryLimitFlag,
         1,
         0,
         0,
         {Uploaded, "\r   Firmware update status: 100 percent", ManualReboot},
         false},
    };
    // Each row gets its own harness and fetcher, so command counts and output from one row cannot
    // leak into the next.
    for (const TRemoteCase& row : cases) {
        TUpdateHarness harness;
        TTestFetcher fetcher;
        fetcher.fail = row.serverDown;
        TBmcModel& model = ConnectFetchingBmc(harness, fetcher);
        // Faults go in before the device search, so the search's requests count towards them. That
        // is why the row with unreadable versions lets 2 requests through first: the search uses
        // those up, and the read after flashing is the first to fail.
        row.faults(model.Faults());
        gConfiguration->SetCommandVersionSet(row.commandVersion);
        gConfiguration->SetForceToRebootBMC(row.forceReboot);
        // A failed ASSERT leaves the whole test, so the remaining rows do not run; the EXPECT
        // checks further down let the loop go on.
        ASSERT_EQ(gConfiguration->SetRemoteUri(Uri), 0u);
        harness.Timings().FirmwareUpdateRetry = row.firmwareUpdateRetry;
        gConfiguration->SetUpdateType(UpdateRemote);
        ASSERT_EQ(gTargetDevices->SearchDevices(), 0u) << row.name;

        // Failure results are a sum of the step that failed and a flag for how the updater gave
        // up, retry limit or timeout. The unreachable server thus ends as rcCopyImageFailed +
        // rcRetryLimitFlag after its third attempt.
        EXPECT_EQ(harness.Updater().UpdateFromRemote(), row.expected) << row.name;
        const std::vector<std::string> runs = harness.Transport().CommandRuns();
        EXPECT_EQ(RunsOf(runs, "InitRemote"), row.attempts) << row.name;
        EXPECT_EQ(RunsOf(runs, "Cancel"), row.cancels) << row.name;
        EXPECT_EQ(RunsOf(runs, "Reset"), row.resets) << row.name;
        const std::string output = harness.Output();
        EXPECT_TRUE(PrintedInOrder(output, row.lines)) << row.name << "\n" << output;
        // Printed exactly once on result 0 and otherwise absent, even where flashing reached 100
        // percent but the versions could not be read afterwards.
        EXPECT_EQ(CountOf(output, "Firmware update successful"), row.expected == 0 ? 1u : 0u) << row.name;
        // Asked for whenever flashing ended without a forced reboot.
        const bool rebootAsked = std::find(row.lines.begin(), row.lines.end(), ManualReboot) != row.lines.end();
        // Also catches an unwanted request: PrintedInOrder cannot notice a line the row does not
        // list, but this count must then be 0.
        EXPECT_EQ(CountOf(output, ManualReboot), rebootAsked ? 1u : 0u) << row.name;
        EXPECT_EQ(model.RunningVersion().major == 3, row.flashedVersionRuns) << row.name;
        EXPECT_EQ(harness.Updater().RetryAllowed(), 0) << row.name;
        // Each attempt opens the update in the remote form with the set's version.
        for (const TWireRequest& request : harness.Transport().Sent()) {
            // With no Init request at all this loop would check nothing; the attempt count above
            // rules that out, as each row expects at least one.
            if (request.command != 0x17) continue;
            // The remote form with the long size field, which stays empty.
            EXPECT_EQ(request.data, (std::vector<uint8_t>{row.commandVersion, 0, 1, 0, 0, 0, 0}))
                << row.name << ": the BMC fetches the image itself";
        }
        if (row.serverDown) {
            // One message per failed fetch, here 3, but the text below appears once less, 2 times,
            // since it is not expected for the attempt that ends the update.
            EXPECT_EQ(CountOf(harness.Error(), "\n   Retrieving Firmware Image Failed!\n"), row.attempts) << row.name;
            EXPECT_EQ(CountOf(harness.Error(), "   Failed to Copy Firmware Image File\n   Retry Limit Reached\n"),
                      row.attempts - 1)
                << row.name;
        }
        if (row.expected == 0) {
            // The BMC was told where and how to fetch (the settings' defaults).
            EXPECT_EQ(fetcher.lastRequest.uri, Uri) << row.name;
            // This test never sets these values, so a changed default shows up here.
            EXPECT_EQ(fetcher.lastRequest.retryCount, 5) << row.name;
            EXPECT_EQ(fetcher.lastRequest.retryIntervalSeconds, 10) << row.name;
            EXPECT_EQ(fetcher.lastRequest.initialDelaySeconds, 3) << row.name;
            EXPECT_TRUE(fetcher.lastRequest.continuousTransfer) << row.name;
            // The versions shown at the end are those the BMC reports now.
            char versionRow[96];
            // The padding is part of the match: 3 spaces, a 28-character label and a 16-character
            // version. Without a forced reboot the row must still read 1.0, because the new image
            // is flashed but not yet running.
            snprintf(versionRow, sizeof versionRow, "   %-28s%-16s\n", "Firmware Version",
                     row.forceReboot ? "3.1" : "1.0");
            const std::string end = TextAfter(output, Uploaded);
            // A missing version row yields npos, the largest size_t, which is not less than any
            // position, so the check fails as it should. Searching only after the upload message
            // keeps an earlier version table from satisfying it.
            EXPECT_LT(end.find(versionRow), end.find(Success)) << row.name << "\n" << end;
        }
    }
}

TEST(RemoteUpdate, PrivateStorageIsClearedBetweenRetrieveAndFlash)
{
    for (uint8_t clear : {0, 1}) {
        TUpdateHarness harness;
        TBmcSettings settings;
        settings.synchronousFetch = true;
        TTestFetcher fetcher;
        fetcher.image = BuildTestImage(TTestImage());
        harness.ConnectModel(settings, &fetcher);
        ASSERT_EQ(gConfiguration->SetRemoteUri(Uri), 0u);
        gConfiguration->SetClearPrivateStorage(clear);
        ASSERT_EQ(gTargetDevices->SearchDevices(), 0u);
        EXPECT_EQ(harness.Updater().UpdateFromRemote(), 0u);
        const std::vector<std::string> runs = harness.Transport().CommandRuns();
        const auto status = std::find(runs.begin(), runs.end(), "SetImageStatus");
        EXPECT_EQ(status != runs.end(), clear == 1);
        if (status != runs.end()) {
            // The search stops at status and returns it when nothing is found, so inequality means
            // Retrieve ran before the storage was cleared. The next check does the same for
            // UpdateFirmware from status to the end.
            EXPECT_NE(std::find(runs.begin(), status, "Retrieve"), status);
            EXPECT_NE(std::find(status, runs.end(), "UpdateFirmware"), runs.end());
        }
        for (const TWireRequest& request : harness.Transport().Sent()) {
            if (request.command == 0x16) {
                EXPECT_EQ(request.data, (std::vector<uint8_t>{0x01, 0x00}));
            }
        }
    }
}

TEST(RemoteUpdate, RevisionDisplayShowsTheBmcOnly)
{
    TUpdateHarness harness;
    TBmcModel& model = harness.ConnectModel(TBmcSettings());
    ASSERT_EQ(gTargetDevices->SearchDevices(), 0u);
    // Taken after the device search, whose own requests must not count. An unchanged number later
    // proves that the display sends nothing to the BMC.
    const size_t before = harness.Transport().Sent().size();
    gMessenger->SetMode(modeRevision);
    EXPECT_EQ(harness.Updater().UpdateFromRemote(), 0u);
    EXPECT_EQ(harness.Transport().Sent().size(), before);
    EXPECT_FALSE(model.UpdateOpen());
    EXPECT_NE(harness.Output().find("\nUpdate firmware from Remote Server\n"), std::string::npos);
    EXPECT_NE(harness.Output().find("N/A"), std::string::npos) << "no image column values";
}

TEST(RemoteUpdate, NetworkInterfaceRunsTheSameUpdate)
{
    // Over RMCP+ the same commands go out in the same order; only the
    // interface named in the command headings differs.
    struct TInterfaceCase {
        uint32_t kind;
        const char* heading;
    };
    const TInterfaceCase cases[] = {
        {interfaceKcsDefault, "\nInit Remote Firmware Update Command (KCS)\n"},
        {interfaceRmcpPlus, "\nInit Remote Firmware Update Command (RMCP+)\n"},
    };
    std::vector<std::vector<std::string>> runsPerKind;
    for (const TInterfaceCase& row : cases) {
        TUpdateHarness harness;
        gMessenger->SetMode(modeDebug);
        gConfiguration->SetInterfaceKind(row.kind);
        TTestFetcher fetcher;
        TBmcModel& model = ConnectFetchingBmc(harness, fetcher);
        ASSERT_EQ(gConfiguration->SetRemoteUri(Uri), 0u);
        // Without the forced reboot the BMC would go on running 1.0 and the major version check
        // below would fail.
        gConfiguration->SetForceToRebootBMC(1);
        ASSERT_EQ(gTargetDevices->SearchDevices(), 0u) << row.kind;
        EXPECT_EQ(harness.Updater().UpdateFromRemote(), 0u) << row.kind;
        EXPECT_EQ(model.RunningVersion().major, 3) << row.kind;
        EXPECT_EQ(CountOf(harness.Output(), Success), 1u) << row.kind;
        EXPECT_NE(harness.Output().find(row.heading), std::string::npos) << row.kind;
        runsPerKind.push_back(harness.Transport().CommandRuns());
    }
    // Both entries exist here, since a failed ASSERT in the loop would already have left the test.
    EXPECT_EQ(runsPerKind[0], runsPerKind[1]);
}

TEST(RemoteUpdate, LostAnswersNeitherLockTheBmcNorCancelItsFlash)
{
    // Init acted on but its answer lost: its repeat reads "already in
    // progress", which is our own update; Update Firmware acted on but its
    // answer lost: the BMC flashes, so it is polled, not cancelled.
    struct TLostCase {
        const char* name;
        uint8_t command;
        size_t initRuns;
        size_t cancels;
    };
    const TLostCase cases[] = {
        {"Init answer lost", 0x17, 2, 1},
        {"Update Firmware answer lost", 0x20, 1, 0},
    };
    for (const TLostCase& row : cases) {
        TUpdateHarness harness;
        TTestFetcher fetcher;
        TBmcModel& model = ConnectFetchingBmc(harness, fetcher);
        // Puts a layer around the model that was just connected: the model still executes the
        // request, but the first answer to this command is dropped. In the Init row this costs one
        // cancel and a second Init; in the Update Firmware row neither.
        harness.Connect(LoseAnswers(ModelBehaviour(model), 0x20, row.command, 1));
        ASSERT_EQ(gConfiguration->SetRemoteUri(Uri), 0u);
        gConfiguration->SetForceToRebootBMC(1);
        ASSERT_EQ(gTargetDevices->SearchDevices(), 0u) << row.name;
        EXPECT_EQ(harness.Updater().UpdateFromRemote(), 0u) << row.name;
        const std::vector<std::string> runs = harness.Transport().CommandRuns();
        EXPECT_EQ(RunsOf(runs, "InitRemote"), row.initRuns) << row.name;
        EXPECT_EQ(RunsOf(runs, "Cancel"), row.cancels) << row.name;
        EXPECT_EQ(model.RunningVersion().major, 3) << row.name;
        EXPECT_EQ(CountOf(harness.Output(), Success), 1u) << row.name;
    }
}

TEST(RemoteUpdate, ARefusedCancelFallsBackOnTheResetSoNoBmcIsLeftLocked)
{
    // The Retrieve answer is lost and its repeat meets the fetch already
    // running; the BMC refuses every cancel. The reset that follows the
    // refused cancel closes the update, with or without another attempt.
    struct TLockCase {
        const char* name;
        uint16_t firmwareUpdateRetry;
        TResult expected;
        size_t inits;
    };
    const TLockCase cases[] = {
        {"retries left: reset, wait, flashed on the next attempt", 4, 0, 2},
        {"no retry left: reset at the give-up", 0, rcRetrieveInProgress + rcRetryLimitFlag, 1},
    };
    for (const TLockCase& row : cases) {
        TUpdateHarness harness;
        TTestFetcher fetcher;
        TBmcModel& model = ConnectFetchingBmc(harness, fetcher);
        // A count of 0 sets no limit, so each cancel is refused, on later attempts too.
        model.Faults().AddAnswer(0x08, 0x15, 0xFF, 0);
        // The four repeats of the request after the lost answer.
        model.Faults().AddAnswer(0x08, 0x19, 0x90, 4, 1);
        harness.Connect(LoseAnswers(ModelBehaviour(model), 0x20, 0x19, 1));
        ASSERT_EQ(gConfiguration->SetRemoteUri(Uri), 0u);
        // With 4 retries the reset frees the BMC for a second Init, which succeeds; with 0 the
        // update gives up after one Init but must still reset.
        harness.Timings().FirmwareUpdateRetry = row.firmwareUpdateRetry;
        ASSERT_EQ(gTargetDevices->SearchDevices(), 0u) << row.name;

        EXPECT_EQ(harness.Updater().UpdateFromRemote(), row.expected) << row.name << "\n" << harness.Output();
        const std::vector<std::string> runs = harness.Transport().CommandRuns();
        EXPECT_EQ(RunsOf(runs, "InitRemote"), row.inits) << row.name;
        // A lower bound, because how often a refused cancel is tried is not the point; the single
        // reset is.
        EXPECT_GE(RunsOf(runs, "Cancel"), 1u) << row.name;
        EXPECT_EQ(RunsOf(runs, "Reset"), 1u) << row.name;
        EXPECT_FALSE(model.UpdateOpen()) << row.name << ": the BMC is not left locked";
    }
}

// A library that says the lost answer's request may have reached the BMC:
// the command goes out once per call, so the BMC executes it once per
// attempt, and the update ends as with an old library.
TEST(RemoteUpdate, ACommandWhoseAnswerWasLostIsNotSentAgain)
{
    // command and runName must name the same command, as the sends of one are compared with the
    // runs of the other.
    struct TLostCase {
        const char* name;
        uint8_t command;
        const char* runName;
    };
    const TLostCase cases[] = {
        {"Init answer lost", 0x17, "InitRemote"},
        {"Retrieve answer lost", 0x19, "Retrieve"},
        {"Update Firmware answer lost", 0x20, "UpdateFirmware"},
    };
    for (const TLostCase& row : cases) {
        TUpdateHarness harness;
        TTestFetcher fetcher;
        TBmcModel& model = ConnectFetchingBmc(harness, fetcher);
        harness.Connect(LoseAnswersSayingSo(ModelBehaviour(model), 0x20, row.command, 1));
        ASSERT_EQ(gConfiguration->SetRemoteUri(Uri), 0u);
        gConfiguration->SetForceToRebootBMC(1);
        ASSERT_EQ(gTargetDevices->SearchDevices(), 0u) << row.name;
        EXPECT_EQ(harness.Updater().UpdateFromRemote(), 0u) << row.name;
        // The number of runs is not fixed, since a lost answer may cost a further attempt. What
        // must hold is that sends and executions both equal it: a repeat inside one call would
        // make the sends exceed the runs.
        const size_t runs = RunsOf(harness.Transport().CommandRuns(), row.runName);
        EXPECT_EQ(harness.Transport().Count(0x20, row.command), runs) << row.name << ": one send per call";
        EXPECT_EQ(model.Trace().Counts(0x20, row.command).executed, runs) << row.name;
        EXPECT_EQ(model.RunningVersion().major, 3) << row.name;
        EXPECT_EQ(CountOf(harness.Output(), Success), 1u) << row.name;
    }
}
