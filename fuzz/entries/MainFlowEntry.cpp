// libFuzzer's entry into the mainflow target; the body is FuzzMainFlow.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzMainFlow(data, size);
}
