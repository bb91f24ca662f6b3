// Creation and destruction of the process-wide objects for one test.
#include "support/ProcessObjects.h"

#include "cmdline/OptionTable.h"
#include "frame/ProcessObjects.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "scratchpad/TScratchpadDisk.h"
#include "settings/TConfiguration.h"
#include "transport/TMessagingInterfaces.h"
#include "update/TFirmwareUpdater.h"
#include "update/TTargetDevices.h"

// Builds the global objects for one test and tears them down again. The constructor goes ahead
// only when the global pointers it checks are null, and && stops at the first step that fails, so
// gFirmwareImage is used only after CreateProcessObjects succeeded. The destructor runs its steps
// even when ok is false.
TProcessObjects::TProcessObjects()
{
    const bool fresh = !gMessenger && !gConfiguration && !gTargetDevices && !gFirmwareImage && !gScratchpadDisk &&
                       !gFirmwareUpdater && !gTransport;
    ok = fresh && CreateProcessObjects() && gFirmwareImage->CreateFileList() == rcSuccess;
    ResetOptionSeen();
}

TProcessObjects::~TProcessObjects()
{
    DestroyTransport();
    // Null when creation stopped early; the list goes while its owner still exists.
    if (gFirmwareImage) (void)gFirmwareImage->FreeFileList();
    DestroyProcessObjects();
    ResetOptionSeen();
}
