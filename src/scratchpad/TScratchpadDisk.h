// TScratchpadDisk: the BMC's virtual USB disk that the usb update type
// copies the image onto.
#pragma once
#include "base/ResultCodes.h"

class TScratchpadDisk {
};

extern TScratchpadDisk* gScratchpadDisk;
[[nodiscard]] TResult CreateScratchpadDisk();
[[nodiscard]] TResult DestroyScratchpadDisk();
