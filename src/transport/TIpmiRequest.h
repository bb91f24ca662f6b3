// TIpmiRequest: the record of one IPMI command, its request bytes and the
// answer of the last attempt. A command clears it, fills it and hands it to
// the transport; it lives for that one command.
#pragma once
#include <cstdint>

struct TIpmiRequest {
    static const uint16_t Capacity = 256;

    uint8_t completionCode = 0;
    uint16_t responseLength = 0; // in: capacity; out: response bytes
    uint16_t requestLength = 0;  // at most 255
    uint8_t responseOffset = 0;
    uint16_t requestRetries = 0; // attempts allowed after the first
    uint16_t retryWaitMs = 0;
    // The completion code that ends the request as answered; any other is
    // retried. Each command gives its own.
    uint8_t awaitedCompletionCode = 0;
    uint8_t responseData[Capacity] = {};
    uint8_t requestData[Capacity] = {};
    // Request bytes that carry a secret: sent as they are, shown in the
    // request dump as 0x2A ('*').
    uint16_t secretStart = 0;
    uint16_t secretLength = 0;
};
