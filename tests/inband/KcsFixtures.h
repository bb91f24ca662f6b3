// What the in-band KCS tests share: a BMC that answers every request with
// a response of a chosen length in a pattern the test can check, and the
// simulated register pair with its virtual clock around it.
#pragma once
#include <cstdint>
#include <vector>

#include "TKcsBmcSide.h"
#include "TKcsSimPorts.h"
#include "common/Clock.h"

// Byte i of a pattern that differs per length, so a shifted, cut or
// repeated byte shows.
inline uint8_t PatternByte(size_t length, size_t index)
{
    return static_cast<uint8_t>(index * 7 + length * 13 + 1);
}

inline std::vector<uint8_t> Pattern(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t index = 0; index < length; ++index) bytes[index] = PatternByte(length, index);
    return bytes;
}

inline TKcsFault MakeFault(TKcsFaultKind kind, unsigned atByte, unsigned transfers, uint8_t statusCode = 0xFF,
                           unsigned holdReads = 0)
{
    TKcsFault fault;
    fault.kind = kind;
    fault.atByte = atByte;
    fault.transfers = transfers;
    fault.statusCode = statusCode;
    fault.holdReads = holdReads;
    return fault;
}

// Answers every request: the network function plus one, the command, the
// completion code and responseLength pattern bytes; or nothing at all.
class TPatternResponder : public TKcsResponder {
public:
    bool Respond(const TKcsBytes& request, TKcsBytes& response) override
    {
        if (!answers) return false;
        response = {static_cast<uint8_t>(request[0] + 4 * answerNetFnStep),
                    static_cast<uint8_t>(request[1] + commandShift), completionCode};
        const TKcsBytes data = Pattern(responseLength);
        response.insert(response.end(), data.begin(), data.end());
        return true;
    }

    size_t responseLength = 4;
    uint8_t completionCode = 0x00;
    bool answers = true;
    uint8_t answerNetFnStep = 1; // a response's network function is the request's plus one
    uint8_t commandShift = 0;
};

// The registers, the BMC behind them and the host's port functions, on a
// virtual clock: each pause of the state machine is 1 ms of virtual time.
struct TSimulatedKcs {
    explicit TSimulatedKcs(TKcsResponder& responder, unsigned waitLimitMs = 50, unsigned transferLimitMs = 0)
        : bmc(responder), ports(bmc, clock, waitLimitMs, transferLimitMs)
    {
    }
    TVirtualClock clock;
    TKcsBmcSide bmc;
    TKcsSimPorts ports;
};
