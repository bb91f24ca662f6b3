// No header of its own: part of TFirmwareUpdater (update/TFirmwareUpdater.h).
// The usb update type: the image goes onto the BMC's virtual USB disk (the
// scratchpad), one file beside the kcs and remote types.
#include "update/TFirmwareUpdater.h"

TResult TFirmwareUpdater::UpdateFromUsb()
{
    // The scratchpad disk that this type copies the image onto cannot be
    // reached on this platform: the checks run, the update does not.
    TUpdateTarget target;
    const TResult result = CheckUpdateEntry(UpdateUsb, target);
    if (!target.proceed) return result;
    return rcPlatformNotSupported;
}
