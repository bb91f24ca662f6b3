// Plain POSIX sockets for the image download, every wait bounded in real
// time and cut into short slices so a cancel request is seen within 100 ms.
// Host names are resolved without the network when only loopback is allowed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <netinet/in.h>

#include "model/TImageFetcher.h"

enum class TWaitResult { ready, timedOut, cancelled, failed };

// Owns one socket descriptor.
class TSocket {
public:
    TSocket() = default;
    explicit TSocket(int descriptor) : fd(descriptor) {}
    ~TSocket() { Close(); }
    TSocket(TSocket&& other) noexcept : fd(other.fd) { other.fd = -1; }
    TSocket& operator=(TSocket&& other) noexcept;
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int Fd() const { return fd; }
    bool IsOpen() const { return fd >= 0; }
    void Close();

private:
    int fd = -1;
};

// Turns host and port into an IPv4 address. With loopbackOnly only numeric
// 127.x.x.x addresses and "localhost" are accepted, and no resolver is asked.
[[nodiscard]] bool ResolveHost(const std::string& host, uint16_t port, bool loopbackOnly, sockaddr_in& address,
                               std::string& error);

std::string FormatAddress(const sockaddr_in& address);

[[nodiscard]] TWaitResult ConnectTcp(const sockaddr_in& address, uint32_t timeoutMs, const TFetchProgress& progress,
                                     TSocket& connected, std::string& error);

[[nodiscard]] TWaitResult OpenUdp(TSocket& socket, std::string& error);

// Waits until fd can be read (or written, when forWriting).
[[nodiscard]] TWaitResult WaitForSocket(int fd, bool forWriting, uint32_t timeoutMs, const TFetchProgress& progress);

[[nodiscard]] TWaitResult SendAll(int fd, const void* data, size_t length, uint32_t timeoutMs,
                                  const TFetchProgress& progress, std::string& error);

// Receives what is there, waiting up to timeoutMs for the first byte;
// received 0 with ready means the peer closed the connection.
[[nodiscard]] TWaitResult ReceiveSome(int fd, void* buffer, size_t capacity, size_t& received, uint32_t timeoutMs,
                                      const TFetchProgress& progress, std::string& error);

std::string SystemErrorText(int errorNumber);
