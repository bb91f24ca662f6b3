// The slave address every request goes to: 0 until the transport opens, then
// 0x20. Kept beside the transport that sets it; the commands read it.
#pragma once
#include <cstdint>

uint8_t BmcSlaveAddress();
void SetBmcSlaveAddress(uint8_t address);
