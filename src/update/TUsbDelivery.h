// TUsbDelivery: the usb update type's way to the BMC. The BMC presents its
// scratchpad, a virtual USB disk; the program finds the disk and copies the
// image onto it, from where the BMC flashes it.
#pragma once
#include <cstdint>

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
    [[nodiscard]] TResult Deliver(uint8_t version, uint8_t taskId, const TImageRecord& image) override;
    // Ends COM and WMI.
    void Release() override;
    bool SecondResetAllowed() const override { return true; }

    // Searches for the disk USBDeviceSearchingRetry + 1 times.
    [[nodiscard]] TResult DetectUsbDevice();
    // Up to six copies of the image onto the disk found; 0 or 280.
    [[nodiscard]] TResult UploadImageToUsb(const char* imageFileName);

private:
    TUpdateSteps& steps;
    const TUpdateTimings& timings;
    const TScratchpadSize& size;
};
