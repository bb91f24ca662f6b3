// libFuzzer target: series of datagrams as the simulator's RMCP+ server
// receives them.
#include "RmcpFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzRmcpServer(data, size);
}
