// After flashing: reset the BMC, wait until it answers again and check that
// it runs the image's version. After a failed attempt: cancel the update on
// the BMC (or reset it when the cancel is refused) and retry or give up.
#include "update/TAttemptEnding.h"

#include <string>

#include "commands/TFirmwareCommands.h"
#include "output/TMessenger.h"
#include "output/VersionTables.h"
#include "platform/Clock.h"
#include "platform/ElapsedSeconds.h"
#include "settings/TConfiguration.h"
#include "update/PollingSteps.h"
#include "update/TTargetDevices.h"
#include "update/UpdateInterrupt.h"

namespace {

const uint32_t ResetDelayMs = 3000;
const uint16_t FirstTryLatestSeconds = 50;
const double SecondsBetweenTries = 7.0;
const uint8_t ResetOption = 0;

const char* const CanceledLine = "\n   Firmware update canceled. \n";
const char* const CancelFailedLine = "\n   Fail to cancel firmware update. \n";
const char* const RetryLimitLine = "\n   Retry limit of firmware update is reached \n";
const char* const ResetMayHaveRunLine =
    "   The graceful reset may have been executed: waiting for the BMC as after an answered one\n";

enum TWaitEnd { waitAnswered, waitTimedOut, waitClockFailed };

} // namespace

TResult TAttemptEnding::WaitForBmc(uint8_t checkVersion)
{
    if (!gMessenger) return rcInternalError;
    const char* const label = checkVersion ? "Checking new firmware version" : "Waiting for BMC to come up";
    const std::string spinnerText = std::string("  ") + label + " ...  ";
    TResult result = rcGetVersionFailed;
    TWaitEnd end = waitClockFailed;

    const int64_t start = PlatformClock().NowSeconds();
    if (start <= 0) {
        gMessenger->Print(levelDetail, "   Getting system time error \n");
    } else {
        // The BMC needs a while to reboot; asking too early only slows it.
        const uint16_t threshold = timings.FwRebootWaitingTime <= FirstTryLatestSeconds
                                       ? static_cast<uint16_t>(timings.FwRebootWaitingTime - 1)
                                       : FirstTryLatestSeconds;
        int64_t now = start;
        int64_t lastFailedTry = 0;
        double elapsed = 0.0;
        double sinceFailedTry = 0.0;
        bool clockRead = true;
        for (int pass = 0;; ++pass) {
            gMessenger->ShowSpinner(pass, spinnerText.c_str());
            if (elapsed >= threshold && sinceFailedTry >= SecondsBetweenTries) {
                uint8_t version[8] = {};
                result = objects.Commands().SendGetFirmwareVersion(0, version);
                clockRead = SecondsSince(start, &now, &elapsed);
                if (result == rcSuccess) {
                    gMessenger->Print(levelStatus, "\r                                        \r");
                    gMessenger->Print(levelDetail, "   %s OK\n", label);
                    end = waitAnswered;
                    break;
                }
                gMessenger->Print(levelDetail, "   %s Failed\n", label);
                if (!clockRead) break;
                lastFailedTry = now;
            }
            PlatformClock().SleepMilliseconds(1000);
            if (state.interrupts.Check() != rcSuccess) return rcInterrupted;
            clockRead = SecondsSince(lastFailedTry, nullptr, &sinceFailedTry) && SecondsSince(start, &now, &elapsed);
            if (!clockRead) break;
            if (elapsed > timings.FwRebootWaitingTime) {
                end = waitTimedOut;
                break;
            }
        }
        if (clockRead) {
            PrintLoopTimes("   Start to wait BMC reset at %s", "   Stop waiting BMC reboot at %s", start, now, elapsed);
        } else {
            gMessenger->Print(levelDetail, "   Getting system time error \n");
        }
    }

    if (end == waitAnswered) return WaitAfterReboot();
    if (end == waitTimedOut) {
        gMessenger->Print(levelStatus, "\r   %s timeout  ", label);
        gMessenger->Print(levelStatus, "\n   %s failed\n", label);
        gMessenger->Print(levelDetail, "   %s timeout\n", label);
        return CombineResultCodes(rcGetVersionFailed, rcTimeoutFlag);
    }
    gMessenger->Print(checkVersion ? levelDetail : levelNormal, "   %s failed\n", label);
    return rcGetVersionFailed;
}

TResult TAttemptEnding::WaitAfterReboot()
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelNormal, "\n   Wait %d more seconds to make sure BMC functions properly after reset.\n",
                      static_cast<int>(timings.PostFwRebootWaitingTime));
    for (int second = 0; second < timings.PostFwRebootWaitingTime; ++second) {
        gMessenger->ShowSpinner(second, "  Wait ...");
        PlatformClock().SleepMilliseconds(1000);
        if (state.interrupts.Check() != rcSuccess) return rcInterrupted;
    }
    gMessenger->Print(levelStatus, "\r   Wait ... OK \n\n");
    return rcSuccess;
}

TResult TAttemptEnding::CancelUpdate()
{
    if (!gMessenger) return rcInternalError;
    const TResult result = objects.Commands().SendCancelUpdate();
    gMessenger->Print(levelNormal, "%s", result == rcSuccess ? CanceledLine : CancelFailedLine);
    return result;
}

TResult TAttemptEnding::ResetBmc(bool* presumed)
{
    if (presumed) *presumed = false;
    const TResult result = objects.Commands().SendGracefulReset(ResetOption);
    if (result == rcSuccess || objects.Commands().LastRequestFate() != TRequestFate::mayHaveExecuted) return result;
    if (gMessenger) gMessenger->Print(levelDetail, "%s", ResetMayHaveRunLine);
    if (presumed) *presumed = true;
    return rcSuccess;
}

TResult TAttemptEnding::GiveUpUpdate(uint8_t cancelNeeded)
{
    if (!gMessenger) return rcInternalError;
    state.ForbidRetry();
    if (cancelNeeded) {
        if (objects.Commands().SendCancelUpdate() == rcSuccess) {
            gMessenger->Print(levelNormal, "%s", CanceledLine);
            gMessenger->Print(levelNormal, "%s", RetryLimitLine);
            return rcSuccess;
        }
        gMessenger->Print(levelNormal, "%s", CancelFailedLine);
    }
    // Nothing cancelled the update: a reset leaves the BMC clean.
    const TResult result = ResetBmc();
    gMessenger->Print(levelNormal, "%s", RetryLimitLine);
    return result;
}

TResult TAttemptEnding::PrepareRetry(uint8_t cancelNeeded)
{
    if (!gMessenger) return rcInternalError;
    bool resetNeeded = true;
    if (cancelNeeded) {
        if (objects.Commands().SendCancelUpdate() == rcSuccess) {
            gMessenger->Print(levelNormal, "%s", CanceledLine);
            resetNeeded = false;
        } else {
            gMessenger->Print(levelNormal, "%s", CancelFailedLine);
        }
    }
    gMessenger->Print(levelNormal, "\n   Prepare to retry firmware update (retry %d) \n", state.retry.retryCount + 1);
    if (resetNeeded) {
        TResult result = ResetBmc();
        if (result == rcSuccess) result = WaitForBmc(0);
        if (result != rcSuccess) {
            state.ForbidRetry();
            return result;
        }
    }
    gMessenger->Print(levelNormal, "   Firmware Update retry %d \n", state.retry.retryCount + 1);
    state.CountRetry();
    return rcSuccess;
}

TResult TAttemptEnding::RebootAndVerify(TDeviceRecord* record, TImageRecord* image, bool secondResetAllowed)
{
    TTargetDevices* devices = objects.devices;
    if (!gMessenger || !devices) return rcInternalError;
    bool repeated = false;
    for (;;) {
        PlatformClock().SleepMilliseconds(ResetDelayMs);
        if (state.interrupts.Check() != rcSuccess) {
            state.ForbidRetry();
            return rcInterrupted;
        }
        gMessenger->Print(levelDetail, "\n   Wait %d ms before BMC Graceful Reset\n", static_cast<int>(ResetDelayMs));
        TResult result = ResetBmc();
        if (result != rcSuccess) {
            state.ForbidRetry();
            return result;
        }
        result = WaitForBmc(1);
        if (result == rcSuccess) break;
        if (result != rcInterrupted && secondResetAllowed && timings.RebootBMCAndGetVersionAgain != 0 && !repeated) {
            gMessenger->Print(levelNormal, "\n   Retry reboot BMC.\n");
            repeated = true;
            continue;
        }
        state.ForbidRetry();
        return result;
    }
    const TResult result = devices->ReadDeviceVersion(record);
    if (result != rcSuccess) {
        state.ForbidRetry();
        return result;
    }
    ShowUpdateVersionTable(record, image);
    if (!devices->IsSameVersion(record, image)) {
        gMessenger->Print(levelNormal, "   Current Firmware version and Image Firmware version are not the same!!\n");
        return rcFailed;
    }
    return rcSuccess;
}

TResult TAttemptEnding::EndInterruptedAttempt(uint8_t cancelNeeded)
{
    state.ForbidRetry();
    // Once flashing has started a cancel could leave the BMC half flashed.
    if (cancelNeeded && state.interrupts.Stage() == stageStoppable) (void)CancelUpdate();
    return rcInterrupted;
}

// A failed attempt's report carries its own reason; the next attempt starts
// without it, so the run's final report never shows a reason of an earlier try.
void TAttemptEnding::ReportAttemptResult(TResult result)
{
    gMessenger->ReportFinalResult(result);
    gMessenger->ForgetFailureReason();
}

TResult TAttemptEnding::EndFailedAttempt(TResult result, uint8_t cancelNeeded)
{
    if (!gMessenger) return result;
    if (result == rcInterrupted) return EndInterruptedAttempt(cancelNeeded);
    state.interrupts.SetStage(stageStoppable); // what follows only cleans up and retries
    if (state.retry.retryAllowed) {
        if (state.retry.retryCount < timings.FirmwareUpdateRetry) {
            ReportAttemptResult(result);
            gMessenger->Print(levelNormal, "   Firmware update failed \n");
            if (PrepareRetry(cancelNeeded) == rcInterrupted) return rcInterrupted;
        } else {
            (void)GiveUpUpdate(cancelNeeded);
        }
    } else if (cancelNeeded) {
        gMessenger->Print(levelNormal, "   Firmware update failed \n");
        (void)CancelUpdate();
    }
    return result;
}
