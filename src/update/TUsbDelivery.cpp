// The usb update type's image transfer: over KCS the BMC presents its
// scratchpad, a virtual USB disk; the program finds the disk and copies the
// image onto it.
#include "update/TUsbDelivery.h"

#include <functional>

#include "base/TextValues.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "platform/Clock.h"
#include "scratchpad/TScratchpadDisk.h"
#include "settings/TConfiguration.h"

namespace {

const uint32_t SearchPauseMs = 2500;
const int CopyAttempts = 6;

} // namespace

TResult TUsbDelivery::Prepare()
{
    TScratchpadDisk* disk = steps.Objects().scratchpad;
    if (!disk) return rcInternalError;
    const TResult result = disk->OpenWmi();
    if (result != rcSuccess) gMessenger->Print(levelError, "\n   Initiate COM and WMI service failed\n");
    return result;
}

void TUsbDelivery::Release()
{
    TScratchpadDisk* disk = steps.Objects().scratchpad;
    if (!disk) return;
    disk->CloseWmi();
    // The run's interrupt gate is not the disk's to keep.
    disk->SetInterruptCheck(AnyInterrupt);
}

TResult TUsbDelivery::Deliver(uint8_t version, uint8_t taskId, TImageSource& image)
{
    // The BMC is asked for the disk before the search, so it is there to find.
    TResult result = version ? steps.SetInbandRetrieve(1, taskId, inbandScratchpad) : steps.RunPhaseTwo();
    if (result == rcSuccess && version) result = steps.RetrieveImage(1, taskId);
    if (result != rcSuccess) return result;

    // The disk must hold what the opening request reserved.
    TScratchpadDisk* disk = steps.Objects().scratchpad;
    const TConfiguration* settings = steps.Objects().settings;
    if (!disk || !settings) return rcInternalError;
    disk->SetMinimumSize(ScratchpadMinimumBytes(size, steps.NewPhaseOne() != 0 || version != 0));
    disk->SetImageFileName(settings->ScratchpadFilename());
    disk->SetInterruptCheck(steps.Interrupts().AsCheck());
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

    result = UploadImageToUsb(image);
    if (result != rcSuccess) return result;
    return steps.WaitImageTransfer();
}

TResult TUsbDelivery::DetectUsbDevice()
{
    TScratchpadDisk* disk = steps.Objects().scratchpad;
    if (!gMessenger) return rcInternalError;
    if (!disk) {
        gMessenger->Print(levelDetail, "\n   Error on searching USB disk (write firmware handler error). \n");
        return rcInternalError;
    }
    const uint32_t attempts = static_cast<uint32_t>(timings.USBDeviceSearchingRetry) + 1;
    TResult result = rcScratchpadNotFound;
    for (uint32_t i = 0; i < attempts; ++i) {
        gMessenger->Print(levelDetail, "\n   Detecting USB Device\n");
        gMessenger->ShowSpinner(static_cast<int>(i), "   Detecting USB Device ...");
        result = disk->FindUsbDisk();
        if (result == rcSuccess) return rcSuccess;
        // The last failed search waits too.
        PlatformClock().SleepMilliseconds(SearchPauseMs);
        if (steps.Interrupts().Check() != rcSuccess) return rcInterrupted;
        gMessenger->Print(levelDetail, "\n   Wait %d ms before detecting USB device again\n",
                          static_cast<int>(SearchPauseMs));
    }
    return result;
}

TResult TUsbDelivery::UploadImageToUsb(const char* imageFileName)
{
    if (!gMessenger) return rcInternalError;
    if (IsEmptyText(imageFileName)) {
        gMessenger->Print(
            levelDetail,
            "\n   Error on copying firmware image file to USB drive (firmware image filename buffer error). \n");
        return rcInternalError;
    }
    TScratchpadDisk* disk = steps.Objects().scratchpad;
    return UploadCopies([&]() { return disk ? disk->CopyImageToDisk(imageFileName) : rcInternalError; });
}

TResult TUsbDelivery::UploadImageToUsb(TImageSource& image)
{
    TScratchpadDisk* disk = steps.Objects().scratchpad;
    return UploadCopies([&]() { return disk ? disk->CopyImageToDisk(image) : rcInternalError; });
}

TResult TUsbDelivery::UploadCopies(const std::function<TResult()>& copyOnce)
{
    if (!gMessenger) return rcInternalError;
    if (!steps.Objects().scratchpad) {
        gMessenger->Print(levelDetail,
                          "\n   Error on copying firmware image file to USB drive (write firmware handler error). \n");
        return rcInternalError;
    }
    gMessenger->Print(levelNormal, "\n   Uploading Firmware Image ... ");
    for (int i = 0; i < CopyAttempts; ++i) {
        if (i > 0) gMessenger->Print(levelNormal, "\r   Uploading Firmware Image ... retry %d", i);
        const TResult copied = copyOnce();
        // A changed image is not copied again: every copy would carry it.
        if (copied == rcInterrupted || copied == rcErrorInFile) return copied;
        if (copied == rcSuccess) {
            gMessenger->Print(levelNormal, "\n   Uploading Firmware Image OK!\n");
            return rcSuccess;
        }
    }
    gMessenger->Print(levelError, "\n   Uploading Firmware Image Failed!\n");
    return CombineResultCodes(rcCopyImageFailed, rcRetryLimitFlag);
}
