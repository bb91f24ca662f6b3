// The simulator takes requests without any login, so everything it serves or
// reaches stays on loopback: 127.0.0.0/8 (and ::1 where IPv6 is served).
// The one test of that rule, apart from any socket API.
#pragma once
#include <cstdint>

namespace simwire {

// hostOrderAddress: an IPv4 address in host byte order (after ntohl).
inline bool IsLoopbackIpv4(uint32_t hostOrderAddress)
{
    return (hostOrderAddress >> 24) == 127;
}

} // namespace simwire
