// The one UDP socket of an RMCP+ session, connected to the BMC's address.
// Everything the operating system does for the LAN library sits behind this
// class; each platform has a file of its own that implements it. The port
// also tells the session the time, so that a test port can run the session's
// waits in virtual time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// refused: the BMC's host reported its port unreachable (ICMP), so nothing
// listens there now: the BMC is restarting or its LAN service is down.
enum class TReceiveResult { datagram, timeout, refused, failed };

// Milliseconds on a monotonic scale, for the request deadlines.
uint64_t MonotonicMilliseconds();

class TUdpPort {
public:
    virtual ~TUdpPort() = default;
    [[nodiscard]] virtual bool Send(const uint8_t* data, size_t length) = 0;
    // Waits at most timeoutMs for one datagram; returns at once on a refusal.
    virtual TReceiveResult Receive(uint8_t* buffer, size_t capacity, size_t& length, uint32_t timeoutMs) = 0;
    virtual uint64_t NowMilliseconds() { return MonotonicMilliseconds(); }
};

// address: an IPv4 or IPv6 numeric address (an IPv6 zone index allowed).
// nullptr with a reason when it cannot be used.
std::unique_ptr<TUdpPort> OpenUdpPort(const std::string& address, uint16_t port, std::string& reason);

using TUdpPortOpener = std::function<std::unique_ptr<TUdpPort>(const std::string&, uint16_t, std::string&)>;
