// One firmware version as a value: the BMC's or an image's, taken from its
// record, and the one ordering that the version checks and the update policy
// share.
#pragma once
#include <cstdint>

#include "base/VersionRecords.h"

struct TFirmwareVersion {
    uint8_t major = 0;
    uint8_t minor = 0;
    uint32_t revision = 0; // the high byte times 256 plus the low byte
    bool hasBoot = false;
    // The first three bytes of the boot loader versions, most significant
    // first; the fourth byte takes no part in any comparison.
    uint32_t bootMajor = 0;
    uint32_t bootMinor = 0;
};

TFirmwareVersion FirmwareVersionOf(const TDeviceRecord& device);
TFirmwareVersion FirmwareVersionOf(const TImageRecord& image);

// Negative when first is older than second, positive when newer, 0 when the
// same. Major, minor and revision decide in that order; the boot loader
// versions only when both sides carry them.
int CompareFirmwareVersions(const TFirmwareVersion& first, const TFirmwareVersion& second);
