// Creation and destruction of the process-wide objects in the run's order.
#include "frame/ProcessObjects.h"

#include "commands/FirmwareCommands.h"
#include "frame/CommandChannelSetup.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "scratchpad/TScratchpadDisk.h"
#include "settings/TConfiguration.h"
#include "update/TFirmwareUpdater.h"
#include "update/TTargetDevices.h"

namespace {

// The image checks compare the image's board type with the one the BMC names.
TResult AskBmcBoardType(void*, uint32_t* boardType)
{
    return SendGetBoardType(boardType);
}

} // namespace

bool CreateProcessObjects()
{
    // Every object is needed by later stages; a run without one of them
    // cannot go on in order.
    if (CreateMessenger() != rcSuccess) return false;
    if (CreateConfiguration() != rcSuccess) return false;
    if (CreateTargetDevices() != rcSuccess) return false;
    if (CreateFirmwareImage() != rcSuccess) return false;
    gFirmwareImage->SetBoardTypeSource({AskBmcBoardType, nullptr});
    if (CreateScratchpadDisk() != rcSuccess) return false;
    if (CreateFirmwareUpdater() != rcSuccess) return false;
    // The objects act on the settings record, which alone the command line
    // and the configuration file write.
    gTargetDevices->UseSettings(gConfiguration);
    gFirmwareImage->UseSettings(gConfiguration);
    gFirmwareUpdater->UseObjects({gConfiguration, gTargetDevices, gFirmwareImage, gScratchpadDisk});
    HandOverCommandChannel();
    return true;
}

void DestroyProcessObjects()
{
    TakeBackCommandChannel();
    (void)DestroyScratchpadDisk();
    (void)DestroyFirmwareUpdater();
    (void)DestroyTargetDevices();
    (void)DestroyFirmwareImage();
    (void)DestroyConfiguration();
    (void)DestroyMessenger();
}
