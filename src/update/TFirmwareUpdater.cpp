// The updater object's life and the copy of its timing settings.
#include "update/TFirmwareUpdater.h"

#include <new>

TFirmwareUpdater* gFirmwareUpdater = nullptr;

[[nodiscard]] TResult CreateFirmwareUpdater()
{
    if (gFirmwareUpdater) return rcSuccess;
    gFirmwareUpdater = new (std::nothrow) TFirmwareUpdater();
    if (!gFirmwareUpdater) return rcFailed;
    return rcSuccess;
}

[[nodiscard]] TResult DestroyFirmwareUpdater()
{
    delete gFirmwareUpdater;
    gFirmwareUpdater = nullptr;
    return rcSuccess;
}

void TFirmwareUpdater::LoadTimings(const TKeyEntry* keyTable)
{
    if (!keyTable) {
        timings.PhaseOneWaitingTime = 30;
        timings.PhaseTwoWaitingTime = 180;
        timings.FwUpdateWaitingTime = 400;
        timings.FwRebootWaitingTime = 90;
        timings.ImageTransferWaitingTime = 5;
        timings.USBDeviceSearchingRetry = 4;
        timings.IPMICommandRetry = 4;
        timings.FirmwareUpdateRetry = 4;
        timings.FirmwareUpdateTimeoutValue = 3600;
        timings.PostFwRebootWaitingTime = 8;
        timings.RequestDataLength = 180;
        timings.RebootBMCAndGetVersionAgain = 0;
        return;
    }
    timings.PhaseOneWaitingTime = keyTable[keyPhaseOneWaitingTime].value;
    timings.PhaseTwoWaitingTime = keyTable[keyPhaseTwoWaitingTime].value;
    timings.FwUpdateWaitingTime = keyTable[keyFwUpdateWaitingTime].value;
    timings.FwRebootWaitingTime = keyTable[keyFwRebootWaitingTime].value;
    timings.ImageTransferWaitingTime = keyTable[keyImageTransferWaitingTime].value;
    timings.USBDeviceSearchingRetry = keyTable[keyUSBDeviceSearchingRetry].value;
    timings.IPMICommandRetry = keyTable[keyIPMICommandRetry].value;
    timings.FirmwareUpdateRetry = keyTable[keyFirmwareUpdateRetry].value;
    timings.FirmwareUpdateTimeoutValue = keyTable[keyFirmwareUpdateTimeoutValue].value;
    timings.PostFwRebootWaitingTime = keyTable[keyPostFwRebootWaitingTime].value;
    timings.RequestDataLength = keyTable[keyRequestDataLength].value;
    timings.RebootBMCAndGetVersionAgain = keyTable[keyRebootBMCAndGetVersionAgain].value;
}
