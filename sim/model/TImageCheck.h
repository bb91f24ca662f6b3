// What the simulated BMC checks in an image before it flashes it: a header of
// the right version with a matching CRC, a sane partition table whose
// partitions match their CRCs, a total size that fits what arrived, and the
// board type. A failed check names the first fault found.
#pragma once
#include "TBmcSettings.h"

#include <cstdint>
#include <string>
#include <vector>

struct TImageCheckResult {
    bool valid = false;
    std::string problem; // empty when valid
    TFirmwareVersion version;
    bool hasBootVersions = false;
    std::array<uint8_t, 4> bootMajor{};
    std::array<uint8_t, 4> bootMinor{};
};

// boardType: the board the BMC is; nullptr when it has no board type to compare.
TImageCheckResult CheckFirmwareImage(const std::vector<uint8_t>& image, const std::array<uint8_t, 4>* boardType);
