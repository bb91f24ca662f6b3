// libFuzzer's entry into the imagevalidation target; the body is FuzzImageValidation.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzImageValidation(data, size);
}
