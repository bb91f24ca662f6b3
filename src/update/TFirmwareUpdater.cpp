// The updater object's life, the copy of its timing settings and the
// update runs of the three types.
#include "update/TFirmwareUpdater.h"

#include <new>

#include "update/TKcsDelivery.h"
#include "update/TLocalProcedure.h"
#include "update/TRemoteProcedure.h"
#include "update/TUsbDelivery.h"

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

TResult TFirmwareUpdater::RunProcedure(TUpdateProcedure& procedure)
{
    flash = TFlashRecord();
    const TUpdateRunParts parts = {state, steps, ending, timings, GetClearPrivateStorage() != 0, flash};
    TUpdateRun run(procedure, parts);
    return run.Run();
}

TResult TFirmwareUpdater::UpdateFromKcs()
{
    TKcsDelivery delivery(steps, timings);
    TLocalProcedure procedure(true, delivery, steps, ending, scratchpadSize);
    return RunProcedure(procedure);
}

TResult TFirmwareUpdater::UpdateFromUsb()
{
    TUsbDelivery delivery(steps, timings, scratchpadSize);
    TLocalProcedure procedure(false, delivery, steps, ending, scratchpadSize);
    return RunProcedure(procedure);
}

TResult TFirmwareUpdater::UpdateFromRemote()
{
    TRemoteProcedure procedure(steps, ending);
    return RunProcedure(procedure);
}
