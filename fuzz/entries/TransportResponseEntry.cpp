// libFuzzer's entry into the transportresponse target; the body is FuzzTransportResponse.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzTransportResponse(data, size);
}
