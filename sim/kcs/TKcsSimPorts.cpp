// Binds the KCS state machine's port functions to the simulated interface.
#include "TKcsSimPorts.h"

TKcsSimPorts::TKcsSimPorts(TKcsBmcSide& bmc, TClock& clock, unsigned waitLimitMs, unsigned transferLimitMs,
                           uint32_t pauseMs)
    : bmc(bmc), clock(clock), pauseMs(pauseMs), ports{ReadStatus, ReadData, WriteCommand, WriteData,      NowMs,
                                                      Pause,      this,     waitLimitMs,  transferLimitMs}
{
}

long long TKcsSimPorts::NowMs(void* context)
{
    return static_cast<long long>(Of(context).clock.NowMilliseconds());
}

void TKcsSimPorts::Pause(void* context)
{
    TKcsSimPorts& self = Of(context);
    self.clock.SleepMilliseconds(self.pauseMs);
}
