// TFirmwareUpdater: drives the BMC's firmware-update procedures. Holds the
// update type, the retry state of an attempt and its own copies of the
// twelve timing and retry settings, taken once before the command line is
// read; the steps and the endings of the attempts are classes of their own.
#pragma once
#include <cstdint>
#include <functional>

#include "base/ResultCodes.h"
#include "base/ScratchpadSize.h"
#include "settings/TConfiguration.h"
#include "update/TAttemptEnding.h"
#include "update/TRetryState.h"
#include "update/TUpdateSteps.h"
#include "update/TUpdateTimings.h"

enum TUpdateType : int32_t { UpdateUsb = 0, UpdateRemote = 1, UpdateKcs = 2 };
// "remote", "kcs", and "usb" for every other value.
inline const char* UpdateTypeName(int32_t type)
{
    switch (type) {
    case UpdateRemote: return "remote";
    case UpdateKcs: return "kcs";
    default: return "usb";
    }
}

struct TDeviceRecord;
struct TImageRecord;

// The state that belongs to one update attempt.
struct TUpdateAttempt;

// What the common entry of the local update types hands on.
struct TUpdateTarget {
    TDeviceRecord* device = nullptr;
    TImageRecord* image = nullptr;
    bool proceed = false; // false: the entry ends with the result returned
};

class TImageDelivery;

class TFirmwareUpdater {
public:
    TFirmwareUpdater() = default;
    TFirmwareUpdater(const TFirmwareUpdater&) = delete;
    TFirmwareUpdater& operator=(const TFirmwareUpdater&) = delete;

    // Copies the twelve settings from the key table, or sets their
    // defaults when there is none.
    void LoadTimings(const TKeyEntry* keyTable);
    // The copies; the frame hands IPMICommandRetry on to the command channel.
    TUpdateTimings& Timings() { return timings; }
    const TUpdateTimings& Timings() const { return timings; }

    void SetUpdateType(int32_t type) { UpdateType = type; }
    int32_t GetUpdateType() const { return UpdateType; }
    void SetClearPrivateStorage(uint8_t flag) { clearPrivateStorage = flag; }
    uint8_t GetClearPrivateStorage() const { return clearPrivateStorage; }

    // The update procedures of the three update types.
    [[nodiscard]] TResult UpdateFromUsb();
    [[nodiscard]] TResult UpdateFromRemote();
    [[nodiscard]] TResult UpdateFromKcs();

    // Sets and reads the BMC's firmware update time-out; never fails.
    void ExchangeTimeoutValue();

    // Whether the last attempt left the update to be repeated.
    uint8_t RetryAllowed() const { return retry.retryAllowed; }
    // True once the BMC accepted a command that starts flashing.
    bool Flashed() const { return flashed; }

private:
    // Common entry of the usb and kcs types: checks, image validation,
    // version table, permission and the time-out value.
    [[nodiscard]] TResult PrepareUpdateEntry(int32_t type, TUpdateTarget& target);
    // The checks of the common entry: objects present, image read and
    // validated, image matched to the device, version table, permission.
    // Everything of the entry but the time-out value.
    [[nodiscard]] TResult CheckUpdateEntry(int32_t type, TUpdateTarget& target);
    // Repeats a failed attempt while it leaves retryAllowed set.
    [[nodiscard]] TResult RunAttempts(const std::function<TResult()>& attempt);

    // One usb or kcs attempt: the checks, the idle check, the delivery
    // prepared, the update opened, the image delivered, flashed, verified;
    // the delivery released; a failure ended and perhaps prepared again.
    [[nodiscard]] TResult RunLocalAttempt(const char* name, TImageRecord* image, TImageDelivery& delivery);
    [[nodiscard]] TResult RunKcsUpdate(const char* name, TImageRecord* image);
    [[nodiscard]] TResult RunUsbUpdate(const char* name, TImageRecord* image);
    // sizeMB = (s >> 20) + 1 kept to 8 bits, sizeKB = (s >> 10) + 100.
    void SetScratchpadSize(uint32_t imageFileSize);
    // Sets retryAllowed and opens the update (Phase 1 or Init); another
    // update on the BMC clears retryAllowed and the attempt's cancel.
    [[nodiscard]] TResult OpenAttemptUpdate(TUpdateAttempt& attempt, uint8_t version);
    // The result of an opening step whose requests the answer history
    // holds: "already in progress" after an unanswered attempt is our own
    // update (the step's failure code with the retry flag, to be cancelled
    // and retried); without one another update runs, which is left alone.
    [[nodiscard]] TResult SettleOpening(TUpdateAttempt& attempt, TResult result, TResult stepFailure);
    // Once the BMC has the image: optional image status, start flashing,
    // poll to 100 percent, then reset, wait and verify.
    [[nodiscard]] TResult FlashAndVerify(TUpdateAttempt& attempt, uint8_t version, TImageRecord* image,
                                         bool secondResetAllowed);

    // Starts flashing (Update Firmware, or Phase 3) and polls the status to
    // 100 percent; a start that failed once sent is checked against the
    // BMC's status before it counts as refused. remoteForm: the remote
    // type's Update Firmware, sent without the step's messages.
    [[nodiscard]] TResult FlashToCompletion(TUpdateAttempt& attempt, uint8_t version, bool remoteForm);
    enum TFlashState : uint8_t { flashNotStarted, flashUnknown, flashRunning, flashComplete };
    // Asks the BMC after a failed start whether it flashes all the same.
    [[nodiscard]] TFlashState AskFlashAfterFailedStart();

    [[nodiscard]] TResult RunRemoteProcedure();
    [[nodiscard]] TResult RunRemoteUpdate(const TDeviceRecord* device);
    [[nodiscard]] TResult RunRemoteSteps(TUpdateAttempt& attempt, uint8_t version);
    [[nodiscard]] TResult RetrieveRemoteImage(uint8_t version, uint8_t taskId);
    [[nodiscard]] TResult FinishRemoteUpdate(TUpdateAttempt& attempt);

    // Runs an attempt's steps once the update may be open: an exception
    // that escapes them ends the attempt with rcFailed and no retry, the
    // update left to be cancelled unless flashing has started.
    [[nodiscard]] TResult GuardAttemptSteps(TUpdateAttempt& attempt, const std::function<TResult()>& steps);
    // An exception that escapes an update procedure becomes rcFailed, so the
    // run still ends with its final report.
    [[nodiscard]] TResult GuardProcedure(const std::function<TResult()>& procedure);

    uint8_t clearPrivateStorage = 0;
    int32_t UpdateType = UpdateUsb;
    TUpdateTimings timings;
    TRetryState retry;
    bool flashed = false;
    TScratchpadSize scratchpadSize;
    TUpdateSteps steps{timings};
    TAttemptEnding ending{timings, retry};
};

extern TFirmwareUpdater* gFirmwareUpdater;
[[nodiscard]] TResult CreateFirmwareUpdater();
[[nodiscard]] TResult DestroyFirmwareUpdater();
