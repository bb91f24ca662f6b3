// TFirmwareUpdater: drives the BMC's firmware-update commands. Holds the
// update type, the flags of an attempt and its own copies of the twelve
// timing and retry settings, taken once before the command line is read.
#pragma once
#include <cstdint>
#include <functional>

#include "base/ResultCodes.h"
#include "base/ScratchpadSize.h"
#include "settings/TConfiguration.h"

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

// What the Get Firmware Update Status poll waits for.
enum TStatusKind : uint8_t { statusFlashing = 1, statusRemoteTransfer = 2 };

// What a Set Remote Firmware Update Config call tells the BMC about the
// interface that delivers a local image.
enum TInbandInterface : uint8_t { inbandScratchpad = 0, inbandKcs = 1 };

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

class TFirmwareUpdater {
public:
    void LoadTimings(const TKeyEntry* keyTable);

    void SetUpdateType(int32_t type) { UpdateType = type; }
    int32_t GetUpdateType() const { return UpdateType; }
    void SetClearPrivateStorage(uint8_t flag) { clearPrivateStorage = flag; }
    uint8_t GetClearPrivateStorage() const { return clearPrivateStorage; }

    // The update procedures of the three update types.
    [[nodiscard]] TResult UpdateFromUsb();
    [[nodiscard]] TResult UpdateFromRemote();
    [[nodiscard]] TResult UpdateFromKcs();

    // Common entry of the usb and kcs types: checks, image validation,
    // version table, permission and the time-out value.
    [[nodiscard]] TResult PrepareUpdateEntry(int32_t type, TUpdateTarget& target);
    // Sets and reads the BMC's firmware update time-out; never fails.
    void ExchangeTimeoutValue();

    // Steps shared by the update types.
    [[nodiscard]] TResult CheckUpdateIdle();
    [[nodiscard]] TResult RunPhaseOne(const TScratchpadSize& size);
    [[nodiscard]] TResult InitiateUpdate(uint8_t version, const TScratchpadSize& size, uint8_t* taskId);
    [[nodiscard]] TResult SetInbandRetrieve(uint8_t version, uint8_t taskId, uint8_t value);
    [[nodiscard]] TResult RunPhaseTwo();
    [[nodiscard]] TResult RetrieveImage(uint8_t version, uint8_t taskId);
    [[nodiscard]] TResult RunPhaseThree();
    [[nodiscard]] TResult RunUpdateFirmware(uint8_t version, uint8_t taskId);
    [[nodiscard]] TResult SetImageStatus();
    [[nodiscard]] TResult PollUpdateStatus(uint8_t kind);
    [[nodiscard]] TResult WaitImageTransfer();

    // The kcs type.
    [[nodiscard]] TResult RunKcsUpdate(const char* name, TImageRecord* image);
    [[nodiscard]] TResult RunKcsPhaseTwo(const char* imageFileName);
    [[nodiscard]] TResult TransferImageChunks(uint8_t version, uint8_t taskId, const char* imageFileName,
                                              uint16_t length);

    // The usb type: the image goes onto the BMC's scratchpad disk.
    [[nodiscard]] TResult RunUsbUpdate(const char* name, TImageRecord* image);
    [[nodiscard]] TResult DetectUsbDevice();
    [[nodiscard]] TResult UploadImageToUsb(const char* imageFileName);

    // The remote type.
    [[nodiscard]] TResult RunRemoteUpdate(const TDeviceRecord* device);
    [[nodiscard]] TResult RetrieveRemoteImage(uint8_t version, uint8_t taskId);

    // Reset, wait, verify, retry and cancel.
    [[nodiscard]] TResult WaitForBmc(uint8_t checkVersion);
    [[nodiscard]] TResult WaitAfterReboot();
    [[nodiscard]] TResult CancelUpdate();
    [[nodiscard]] TResult GiveUpUpdate(uint8_t cancelNeeded);
    [[nodiscard]] TResult PrepareRetry(uint8_t cancelNeeded);
    [[nodiscard]] TResult RebootAndVerify(TDeviceRecord* record, TImageRecord* image, bool secondResetAllowed);
    [[nodiscard]] TResult EndFailedAttempt(TResult result, uint8_t cancelNeeded);
    // Ends an interrupted attempt: the cancel (before flashing only), no
    // retry and no reset; rcInterrupted.
    [[nodiscard]] TResult EndInterruptedAttempt(uint8_t cancelNeeded);

    // Whether the running attempt may be repeated, and how often it was.
    uint8_t RetryAllowed() const { return retryAllowed; }
    // True once the BMC accepted a command that starts flashing.
    bool Flashed() const { return flashed; }
    uint16_t RetryCount() const { return retryCount; }

    uint8_t clearPrivateStorage = 0;
    uint8_t newPhaseOne = 1;
    int32_t UpdateType = UpdateUsb;

    uint16_t PhaseOneWaitingTime = 0;
    uint16_t PhaseTwoWaitingTime = 0;
    uint16_t FwUpdateWaitingTime = 0;
    uint16_t FwRebootWaitingTime = 0;
    uint16_t ImageTransferWaitingTime = 0;
    uint16_t USBDeviceSearchingRetry = 0;
    uint16_t IPMICommandRetry = 0;
    uint16_t FirmwareUpdateRetry = 0;
    uint16_t FirmwareUpdateTimeoutValue = 0;
    uint16_t PostFwRebootWaitingTime = 0;
    uint16_t RequestDataLength = 0;
    uint16_t RebootBMCAndGetVersionAgain = 0;

private:
    // The retry tests set an attempt's retry state directly.
    friend class TUpdaterProbe;

    // sizeMB = (s >> 20) + 1 kept to 8 bits, sizeKB = (s >> 10) + 100.
    void SetScratchpadSize(uint32_t imageFileSize);

    // The checks of the common entry: objects present, image read and
    // validated, image matched to the device, version table, permission.
    // Everything of the entry but the time-out value.
    [[nodiscard]] TResult CheckUpdateEntry(int32_t type, TUpdateTarget& target);
    // Repeats a failed attempt while it leaves retryAllowed set.
    [[nodiscard]] TResult RunAttempts(const std::function<TResult()>& attempt);
    // Ends a failed remote attempt: report, cancel and retry lines, no reset.
    [[nodiscard]] TResult EndFailedRemoteAttempt(TResult result, uint8_t cancelNeeded);
    [[nodiscard]] TResult RunRemoteProcedure();
    [[nodiscard]] TResult RunRemoteSteps(TUpdateAttempt& attempt, uint8_t version);
    [[nodiscard]] TResult FinishRemoteUpdate(TUpdateAttempt& attempt);
    // Sets retryAllowed and opens the update (Phase 1 or Init); another
    // update on the BMC clears retryAllowed and the attempt's cancel.
    [[nodiscard]] TResult OpenAttemptUpdate(TUpdateAttempt& attempt, uint8_t version);
    // The result of an opening step whose requests the answer history
    // holds: "already in progress" after an unanswered attempt is our own
    // update (the step's failure code with the retry flag, to be cancelled
    // and retried); without one another update runs, which is left alone.
    [[nodiscard]] TResult SettleOpening(TUpdateAttempt& attempt, TResult result, TResult stepFailure);
    // Starts flashing (Update Firmware, or Phase 3) and polls the status to
    // 100 percent; a start that failed once sent is checked against the
    // BMC's status before it counts as refused. remoteForm: the remote
    // type's Update Firmware, sent without the step's messages.
    [[nodiscard]] TResult FlashToCompletion(TUpdateAttempt& attempt, uint8_t version, bool remoteForm);
    enum TFlashState : uint8_t { flashNotStarted, flashUnknown, flashRunning, flashComplete };
    // Asks the BMC after a failed start whether it flashes all the same.
    [[nodiscard]] TFlashState AskFlashAfterFailedStart();
    // Runs an attempt's steps once the update may be open: an exception
    // that escapes them ends the attempt with rcFailed and no retry, the
    // update left to be cancelled unless flashing has started.
    [[nodiscard]] TResult GuardAttemptSteps(TUpdateAttempt& attempt, const std::function<TResult()>& steps);
    // An exception that escapes an update procedure becomes rcFailed, so the
    // run still ends with its final report.
    [[nodiscard]] TResult GuardProcedure(const std::function<TResult()>& procedure);
    // Once the BMC has the image: optional image status, start flashing,
    // poll to 100 percent, then reset, wait and verify.
    [[nodiscard]] TResult FlashAndVerify(TUpdateAttempt& attempt, uint8_t version, TImageRecord* image,
                                         bool secondResetAllowed);
    [[nodiscard]] TResult RunUsbSteps(TUpdateAttempt& attempt, uint8_t version, TImageRecord* image);
    [[nodiscard]] TResult RunKcsSteps(TUpdateAttempt& attempt, uint8_t version, TImageRecord* image);

    uint8_t retryAllowed = 0;
    bool flashed = false;
    uint16_t retryCount = 0;
    TScratchpadSize scratchpadSize;
};

extern TFirmwareUpdater* gFirmwareUpdater;
[[nodiscard]] TResult CreateFirmwareUpdater();
[[nodiscard]] TResult DestroyFirmwareUpdater();
