// TKcsDelivery: the kcs update type's way to the BMC. The image travels in
// small IPMI requests over the host's KCS interface, either as Phase 2
// pieces or, with the integrated commands, as Retrieve Firmware Image
// requests with data.
#pragma once
#include <cstdint>

#include "update/TImageDelivery.h"
#include "update/TUpdateSteps.h"
#include "update/TUpdateTimings.h"

class TKcsDelivery : public TImageDelivery {
public:
    // steps and timings must outlive the delivery.
    TKcsDelivery(TUpdateSteps& steps, const TUpdateTimings& timings) : steps(steps), timings(timings) {}

    [[nodiscard]] TResult Prepare() override { return rcSuccess; }
    [[nodiscard]] TResult Deliver(uint8_t version, uint8_t taskId, TImageSource& image) override;
    void Release() override {}
    bool SecondResetAllowed() const override { return false; }

    // Phase 2 of the whole image, repeated once a second until the BMC
    // takes every piece or the step's time limit passes; then the bytes
    // sent are checked against the bytes validated.
    [[nodiscard]] TResult RunKcsPhaseTwo(TImageSource& image);
    // The same from a file opened by name for each pass, unchecked.
    [[nodiscard]] TResult RunKcsPhaseTwo(const char* imageFileName);
    // The image in pieces of length - 7 bytes, the last one numbered
    // 0xFFFFFFFF; then the bytes sent are checked as after Phase 2.
    [[nodiscard]] TResult TransferImageChunks(uint8_t version, uint8_t taskId, TImageSource& image, uint16_t length);
    // The same from a file opened by name.
    [[nodiscard]] TResult TransferImageChunks(uint8_t version, uint8_t taskId, const char* imageFileName,
                                              uint16_t length);

private:
    TUpdateSteps& steps;
    const TUpdateTimings& timings;
};
