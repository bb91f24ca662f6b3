// The twelve timing and retry settings of an update, copied once from the
// settings before the command line is read; options given later leave them
// alone. Each field carries the name of its configuration key.
#pragma once
#include <cstdint>

struct TUpdateTimings {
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
};
