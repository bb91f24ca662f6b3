// TUsbDelivery: the usb update type's way to the BMC. The BMC presents its
// scratchpad, a virtual USB disk; the program finds the disk and copies the
// image onto it, from where the BMC flashes it.
#pragma once
#include <cstdint>
#include <functional>

#include "base/ScratchpadSize.h"
#include "update/TImageDelivery.h"
#include "update/TUpdateSteps.h"
#include "update/TUpdateTimings.h"

class TUsbDelivery : public TImageDelivery {
public:
    // steps, timings and size must outlive the delivery; size is what the
    // opening request reserved, read when the image is delivered.
    TUsbDelivery(TUpdateSteps& steps, const TUpdateTimings& timings, const TScratchpadSize& size)
        : steps(steps), timings(timings), size(size)
    {
    }

    // Starts COM and WMI for the disk search.
    [[nodiscard]] TResult Prepare() override;
    [[nodiscard]] TResult Deliver(uint8_t version, uint8_t taskId, TImageSource& image) override;
    // Ends COM and WMI.
    void Release() override;
    bool SecondResetAllowed() const override { return true; }

    // Searches for the disk USBDeviceSearchingRetry + 1 times.
    [[nodiscard]] TResult DetectUsbDevice();
    // Up to six copies of the image onto the disk found, each read back;
    // 0, 280, or 4 when the image changed since it was validated.
    [[nodiscard]] TResult UploadImageToUsb(TImageSource& image);
    // The same from a file opened by name, nothing compared.
    [[nodiscard]] TResult UploadImageToUsb(const char* imageFileName);

private:
    // Up to six tries of copyOnce.
    [[nodiscard]] TResult UploadCopies(const std::function<TResult()>& copyOnce);

    TUpdateSteps& steps;
    const TUpdateTimings& timings;
    const TScratchpadSize& size;
};
