// The detail dumps of one request and its response: upper-case hexadecimal
// for what goes out, lower-case for what comes back.
#pragma once
#include <cstdint>

#include "transport/TIpmiRequest.h"

void DumpRequest(uint8_t slaveAddress, uint8_t netFnLun, uint8_t command, const TIpmiRequest* request);
void DumpResponse(const TIpmiRequest* request);
