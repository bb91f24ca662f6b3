// The UDP socket of the LAN library on Windows (Winsock): numeric addresses
// only (no name lookups), a connected socket so that only the BMC's
// datagrams arrive, select for the waits. Windows
// reports an ICMP port unreachable on a UDP socket as WSAECONNRESET at the
// next receive or send; wine passes the host's refusal on as
// WSAECONNREFUSED: both mean that nothing listens there now.
#include "TUdpPort.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

namespace {

bool IsRefusal(int error)
{
    return error == WSAECONNRESET || error == WSAECONNREFUSED;
}

// Winsock is started once for the library's lifetime: every session shares
// it, and a reference count per socket would only add start-up costs.
bool WinsockStarted()
{
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

class TWindowsUdpPort : public TUdpPort {
public:
    explicit TWindowsUdpPort(SOCKET socketHandle) : handle(socketHandle) {}
    ~TWindowsUdpPort() override { ::closesocket(handle); }

    bool Send(const uint8_t* data, size_t length) override
    {
        if (length > 0x7FFFFFFF) return false;
        for (int tries = 0; tries < 2; ++tries) {
            const int sent = ::send(handle, reinterpret_cast<const char*>(data), static_cast<int>(length), 0);
            if (sent == static_cast<int>(length)) return true;
            // A refusal reported for an earlier datagram: the next send goes.
            if (sent == SOCKET_ERROR && !IsRefusal(::WSAGetLastError()) && ::WSAGetLastError() != WSAEINTR)
                return false;
        }
        return false;
    }

    // A wait for the socket to become readable (a datagram or a reported
    // refusal), then the receive; wine does not honour a receive time-out
    // on a blocking socket, select's time-out holds everywhere.
    TReceiveResult Receive(uint8_t* buffer, size_t capacity, size_t& length, uint32_t timeoutMs) override
    {
        const int room = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
        const uint64_t deadline = MonotonicMilliseconds() + timeoutMs;
        for (;;) {
            const uint64_t now = MonotonicMilliseconds();
            if (now >= deadline) return TReceiveResult::timeout;
            const int ready = WaitReadable(deadline - now);
            if (ready == SOCKET_ERROR) return TReceiveResult::failed;
            if (ready == 0) continue;
            const int got = ::recv(handle, reinterpret_cast<char*>(buffer), room, 0);
            if (got >= 0) {
                length = static_cast<size_t>(got);
                return TReceiveResult::datagram;
            }
            const int error = ::WSAGetLastError();
            // WSAEMSGSIZE: a datagram longer than the buffer, cut off; no BMC
            // answer is, so it is dropped like any other stray datagram.
            if (error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEMSGSIZE) continue;
            return IsRefusal(error) ? TReceiveResult::refused : TReceiveResult::failed;
        }
    }

private:
    // 1 when readable or in error, 0 after the wait, SOCKET_ERROR on failure.
    int WaitReadable(uint64_t milliseconds)
    {
        fd_set readable;
        fd_set failed;
        FD_ZERO(&readable);
        FD_ZERO(&failed);
        FD_SET(handle, &readable);
        FD_SET(handle, &failed);
        timeval wait{static_cast<long>(milliseconds / 1000), static_cast<long>((milliseconds % 1000) * 1000)};
        return ::select(0, &readable, nullptr, &failed, &wait);
    }

    SOCKET handle;
};

} // namespace

std::unique_ptr<TUdpPort> OpenUdpPort(const std::string& address, uint16_t port, std::string& reason)
{
    if (!WinsockStarted()) {
        reason = "no UDP socket to the BMC address";
        return nullptr;
    }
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
    // Not inherited by the processes the program starts.
    const SOCKET handle =
        ::WSASocketW(found->ai_family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (handle == INVALID_SOCKET ||
        ::connect(handle, found->ai_addr, static_cast<int>(found->ai_addrlen)) == SOCKET_ERROR) {
        reason = "no UDP socket to the BMC address";
        if (handle != INVALID_SOCKET) ::closesocket(handle);
        ::freeaddrinfo(found);
        return nullptr;
    }
    ::freeaddrinfo(found);
    return std::make_unique<TWindowsUdpPort>(handle);
}

uint64_t MonotonicMilliseconds()
{
    return ::GetTickCount64();
}
