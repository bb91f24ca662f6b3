// TIpmiRequest: the record of one IPMI command, its request bytes and the
// answer of the last attempt. A command clears it, fills it and hands it to
// the transport; it lives for that one command.
#pragma once
#include <cstdint>

#include "transport/RequestFate.h"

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
    // In: the command changes the BMC (filled from the command table). Such
    // a request is not sent again once an attempt may have been executed.
    bool changesBmc = false;
    // Out: what became of the last attempt that got no answer (unknown once
    // a later attempt was answered; an answer with the time-out completion
    // code 0xC3 counts as none). SendRequest stops with rcRetryLimitFlag
    // and TRequestFate::mayHaveExecuted here when it did not resend a
    // changesBmc request; the transport's LastRequestFate() keeps it too.
    TRequestFate fate = TRequestFate::unknown;
};
