// TUpdateSteps: the update steps that more than one update type uses. Each
// sends one firmware-update command, once or repeatedly until the BMC gives
// the awaited answer or its time limit passes, and prints its progress.
#pragma once
#include <cstdint>

#include "base/ResultCodes.h"
#include "base/ScratchpadSize.h"
#include "update/TUpdateObjects.h"
#include "update/TUpdateTimings.h"
#include "update/UpdateInterrupt.h"

// What the Get Firmware Update Status poll waits for.
enum TStatusKind : uint8_t { statusFlashing = 1, statusRemoteTransfer = 2 };

// What a Set Remote Firmware Update Config call tells the BMC about the
// interface that delivers a local image.
enum TInbandInterface : uint8_t { inbandScratchpad = 0, inbandKcs = 1 };

class TUpdateSteps {
public:
    // The limits come from timings; every loop asks interrupts whether to
    // stop; objects are the run's. All must outlive the steps.
    TUpdateSteps(const TUpdateTimings& timings, TInterruptGate& interrupts, const TUpdateObjects& objects)
        : timings(timings), interrupts(interrupts), objects(objects)
    {
    }
    TUpdateSteps(const TUpdateSteps&) = delete;
    TUpdateSteps& operator=(const TUpdateSteps&) = delete;

    // 0 when no update is in progress, else a base code (the flag dropped).
    [[nodiscard]] TResult CheckUpdateIdle();
    [[nodiscard]] TResult RunPhaseOne(const TScratchpadSize& size);
    [[nodiscard]] TResult InitiateUpdate(uint8_t version, const TScratchpadSize& size, uint8_t* taskId);
    [[nodiscard]] TResult SetInbandRetrieve(uint8_t version, uint8_t taskId, uint8_t value);
    [[nodiscard]] TResult RunPhaseTwo();
    [[nodiscard]] TResult RetrieveImage(uint8_t version, uint8_t taskId);
    [[nodiscard]] TResult RunPhaseThree();
    [[nodiscard]] TResult RunUpdateFirmware(uint8_t version, uint8_t taskId);
    [[nodiscard]] TResult SetImageStatus();
    // Polls the BMC's progress (a TStatusKind) until 100 percent, for at
    // most FwUpdateWaitingTime seconds without a rise of the percentage.
    [[nodiscard]] TResult PollUpdateStatus(uint8_t kind);
    // The highest percentage the latest poll read.
    uint8_t LastStatusPercent() const { return lastStatusPercent; }
    [[nodiscard]] TResult WaitImageTransfer();
    // Sets (after a configuration file) and reads the BMC's firmware update
    // time-out; never fails.
    void ExchangeTimeoutValue();
    TInterruptGate& Interrupts() { return interrupts; }
    const TUpdateObjects& Objects() const { return objects; }
    // The command set of the run's objects; every step sends through it.
    TFirmwareCommands& Commands() const { return objects.Commands(); }

    // The form of Phase 1 that last answered: 1 the new form, 0 the legacy
    // form. The readiness poll and the scratchpad search go by it.
    uint8_t NewPhaseOne() const { return newPhaseOne; }

private:
    const TUpdateTimings& timings;
    TInterruptGate& interrupts;
    const TUpdateObjects& objects;
    uint8_t newPhaseOne = 1;
    uint8_t lastStatusPercent = 0;
};
