// TImageDelivery: how a local update attempt hands the image to the BMC.
// The attempt prepares the delivery before it opens the update, has it
// deliver the image once the update is open, and releases it at the end of
// the attempt whatever the outcome.
#pragma once
#include <cstdint>

#include "base/ImageSource.h"
#include "base/ResultCodes.h"

class TImageDelivery {
public:
    virtual ~TImageDelivery() = default;

    // What the delivery needs before the update is opened. A failure ends
    // the attempt with its result: nothing to cancel, no retry.
    [[nodiscard]] virtual TResult Prepare() = 0;
    // Brings the validated image to the BMC, reading it from the handle
    // validation read; rcErrorInFile when what arrived differs from what was
    // validated. version 1: the integrated commands with the update's
    // taskId; version 0: the Phase commands.
    [[nodiscard]] virtual TResult Deliver(uint8_t version, uint8_t taskId, TImageSource& image) = 0;
    // Called once after every Prepare, whatever followed it.
    virtual void Release() = 0;
    // Whether a BMC that does not come back after the reset gets a second
    // reset before the attempt fails.
    virtual bool SecondResetAllowed() const = 0;
};
