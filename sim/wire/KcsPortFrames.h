// The register link between a port-I/O test library on the Windows side and
// bmcsim's simulated KCS interface (--kcs-ports): every register access is
// one frame of two bytes, an operation and a value (0 for reads). A read is
// answered with the register's byte; a write gets no answer, so writes
// travel without a round trip and reads keep the order of the accesses.
#pragma once
#include <cstdint>

namespace kcsports {

enum TOperation : uint8_t {
    ReadStatus = 0x01,
    ReadData = 0x02,
    WriteCommand = 0x03,
    WriteData = 0x04,
};

constexpr unsigned FrameBytes = 2;

inline bool IsRead(uint8_t operation)
{
    return operation == ReadStatus || operation == ReadData;
}

} // namespace kcsports
