// The host's view of the simulated KCS interface: the register accesses,
// clock and pause of the KCS state machine (TKcsPorts), reaching a
// TKcsBmcSide. The pause sleeps on the given clock, so a virtual clock
// makes every bounded wait run in no real time.
#pragma once
#include "KcsPort.h"
#include "TKcsBmcSide.h"
#include "common/Clock.h"

class TKcsSimPorts {
public:
    TKcsSimPorts(TKcsBmcSide& bmc, TClock& clock, unsigned waitLimitMs, unsigned transferLimitMs, uint32_t pauseMs = 1);
    TKcsSimPorts(const TKcsSimPorts&) = delete;
    TKcsSimPorts& operator=(const TKcsSimPorts&) = delete;
    const TKcsPorts& Ports() const { return ports; }

private:
    static TKcsSimPorts& Of(void* context) { return *static_cast<TKcsSimPorts*>(context); }
    static uint8_t ReadStatus(void* context) { return Of(context).bmc.ReadStatus(); }
    static uint8_t ReadData(void* context) { return Of(context).bmc.ReadData(); }
    static void WriteCommand(void* context, uint8_t value) { Of(context).bmc.WriteCommand(value); }
    static void WriteData(void* context, uint8_t value) { Of(context).bmc.WriteData(value); }
    static long long NowMs(void* context);
    static void Pause(void* context);

    TKcsBmcSide& bmc;
    TClock& clock;
    uint32_t pauseMs;
    TKcsPorts ports;
};
