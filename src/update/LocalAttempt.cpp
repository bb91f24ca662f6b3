// No header of its own: part of TFirmwareUpdater (update/TFirmwareUpdater.h).
// The update types that run on the host, usb and kcs: one attempt shape
// over the delivery that brings the image to the BMC.
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "update/TFirmwareUpdater.h"
#include "update/TImageDelivery.h"
#include "update/TKcsDelivery.h"
#include "update/TUsbDelivery.h"
#include "update/UpdateAttempt.h"
#include "update/UpdateInterrupt.h"

TResult TFirmwareUpdater::UpdateFromKcs()
{
    return GuardProcedure([&]() {
        TUpdateTarget target;
        const TResult result = PrepareUpdateEntry(UpdateKcs, target);
        if (!target.proceed) return result;
        return RunAttempts([&]() { return RunKcsUpdate(target.device->name, target.image); });
    });
}

TResult TFirmwareUpdater::UpdateFromUsb()
{
    return GuardProcedure([&]() {
        TUpdateTarget target;
        const TResult result = PrepareUpdateEntry(UpdateUsb, target);
        if (!target.proceed) return result;
        return RunAttempts([&]() { return RunUsbUpdate(target.device->name, target.image); });
    });
}

TResult TFirmwareUpdater::RunKcsUpdate(const char* name, TImageRecord* image)
{
    TKcsDelivery delivery(steps, timings);
    return RunLocalAttempt(name, image, delivery);
}

TResult TFirmwareUpdater::RunUsbUpdate(const char* name, TImageRecord* image)
{
    TUsbDelivery delivery(steps, timings, scratchpadSize);
    return RunLocalAttempt(name, image, delivery);
}

TResult TFirmwareUpdater::RunLocalAttempt(const char* name, TImageRecord* image, TImageDelivery& delivery)
{
    if (!gMessenger) return rcInternalError;
    retry.retryAllowed = 0;
    TUpdateAttempt attempt;
    attempt.Start(name);
    SetInterruptStage(stageStoppable);
    const TResult input = CheckAttemptInput(name, image);
    if (input != rcSuccess) return input;
    // The transfer reads the file validation read, never the name again.
    TValidatedImage* validated = gFirmwareImage ? gFirmwareImage->ValidatedImageOf(image) : nullptr;
    if (!validated) {
        gMessenger->Print(levelDetail,
                          "\n   Error on starting to do firmware update (firmware image file header buffer error). \n");
        return rcInternalError;
    }
    const uint8_t version = gConfiguration->CommandVersionSet() ? 1 : 0;
    // A validated image is below 4 GiB; the BMC's size fields are 32-bit.
    SetScratchpadSize(static_cast<uint32_t>(image->fileSize));

    TResult result = steps.CheckUpdateIdle();
    if (result != rcSuccess) return result;
    result = delivery.Prepare();
    if (result != rcSuccess) {
        delivery.Release();
        return result;
    }

    result = GuardAttemptSteps(attempt, [&]() {
        TResult step = OpenAttemptUpdate(attempt, version);
        if (step == rcSuccess) step = delivery.Deliver(version, attempt.taskId, *validated);
        // What reached the BMC is not what was validated: another attempt
        // would send the same, so the update is cancelled and not repeated.
        if (step == rcErrorInFile) retry.retryAllowed = 0;
        if (step != rcSuccess) return step;
        return FlashAndVerify(attempt, version, image, delivery.SecondResetAllowed());
    });
    delivery.Release();
    if (result == rcSuccess) {
        retry.retryAllowed = 0;
        gMessenger->Print(levelNormal, "\n   Firmware update successful \n");
        return rcSuccess;
    }
    return ending.EndFailedAttempt(result, attempt.cancelNeeded);
}

void TFirmwareUpdater::SetScratchpadSize(uint32_t imageFileSize)
{
    scratchpadSize.sizeMB = static_cast<uint8_t>((imageFileSize >> 20) + 1);
    scratchpadSize.sizeKB = (imageFileSize >> 10) + 100;
}

TResult TFirmwareUpdater::FlashAndVerify(TUpdateAttempt& attempt, uint8_t version, TImageRecord* image,
                                         bool secondResetAllowed)
{
    TResult result = rcSuccess;
    if (clearPrivateStorage) {
        result = steps.SetImageStatus();
        if (result != rcSuccess) return result;
    }
    // Flashing starts with the next command; from then on an interrupt is
    // only obeyed the second time.
    if (CheckInterrupt() != rcSuccess) return rcInterrupted;
    SetInterruptStage(stageFlashing);
    result = FlashToCompletion(attempt, version, false);
    if (result != rcSuccess) return result;
    return ending.RebootAndVerify(&attempt.device, image, secondResetAllowed);
}
