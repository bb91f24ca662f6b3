// The scratchpad disk object's life.
#include "scratchpad/TScratchpadDisk.h"

#include <new>

TScratchpadDisk* gScratchpadDisk = nullptr;

[[nodiscard]] TResult CreateScratchpadDisk()
{
    if (gScratchpadDisk) return rcSuccess;
    gScratchpadDisk = new (std::nothrow) TScratchpadDisk();
    return gScratchpadDisk ? rcSuccess : rcFailed;
}

[[nodiscard]] TResult DestroyScratchpadDisk()
{
    delete gScratchpadDisk;
    gScratchpadDisk = nullptr;
    return rcSuccess;
}
