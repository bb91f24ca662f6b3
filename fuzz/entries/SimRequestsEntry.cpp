// libFuzzer's entry into the simrequests target; the body is FuzzSimRequests.
#include "SimFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzSimRequests(data, size);
}
