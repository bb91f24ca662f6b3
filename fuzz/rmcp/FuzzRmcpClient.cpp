// libFuzzer target: datagrams as the LAN library receives them.
#include "RmcpFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzRmcpClient(data, size);
}
