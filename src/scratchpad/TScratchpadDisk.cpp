// The scratchpad disk object's life and its connection to the operating
// system's instrumentation.
#include "scratchpad/TScratchpadDisk.h"

#include <new>

#include "output/TMessenger.h"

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

uint32_t ScratchpadMinimumBytes(const TScratchpadSize& size, bool kilobyteForm)
{
    // Unsigned 32-bit arithmetic, as the disk search has always compared.
    return kilobyteForm ? size.sizeKB * 1024u : static_cast<uint32_t>(size.sizeMB) * 1048576u;
}

void TScratchpadDisk::UseInstrumentation(std::unique_ptr<TInstrumentation> provider)
{
    CloseWmi();
    instrumentation = std::move(provider);
}

TResult TScratchpadDisk::OpenWmi()
{
    if (!instrumentation) instrumentation = CreateSystemInstrumentation();
    if (!instrumentation) return rcComWmiFailed;
    const uint32_t result = instrumentation->Open();
    opened = result == instrumentOk;
    // The provider's own account of a failed start (which COM or WMI step).
    if (!opened && gMessenger) {
        const std::string lines = instrumentation->FailureReason();
        if (!lines.empty()) gMessenger->Print(levelDetail, "%s", lines.c_str());
    }
    return opened ? rcSuccess : rcComWmiFailed;
}

void TScratchpadDisk::CloseWmi()
{
    // Balanced with OpenWmi: a failed open has nothing to close.
    if (instrumentation && opened) instrumentation->Close();
    opened = false;
}
