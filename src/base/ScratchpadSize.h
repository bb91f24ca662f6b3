// The memory the BMC is asked to reserve for an image, in MiB and in KiB:
// worked out by the update procedures, carried by the opening commands.
#pragma once
#include <cstdint>

struct TScratchpadSize {
    uint8_t sizeMB = 0;
    uint32_t sizeKB = 0;
};
