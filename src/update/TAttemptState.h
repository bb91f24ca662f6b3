// TAttemptState: the state of the attempts of one update run in one place:
// whether a failed attempt may be repeated and how often one was, whether a
// failure must cancel the update on the BMC, the task the BMC gave the
// update, the record of the BMC's versions afterwards and the interrupt stage.
#pragma once
#include <cstdint>

#include "update/TRetryState.h"
#include "update/TStepOutcome.h"
#include "update/TTargetDevices.h"
#include "update/UpdateInterrupt.h"

class TAttemptState {
public:
    // Read freely; written only by the operations below.
    TRetryState retry;
    uint8_t cancelNeeded = 1;
    // Filled in by the steps: the task of the open update, the command
    // form and the versions read after the update.
    uint8_t taskId = 0;
    // 1: the integrated commands; 0: the Phase commands.
    uint8_t version = 0;
    TDeviceRecord device;
    TInterruptGate interrupts;

    // A new run: no attempt repeated yet.
    void StartRun();
    // A new attempt: no retry allowed yet, cancel on failure, a fresh task,
    // an empty device record that only carries the display name, the
    // stoppable stage.
    void StartAttempt(const char* deviceName);
    // The update is about to be opened: a failure from here on may repeat.
    void OpenUpdate() { retry.retryAllowed = 1; }
    // Takes over what a step reported about the attempt.
    void Apply(const TStepOutcome& outcome);
    // The attempt must not be repeated.
    void ForbidRetry() { retry.retryAllowed = 0; }
    // Another attempt follows.
    void CountRetry() { ++retry.retryCount; }
};

// Every field zero or empty (unlike the reset state of a found device).
void ClearDeviceRecord(TDeviceRecord& record);
