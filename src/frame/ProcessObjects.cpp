// Creation and destruction of the process-wide objects in the run's order.
#include "frame/ProcessObjects.h"

#include "commands/TFirmwareCommands.h"
#include "frame/CommandChannelSetup.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "scratchpad/TScratchpadDisk.h"
#include "settings/TConfiguration.h"
#include "update/TFirmwareUpdater.h"
#include "update/TTargetDevices.h"

namespace {

// The image checks compare the image's board type with the one the BMC names.
// context is the command set the frame built over the channel.
TResult AskBmcBoardType(void* context, uint32_t* boardType)
{
    return static_cast<TFirmwareCommands*>(context)->SendGetBoardType(boardType);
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
    gFirmwareImage->SetBoardTypeSource({AskBmcBoardType, &ProcessFirmwareCommands()});
    if (CreateScratchpadDisk() != rcSuccess) return false;
    if (CreateFirmwareUpdater() != rcSuccess) return false;
    // The objects act on the settings record, which alone the command line
    // and the configuration file write.
    gTargetDevices->UseSettings(gConfiguration);
    gTargetDevices->UseCommands(&ProcessFirmwareCommands());
    gFirmwareImage->UseSettings(gConfiguration);
    gFirmwareUpdater->UseObjects(
        {gConfiguration, gTargetDevices, gFirmwareImage, gScratchpadDisk, &ProcessFirmwareCommands()});
    ClearCommandChannel();
    return true;
}

void DestroyProcessObjects()
{
    ClearCommandChannel();
    (void)DestroyScratchpadDisk();
    (void)DestroyFirmwareUpdater();
    (void)DestroyTargetDevices();
    (void)DestroyFirmwareImage();
    (void)DestroyConfiguration();
    (void)DestroyMessenger();
}
