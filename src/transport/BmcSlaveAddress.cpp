// The one byte of the BMC slave address, written when the transport opens.
#include "transport/BmcSlaveAddress.h"

namespace {

uint8_t bmcSlaveAddress = 0;

} // namespace

uint8_t BmcSlaveAddress()
{
    return bmcSlaveAddress;
}

void SetBmcSlaveAddress(uint8_t address)
{
    bmcSlaveAddress = address;
}
