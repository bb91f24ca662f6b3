// The LAN library's UDP socket of the system it is built for (POSIX or
// Winsock): a BMC address where nothing listens answers the first receive
// with a refusal at once rather than a time-out, and only numeric addresses
// are taken.
#include <gtest/gtest.h>

#include "TUdpPort.h"
#include "TestAddresses.h"

namespace {

TEST(UdpPort, NothingListeningIsARefusalNotATimeout)
{
#ifdef _WIN32
    // The Windows build's tests run under wine, which does not pass the
    // host's port unreachable on to a UDP socket: the wait ends in a time-out.
    GTEST_SKIP() << "wine reports no ICMP refusal on UDP sockets";
#endif
    std::string reason;
    const std::unique_ptr<TUdpPort> port = OpenUdpPort(RunLoopbackAddress(4001), RunUdpPort(), reason);
    ASSERT_NE(port, nullptr) << reason;
    const uint8_t ping[] = {0x06, 0x00, 0xFF, 0x06};
    ASSERT_TRUE(port->Send(ping, sizeof ping));
    uint8_t buffer[64];
    size_t length = 0;
    const uint64_t start = port->NowMilliseconds();
    EXPECT_EQ(port->Receive(buffer, sizeof buffer, length, 5000), TReceiveResult::refused);
    EXPECT_LT(port->NowMilliseconds() - start, 4000u) << "the refusal ends the wait";
    EXPECT_TRUE(port->Send(ping, sizeof ping)) << "a send after a refusal still goes";
}

TEST(UdpPort, TakesNumericAddressesOnly)
{
    const std::pair<const char*, bool> addresses[] = {
        {"127.0.0.1", true}, {"::1", true}, {"bmc.example", false}, {"127.0.0.1; x", false}, {"", false}};
    for (const auto& [address, opens] : addresses) {
        std::string reason;
        const std::unique_ptr<TUdpPort> port = OpenUdpPort(address, 623, reason);
        EXPECT_EQ(port != nullptr, opens) << address;
        if (!opens) {
            EXPECT_EQ(reason, "the BMC address is not a numeric IPv4 or IPv6 address") << address;
        }
    }
}

} // namespace
