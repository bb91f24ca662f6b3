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
        PhaseOneWaitingTime = 30;
        PhaseTwoWaitingTime = 180;
        FwUpdateWaitingTime = 400;
        FwRebootWaitingTime = 90;
        ImageTransferWaitingTime = 5;
        USBDeviceSearchingRetry = 4;
        IPMICommandRetry = 4;
        FirmwareUpdateRetry = 4;
        FirmwareUpdateTimeoutValue = 3600;
        PostFwRebootWaitingTime = 8;
        RequestDataLength = 180;
        RebootBMCAndGetVersionAgain = 0;
        return;
    }
    PhaseOneWaitingTime = keyTable[keyPhaseOneWaitingTime].value;
    PhaseTwoWaitingTime = keyTable[keyPhaseTwoWaitingTime].value;
    FwUpdateWaitingTime = keyTable[keyFwUpdateWaitingTime].value;
    FwRebootWaitingTime = keyTable[keyFwRebootWaitingTime].value;
    ImageTransferWaitingTime = keyTable[keyImageTransferWaitingTime].value;
    USBDeviceSearchingRetry = keyTable[keyUSBDeviceSearchingRetry].value;
    IPMICommandRetry = keyTable[keyIPMICommandRetry].value;
    FirmwareUpdateRetry = keyTable[keyFirmwareUpdateRetry].value;
    FirmwareUpdateTimeoutValue = keyTable[keyFirmwareUpdateTimeoutValue].value;
    PostFwRebootWaitingTime = keyTable[keyPostFwRebootWaitingTime].value;
    RequestDataLength = keyTable[keyRequestDataLength].value;
    RebootBMCAndGetVersionAgain = keyTable[keyRebootBMCAndGetVersionAgain].value;
}
