// TFirmwareUpdater: drives the BMC's firmware-update procedures. Holds the
// update type, the state of the attempts and its own copies of the twelve
// timing and retry settings, taken once before the command line is read;
// each update type's steps run in the one order of an update run.
#pragma once
#include <cstdint>

#include "base/ResultCodes.h"
#include "base/UpdateChoices.h"
#include "base/ScratchpadSize.h"
#include "settings/TConfiguration.h"
#include "update/TAttemptEnding.h"
#include "update/TAttemptState.h"
#include "update/TUpdateObjects.h"
#include "update/TUpdateProcedure.h"
#include "update/TUpdateRun.h"
#include "update/TUpdateSteps.h"
#include "update/TUpdateTimings.h"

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

    // The objects the procedures work on, the settings record among them,
    // which gives the update type and the clear-private-storage flag.
    void UseObjects(const TUpdateObjects& given) { objects = given; }
    int32_t GetUpdateType() const { return objects.settings ? objects.settings->UpdateType() : UpdateUsb; }
    uint8_t GetClearPrivateStorage() const { return objects.settings ? objects.settings->ClearPrivateStorage() : 0; }

    // The update procedures of the three update types.
    [[nodiscard]] TResult UpdateFromUsb();
    [[nodiscard]] TResult UpdateFromRemote();
    [[nodiscard]] TResult UpdateFromKcs();

    // Sets and reads the BMC's firmware update time-out; never fails.
    void ExchangeTimeoutValue() { steps.ExchangeTimeoutValue(); }

    // Whether the last attempt left the update to be repeated.
    uint8_t RetryAllowed() const { return state.retry.retryAllowed; }
    // True once the BMC may have started flashing in this run.
    bool Flashed() const { return flash.flashed; }
    // False when Flashed rests on a lost answer rather than on the BMC's word.
    bool FlashCertain() const { return flash.certain; }

private:
    // Runs one update run of a type's procedure over this object's state.
    [[nodiscard]] TResult RunProcedure(TUpdateProcedure& procedure);

    TUpdateObjects objects;
    TUpdateTimings timings;
    TAttemptState state;
    TFlashRecord flash;
    TScratchpadSize scratchpadSize;
    TUpdateSteps steps{timings, state.interrupts, objects};
    TAttemptEnding ending{timings, state, objects};
};

extern TFirmwareUpdater* gFirmwareUpdater;
[[nodiscard]] TResult CreateFirmwareUpdater();
[[nodiscard]] TResult DestroyFirmwareUpdater();
