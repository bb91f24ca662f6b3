// The one UDP socket of an RMCP+ session, connected to the BMC's address.
// Everything the operating system does for the LAN library sits behind this
// class; each platform has a file of its own that implements it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class TReceiveResult { datagram, timeout, failed };

class TUdpPort {
public:
    virtual ~TUdpPort() = default;
    [[nodiscard]] virtual bool Send(const uint8_t* data, size_t length) = 0;
    // Waits at most timeoutMs for one datagram. A peer that refuses packets
    // (port unreachable) counts as silent: the wait goes on to its end.
    virtual TReceiveResult Receive(uint8_t* buffer, size_t capacity, size_t& length, uint32_t timeoutMs) = 0;
};

// address: an IPv4 or IPv6 numeric address (an IPv6 zone index allowed).
// nullptr with a reason when it cannot be used.
std::unique_ptr<TUdpPort> OpenUdpPort(const std::string& address, uint16_t port, std::string& reason);

// Milliseconds on a monotonic scale, for the request deadlines.
uint64_t MonotonicMilliseconds();
