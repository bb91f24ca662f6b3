// The state of one update attempt: whether a failure must cancel the update
// on the BMC, the task the BMC gave the update, and the record that receives
// the BMC's versions once the new firmware runs.
#pragma once
#include <cstdint>

#include "update/TTargetDevices.h"

struct TImageRecord;

struct TUpdateAttempt {
    uint8_t cancelNeeded = 1;
    uint8_t taskId = 0;
    TDeviceRecord device;

    // cancelNeeded 1, taskId 0, every device field zero but the name.
    void Start(const char* deviceName);
};

// Every field zero or empty (unlike the reset state of a found device).
void ClearDeviceRecord(TDeviceRecord& record);

// The message for a missing piece of an attempt's input (device name, image
// record, scratchpad or configuration object); nullptr when all is there.
const char* FindMissingAttemptInput(const char* name, const TImageRecord* image);
