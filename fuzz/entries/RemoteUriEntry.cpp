// libFuzzer's entry into the remoteuri target; the body is FuzzRemoteUri.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzRemoteUri(data, size);
}
