// The state of one update attempt: whether a failure must cancel the update
// on the BMC, the task the BMC gave the update, and the record that receives
// the BMC's versions once the new firmware runs.
#pragma once
#include <cstdint>

#include "base/ResultCodes.h"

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

// The checks of a usb or kcs attempt's input: 57 for a missing device name,
// image record, scratchpad or configuration object, 2 for an image without
// a file name, each with its message; 0 when all is there.
[[nodiscard]] TResult CheckAttemptInput(const char* name, const TImageRecord* image);
