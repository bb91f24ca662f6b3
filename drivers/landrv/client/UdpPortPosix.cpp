// The UDP socket of the LAN library on POSIX systems: numeric addresses only
// (no name lookups), a connected socket so that only the BMC's datagrams
// arrive, the socket's receive time-out for the waits.
#include "TUdpPort.h"

#include <cerrno>
#include <ctime>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

class TPosixUdpPort : public TUdpPort {
public:
    explicit TPosixUdpPort(int socketFd) : fd(socketFd) {}
    ~TPosixUdpPort() override { ::close(fd); }

    bool Send(const uint8_t* data, size_t length) override
    {
        for (int tries = 0; tries < 2; ++tries) {
            const ssize_t sent = ::send(fd, data, length, 0);
            if (sent == static_cast<ssize_t>(length)) return true;
            // A refusal reported for an earlier datagram: the next send goes.
            if (sent < 0 && errno != ECONNREFUSED && errno != EINTR) return false;
        }
        return false;
    }

    TReceiveResult Receive(uint8_t* buffer, size_t capacity, size_t& length, uint32_t timeoutMs) override
    {
        // A blocking receive with the socket's time-out set to what is left:
        // one system call per datagram instead of a poll and a read.
        const uint64_t deadline = MonotonicMilliseconds() + timeoutMs;
        for (;;) {
            const uint64_t now = MonotonicMilliseconds();
            if (now >= deadline) return TReceiveResult::timeout;
            if (!SetWait(deadline - now)) return TReceiveResult::failed;
            const ssize_t got = ::recv(fd, buffer, capacity, 0);
            if (got >= 0) {
                length = static_cast<size_t>(got);
                return TReceiveResult::datagram;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return errno == ECONNREFUSED ? TReceiveResult::refused : TReceiveResult::failed;
        }
    }

private:
    bool SetWait(uint64_t milliseconds)
    {
        if (milliseconds == currentWaitMs) return true;
        timeval wait{static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>((milliseconds % 1000) * 1000)};
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) return false;
        currentWaitMs = milliseconds;
        return true;
    }

    int fd;
    uint64_t currentWaitMs = 0;
};

} // namespace

std::unique_ptr<TUdpPort> OpenUdpPort(const std::string& address, uint16_t port, std::string& reason)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
        reason = "the BMC address is not a numeric IPv4 or IPv6 address";
        return nullptr;
    }
    const int fd = ::socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        reason = "no UDP socket to the BMC address";
        if (fd >= 0) ::close(fd);
        ::freeaddrinfo(found);
        return nullptr;
    }
    ::freeaddrinfo(found);
    return std::make_unique<TPosixUdpPort>(fd);
}

uint64_t MonotonicMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}
