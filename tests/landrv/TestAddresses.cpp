// The run's base address and port, drawn once from the system's random source.
#include "TestAddresses.h"

#include <random>

namespace {

constexpr uint32_t OffsetRange = 4096;
constexpr uint32_t FirstBase = 0x010000; // 127.1.0.0, clear of 127.0.x.y
constexpr uint32_t LastBase = 0xFFFFFF - OffsetRange;

uint32_t RandomBetween(uint32_t lowest, uint32_t highest)
{
    std::random_device source;
    return std::uniform_int_distribution<uint32_t>(lowest, highest)(source);
}

} // namespace

std::string RunLoopbackAddress(uint32_t offset)
{
    static const uint32_t base = RandomBetween(FirstBase, LastBase);
    const uint32_t host = base + offset % OffsetRange;
    return "127." + std::to_string((host >> 16) & 0xFF) + "." + std::to_string((host >> 8) & 0xFF) + "." +
           std::to_string(host & 0xFF);
}

uint16_t RunUdpPort()
{
    static const uint16_t port = static_cast<uint16_t>(RandomBetween(20000, 60000));
    return port;
}
