// Whole kcs-mode updates against the simulated BMC in virtual time: the
// command sequence of both command sets, and every way an attempt ends,
// with its result, its messages and the cancels, resets and retries sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "TestImages.h"
#include "UpdateHarness.h"
#include "output/TMessenger.h"
#include "update/TTargetDevices.h"

namespace {

// Each row is one complete run on its own simulated BMC. The loop derives further checks from the
// result: 0 must come with one success message and the image's version running, any other result
// with neither.
struct TKcsCase {
    const char* name;
    uint8_t commandVersion;
    // When set, SetImageStatus must go out once per attempt, between the transfer and the start of
    // flashing; when 0 it must not go out at all.
    uint8_t clearPrivateStorage;
    // Counts retries, not attempts: with 4, an update that fails every time is opened 5 times, and
    // with 0 it is opened once.
    uint16_t firmwareUpdateRetry;
    std::function<void(TBmcFaults&)> faults;
    TResult expected;
    size_t attempts; // openings of the update
    size_t cancels;
    size_t resets;
    std::vector<std::string> sequence; // appears in this order among the command runs
    std::vector<std::string> lines;    // printed on the output, in this order
    // In these rows an attempt is reported here only when a retry follows it. Five attempts with
    // phase two refused therefore give 4 reports, and a single failing attempt gives 0.
    size_t failureReports;             // final reports of failed attempts on the error stream
};

// Only builds text for failure messages: the runs in their order with a space after each, or
// nothing for no runs. LostAnswerTest.cpp has a function with the same signature, which the
// unnamed namespace keeps apart from this one.
std::string Joined(const std::vector<std::string>& runs)
{
    std::string text;
    for (const std::string& run : runs) text += run + " ";
    return text;
}

const char* const Success = "\n   Firmware update successful \n";
const char* const Failed = "   Firmware update failed \n";
const char* const Canceled = "\n   Firmware update canceled. \n";
const char* const NotCanceled = "\n   Fail to cancel firmware update. \n";
const char* const Limit = "\n   Retry limit of firmware update is reached \n";

// The loop calls faults for every row, and calling an empty std::function throws
// std::bad_function_call, so rows without a fault need this one.
void NoFault(TBmcFaults&) {}

} // namespace

TEST(KcsUpdate, EveryEndingHasItsResultMessagesAndCommands)
{
    // The counts follow from how an attempt ends. With the old version still running there is
    // nothing to cancel: the attempt resets once to start the new firmware and once more at its
    // end, so 2 attempts give 4 resets. Another update seen in the status ends the run with 15
    // before any opening; one met at the opening counts as 1 attempt. Neither is cancelled,
    // because the update on the BMC is not ours.
    const TKcsCase cases[] = {
        {"phase commands",
         0,
         0,
         4,
         NoFault,
         0,
         1,
         0,
         1,
         {"GetTimeout", "GetStatus", "PhaseOne", "PhaseTwo", "PhaseThree", "GetStatus", "Reset", "GetVersion"},
         {"\r   File transfer status: 100 percent", "\r   Firmware update status: 100 percent", Success},
         0},
        {"integrated commands",
         1,
         0,
         4,
         NoFault,
         0,
         1,
         0,
         1,
         {"GetStatus", "InitRemote", "SetRemoteConfig", "Retrieve", "UpdateFirmware", "GetStatus", "Reset",
          "GetVersion"},
         {"\r   File transfer status: 100 percent", Success},
         0},
        {"phase commands, private storage cleared",
         0,
         1,
         4,
         NoFault,
         0,
         1,
         0,
         1,
         {"PhaseTwo", "SetImageStatus", "PhaseThree"},
         {Success},
         0},
        {"integrated commands, private storage cleared",
         1,
         1,
         4,
         NoFault,
         0,
         1,
         0,
         1,
         {"Retrieve", "SetImageStatus", "UpdateFirmware"},
         {Success},
         0},
        {"another update runs",
         0,
         0,
         4,
         [](TBmcFaults& f) { f.otherUpdateRunning = true; },
         15,
         0,
         0,
         0,
         {"GetTimeout", "GetStatus"},
         {},
         0},
        {"another update takes the BMC at the opening",
         0,
         0,
         4,
         [](TBmcFaults& f) { f.AddAnswer(0x08, 0x10, 0x81, 0); },
         rcUpdateInProgress + rcRetryLimitFlag,
         1,
         0,
         0,
         {"GetStatus", "PhaseOne"},
         {},
         0},
        {"another update takes the BMC at the opening, integrated",
         1,
         0,
         4,
         [](TBmcFaults& f) { f.AddAnswer(0x08, 0x17, 0x81, 0); },
         rcUpdateInProgress + rcRetryLimitFlag,
         1,
         0,
         0,
         {"GetStatus", "InitRemote"},
         {},
         0},
        {"flashing stuck",
         0,
         0,
         4,
         [](TBmcFaults& f) { f.stuckPercent = 60; },
         rcGetUpdateStatusFailed + rcTimeoutFlag,
         1,
         1,
         0,
         {"PhaseThree", "GetStatus", "Cancel"},
         {"\r   Firmware update status: 60 percent", Failed, Canceled},
         0},
        {"memory never enough, no retry",
         0,
         0,
         0,
         [](TBmcFaults& f) { f.memoryNotReadySeconds = 25; },
         rcPhaseTwoFailed + rcTimeoutFlag,
         1,
         1,
         0,
         {"PhaseOne", "PhaseTwo", "Cancel"},
         {Canceled, Limit},
         0},
        {"BMC never back",
         0,
         0,
         4,
         [](TBmcFaults& f) { f.neverBackAfterReset = true; },
         rcGetVersionFailed + rcTimeoutFlag,
         1,
         0,
         1,
         {"GetStatus", "Reset", "GetVersion"},
         {},
         0},
        {"old version after the reset",
         0,
         0,
         1,
         [](TBmcFaults& f) { f.backWithOldVersion = true; },
         1,
         2,
         0,
         4,
         {"PhaseOne", "Reset", "GetVersion", "Reset", "GetVersion", "PhaseOne", "Reset", "GetVersion", "Reset"},
         {"   Current Firmware version and Image Firmware version are not the same!!\n", Failed,
          "\n   Prepare to retry firmware update (retry 1) \n", "   Firmware Update retry 1 \n",
          "   Current Firmware version and Image Firmware version are not the same!!\n", Limit},
         1},
        {"piece refused every time",
         1,
         0,
         2,
         [](TBmcFaults& f) { f.AddPieceRefusal(3, 0xCC, 0); },
         rcInvalidDataField + rcRetryLimitFlag,
         3,
         3,
         0,
         {"InitRemote", "Retrieve", "Cancel", "InitRemote", "Retrieve", "Cancel", "InitRemote", "Retrieve", "Cancel"},
         {Failed, Canceled, "   Firmware Update retry 1 \n", Failed, Canceled, "   Firmware Update retry 2 \n",
          Canceled, Limit},
         2},
        {"phase two refused every time",
         0,
         0,
         4,
         [](TBmcFaults& f) { f.AddPieceRefusal(0, 0xCC, 0); },
         rcPhaseTwoFailed + rcTimeoutFlag,
         5,
         5,
         0,
         {"PhaseOne", "PhaseTwo", "Cancel", "PhaseOne", "PhaseTwo", "Cancel", "PhaseOne", "PhaseTwo", "Cancel",
          "PhaseOne", "PhaseTwo", "Cancel", "PhaseOne", "PhaseTwo", "Cancel"},
         {Failed, Canceled, "   Firmware Update retry 1 \n", Failed, Canceled, "   Firmware Update retry 2 \n", Failed,
          Canceled, "   Firmware Update retry 3 \n", Failed, Canceled, "   Firmware Update retry 4 \n", Canceled,
          Limit},
         4},
        {"piece refused, cancel refused: reset instead",
         1,
         0,
         1,
         [](TBmcFaults& f) {
             // The refusal lasts for the whole run, so Retrieve fails in both attempts.
             f.AddPieceRefusal(3, 0xCC, 0);
             // 0x15 is the cancel command. Refused each time, it makes both attempts fall back to
             // a reset, which gives 2 cancels and 2 resets. After the first reset GetVersion is
             // asked before the retry opens; after the second the retry limit is reached and the
             // run ends.
             f.AddAnswer(0x08, 0x15, 0xFF, 0);
         },
         rcInvalidDataField + rcRetryLimitFlag,
         2,
         2,
         2,
         {"Retrieve", "Cancel", "Reset", "GetVersion", "InitRemote", "Retrieve", "Cancel", "Reset"},
         {Failed, NotCanceled, "   Firmware Update retry 1 \n", NotCanceled, Limit},
         1},
    };
    for (const TKcsCase& row : cases) {
        TUpdateHarness harness;
        TBmcSettings settings;
        // Older than the image's 2.3, so the update is permitted and the running version tells
        // afterwards whether flashing happened. An equal version would end with 63 under the
        // normal policy.
        settings.firmware = {1, 0, 0};
        TBmcModel& model = harness.ConnectModel(settings);
        // Set on the model through the reference, before the device search and the update send
        // their requests.
        row.faults(model.Faults());
        gConfiguration->SetCommandVersionSet(row.commandVersion);
        TFirmwareUpdater& updater = harness.Updater();
        gConfiguration->SetClearPrivateStorage(row.clearPrivateStorage);
        updater.Timings().FirmwareUpdateRetry = row.firmwareUpdateRetry;
        const std::string path = harness.Folder().File("image.bin");
        TTestImage image;
        image.major = 2;
        image.minor = 3;
        // Major, minor and both revision bytes are four different values except for the leading 2,
        // so a lost or swapped revision byte shows when the running version is compared.
        image.revision = 0x0102;
        WriteTestImage(path, image);
        gFirmwareImage->AddFileName(path.c_str());
        // ASSERT_EQ leaves the whole test function, so a failed search also drops the remaining
        // rows. The EXPECT checks below let them go on.
        ASSERT_EQ(gTargetDevices->SearchDevices(), 0u) << row.name;

        EXPECT_EQ(updater.UpdateFromKcs(), row.expected) << row.name;
        const std::vector<std::string> runs = harness.Transport().CommandRuns();
        // The command set decides which command opens an update. Each attempt opens once, so the
        // runs of this command count the attempts.
        const std::string opening = row.commandVersion ? "InitRemote" : "PhaseOne";
        EXPECT_EQ(RunsOf(runs, opening), row.attempts) << row.name << ": " << Joined(runs);
        EXPECT_EQ(RunsOf(runs, "Cancel"), row.cancels) << row.name << ": " << Joined(runs);
        EXPECT_EQ(RunsOf(runs, "Reset"), row.resets) << row.name << ": " << Joined(runs);
        EXPECT_TRUE(ContainsInOrder(runs, row.sequence)) << row.name << ": " << Joined(runs);
        EXPECT_EQ(RunsOf(runs, "SetImageStatus"), row.clearPrivateStorage ? row.attempts : 0u) << row.name;
        const std::string output = harness.Output();
        EXPECT_TRUE(PrintedInOrder(output, row.lines)) << row.name << "\n" << output;
        // Success is claimed only when the BMC runs the image's version.
        EXPECT_EQ(CountOf(output, "Firmware update successful"), row.expected == 0 ? 1u : 0u) << row.name;
        // Taken from the model itself, so a message or result that claims success cannot hide a
        // BMC still on its old firmware.
        const TFirmwareVersion running = model.RunningVersion();
        const bool flashed = running.major == 2 && running.minor == 3 && running.revision == 0x0102;
        // Checked in both directions: a run that failed must also have left the image's version
        // off the BMC.
        EXPECT_EQ(flashed, row.expected == 0) << row.name;
        // Each report ends with the flag's line, or with a message ending in Failed.
        EXPECT_EQ(CountOf(harness.Error(), "   Retry Limit Reached\n") + CountOf(harness.Error(), "   Failed\n") +
                      CountOf(harness.Error(), "   Timeout Limit Reached\n"),
                  row.failureReports)
            << row.name << "\n"
            << harness.Error();
        // Must be 0 after a success as well as after a failure.
        EXPECT_EQ(updater.RetryAllowed(), 0) << row.name;
        // Every opening asks for the image file's size: (s >> 10) + 100 KiB,
        // plus 1024, big-endian; Init in the local form with the long size.
        const uint32_t wantedKB = (static_cast<uint32_t>(BuildTestImage(image).size()) >> 10) + 100 + 1024;
        // For a file of 200000 bytes the sum is 195 + 100 + 1024 = 1319, or 0x527, sent as 00 00
        // 05 27.
        const std::vector<uint8_t> size = {static_cast<uint8_t>(wantedKB >> 24), static_cast<uint8_t>(wantedKB >> 16),
                                           static_cast<uint8_t>(wantedKB >> 8), static_cast<uint8_t>(wantedKB)};
        // Goes through every request of the run, so the openings of retries and repeated requests
        // are checked too.
        for (const TWireRequest& request : harness.Transport().Sent()) {
            // Command numbers have a meaning only within their network function, so requests of
            // the others are skipped before the command is compared.
            if (request.netFnLun != 0x20) continue;
            if (request.command == 0x17) {
                // The whole request is compared: three leading bytes, then the four size bytes, 7
                // in all.
                std::vector<uint8_t> wanted = {1, 1, 1};
                wanted.insert(wanted.end(), size.begin(), size.end());
                EXPECT_EQ(request.data, wanted) << row.name;
            }
            // Phase 1 also has a legacy form. Only requests with exactly four data bytes are
            // compared with the long size.
            if (request.command == 0x10 && request.data.size() == 4) {
                EXPECT_EQ(request.data, size) << row.name;
            }
        }
    }
}

TEST(KcsUpdate, RevisionDisplaySendsNothingForTheUpdate)
{
    for (uint8_t version : {0, 1}) {
        TUpdateHarness harness;
        TBmcModel& model = harness.ConnectModel(TBmcSettings());
        gConfiguration->SetCommandVersionSet(version);
        const std::string path = harness.Folder().File("image.bin");
        WriteTestImage(path, TTestImage());
        gFirmwareImage->AddFileName(path.c_str());
        ASSERT_EQ(gTargetDevices->SearchDevices(), 0u);
        // Set after the device search, so here the mode affects only the update call.
        gMessenger->SetMode(modeRevision);
        EXPECT_EQ(harness.Updater().UpdateFromKcs(), 0u);
        // The list also holds what the device search sent, so the search has to keep to GetVersion
        // as well.
        for (const std::string& run : harness.Transport().CommandRuns())
            EXPECT_EQ(run, "GetVersion") << "only versions and the board type are read";
        EXPECT_FALSE(model.UpdateOpen());
        EXPECT_NE(harness.Output().find("Firmware Version"), std::string::npos);
    }
}

TEST(KcsUpdate, PermissionRefusalEndsBeforeAnyUpdateCommand)
{
    struct TPolicyCase {
        int32_t policy;
        uint8_t imageMajor;
        TResult expected;
    };
    // The BMC runs 1.0, so the image's major number picks the case: 1 is the same version, 0 a
    // downgrade and 3 an upgrade, which the downgrade-only policy refuses.
    const TPolicyCase cases[] = {
        {PolicyNormal, 1, 63}, // same version as the BMC runs
        {PolicyQuiet, 0, 64},  // a downgrade refused without a question
        {PolicyDowngradeOnly, 3, 65},
    };
    for (const TPolicyCase& row : cases) {
        TUpdateHarness harness;
        TBmcSettings settings;
        settings.firmware = {1, 0, 0};
        settings.hasBootVersions = false;
        TBmcModel& model = harness.ConnectModel(settings);
        gConfiguration->SetUpdatePolicy(row.policy);
        const std::string path = harness.Folder().File("image.bin");
        TTestImage image;
        image.major = row.imageMajor;
        WriteTestImage(path, image);
        gFirmwareImage->AddFileName(path.c_str());
        ASSERT_EQ(gTargetDevices->SearchDevices(), 0u);
        EXPECT_EQ(harness.Updater().UpdateFromKcs(), row.expected) << row.policy;
        EXPECT_FALSE(model.UpdateOpen());
        // A closed update alone would also fit a Phase 1 that was cancelled again, so the command
        // itself must not have gone out.
        EXPECT_EQ(harness.Transport().Count(0x20, 0x10), 0u);
    }
}
