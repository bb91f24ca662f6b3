// No header of its own: part of TFirmwareUpdater (update/TFirmwareUpdater.h).
// The usb update type: over KCS the BMC opens an update and presents its
// scratchpad, a virtual USB disk; the program finds the disk, copies the
// image onto it and tells the BMC to flash it from there.
#include "base/TextValues.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "platform/Clock.h"
#include "scratchpad/TScratchpadDisk.h"
#include "update/TFirmwareUpdater.h"
#include "update/UpdateAttempt.h"
#include "update/UpdateInterrupt.h"

namespace {

const uint32_t SearchPauseMs = 2500;
const int CopyAttempts = 6;

} // namespace

TResult TFirmwareUpdater::UpdateFromUsb()
{
    return GuardProcedure([&]() {
        TUpdateTarget target;
        const TResult result = PrepareUpdateEntry(UpdateUsb, target);
        if (!target.proceed) return result;
        return RunAttempts([&]() { return RunUsbUpdate(target.device->name, target.image); });
    });
}

TResult TFirmwareUpdater::RunUsbUpdate(const char* name, TImageRecord* image)
{
    if (!gMessenger) return rcInternalError;
    retryAllowed = 0;
    TUpdateAttempt attempt;
    attempt.Start(name);
    SetInterruptStage(stageStoppable);
    const TResult input = CheckAttemptInput(name, image);
    if (input != rcSuccess) return input;
    const uint8_t version = gConfiguration->CommandVersionSet() ? 1 : 0;
    // A validated image is below 4 GiB; the BMC's size fields are 32-bit.
    SetScratchpadSize(static_cast<uint32_t>(image->fileSize));

    TResult result = CheckUpdateIdle();
    if (result != rcSuccess) return result;
    result = gScratchpadDisk->OpenWmi();
    if (result != rcSuccess) {
        gMessenger->Print(levelError, "\n   Initiate COM and WMI service failed\n");
        gScratchpadDisk->CloseWmi();
        return result;
    }

    result = GuardAttemptSteps(attempt, [&]() {
        const TResult opened = OpenAttemptUpdate(attempt, version);
        return opened == rcSuccess ? RunUsbSteps(attempt, version, image) : opened;
    });
    gScratchpadDisk->CloseWmi();
    if (result == rcSuccess) {
        retryAllowed = 0;
        gMessenger->Print(levelNormal, "\n   Firmware update successful \n");
        return rcSuccess;
    }
    return EndFailedAttempt(result, attempt.cancelNeeded);
}

TResult TFirmwareUpdater::RunUsbSteps(TUpdateAttempt& attempt, uint8_t version, TImageRecord* image)
{
    // The BMC is asked for the disk before the search, so it is there to find.
    TResult result = version ? SetInbandRetrieve(1, attempt.taskId, inbandScratchpad) : RunPhaseTwo();
    if (result == rcSuccess && version) result = RetrieveImage(1, attempt.taskId);
    if (result != rcSuccess) return result;

    // The disk must hold what the opening request reserved.
    gScratchpadDisk->SetMinimumSize(ScratchpadMinimumBytes(scratchpadSize, newPhaseOne != 0 || version != 0));
    gScratchpadDisk->SetImageFileName(gConfiguration->ScratchpadFilename());
    gScratchpadDisk->SetInterruptCheck(CheckInterrupt);
    result = DetectUsbDevice();
    if (result == rcInterrupted) return result;
    if (result != rcSuccess) {
        gMessenger->Print(levelStatus, "\r   Detecting USB Device timeout\n");
        gMessenger->Print(levelDetail, "   Detecting USB Device timeout\n");
        gMessenger->Print(levelError, "   USB Device is not found\n");
        return CombineResultCodes(rcDetectUsbFailed, rcRetryLimitFlag);
    }
    gMessenger->Print(levelDetail, "\n   USB Device is found\n");
    gMessenger->Print(levelStatus, "\r   Detecting USB Device ... OK \n");

    result = UploadImageToUsb(image->fileName.c_str());
    if (result == rcSuccess) result = WaitImageTransfer();
    if (result != rcSuccess) return result;
    return FlashAndVerify(attempt, version, image, true);
}

TResult TFirmwareUpdater::DetectUsbDevice()
{
    if (!gMessenger) return rcInternalError;
    if (!gScratchpadDisk) {
        gMessenger->Print(levelDetail, "\n   Error on searching USB disk (write firmware handler error). \n");
        return rcInternalError;
    }
    const uint32_t attempts = static_cast<uint32_t>(USBDeviceSearchingRetry) + 1;
    TResult result = rcScratchpadNotFound;
    for (uint32_t i = 0; i < attempts; ++i) {
        gMessenger->Print(levelDetail, "\n   Detecting USB Device\n");
        gMessenger->ShowSpinner(static_cast<int>(i), "   Detecting USB Device ...");
        result = gScratchpadDisk->FindUsbDisk();
        if (result == rcSuccess) return rcSuccess;
        // The last failed search waits too.
        PlatformClock().SleepMilliseconds(SearchPauseMs);
        if (CheckInterrupt() != rcSuccess) return rcInterrupted;
        gMessenger->Print(levelDetail, "\n   Wait %d ms before detecting USB device again\n",
                          static_cast<int>(SearchPauseMs));
    }
    return result;
}

TResult TFirmwareUpdater::UploadImageToUsb(const char* imageFileName)
{
    if (!gMessenger) return rcInternalError;
    if (!gScratchpadDisk) {
        gMessenger->Print(levelDetail,
                          "\n   Error on copying firmware image file to USB drive (write firmware handler error). \n");
        return rcInternalError;
    }
    if (IsEmptyText(imageFileName)) {
        gMessenger->Print(
            levelDetail,
            "\n   Error on copying firmware image file to USB drive (firmware image filename buffer error). \n");
        return rcInternalError;
    }
    gMessenger->Print(levelNormal, "\n   Uploading Firmware Image ... ");
    for (int i = 0; i < CopyAttempts; ++i) {
        if (i > 0) gMessenger->Print(levelNormal, "\r   Uploading Firmware Image ... retry %d", i);
        const TResult copied = gScratchpadDisk->CopyImageToDisk(imageFileName);
        if (copied == rcInterrupted) return rcInterrupted;
        if (copied == rcSuccess) {
            gMessenger->Print(levelNormal, "\n   Uploading Firmware Image OK!\n");
            return rcSuccess;
        }
    }
    gMessenger->Print(levelError, "\n   Uploading Firmware Image Failed!\n");
    return CombineResultCodes(rcCopyImageFailed, rcRetryLimitFlag);
}
