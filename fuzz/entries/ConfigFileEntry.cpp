// libFuzzer's entry into the configfile target; the body is FuzzConfigFile.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzConfigFile(data, size);
}
