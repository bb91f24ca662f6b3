// libFuzzer's entry into the downloadreplies target; the body is FuzzDownloadReplies.
#include "SimFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzDownloadReplies(data, size);
}
