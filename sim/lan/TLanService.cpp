// UDP serving of the simulated BMC's LAN side on POSIX sockets. Only loopback
// addresses are taken: the simulator is never reachable from the network.
#include "TLanService.h"

#include "LoopbackAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

bool IsLoopback(const sockaddr* address)
{
    if (address->sa_family == AF_INET)
        return simwire::IsLoopbackIpv4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    if (address->sa_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    return false;
}

// The sender of a datagram as the server tells senders apart: address and
// port, since every local console comes from the same loopback address.
std::string SenderOf(const sockaddr_storage& peer)
{
    // The key is built from raw network-order bytes: 4 + 2 for IPv4, 16 + 2 for IPv6, so the two
    // families cannot collide. Padding, flow label and scope stay out of it. Another family gives
    // an empty key.
    std::string sender;
    const auto append = [&sender](const void* bytes, size_t count) {
        sender.append(static_cast<const char*>(bytes), count);
    };
    if (peer.ss_family == AF_INET) {
        const auto& address = reinterpret_cast<const sockaddr_in&>(peer);
        append(&address.sin_addr, sizeof address.sin_addr);
        append(&address.sin_port, sizeof address.sin_port);
    } else if (peer.ss_family == AF_INET6) {
        const auto& address = reinterpret_cast<const sockaddr_in6&>(peer);
        append(&address.sin6_addr, sizeof address.sin6_addr);
        append(&address.sin6_port, sizeof address.sin6_port);
    }
    return sender;
}

} // namespace

TLanService::TLanService(TLanServer& lanServer) : server(lanServer) {}

// The worker uses this object's members and must have ended before they go; destroying a joinable
// std::thread would also end the program.
TLanService::~TLanService()
{
    Stop();
}

bool TLanService::Start(const std::string& address, uint16_t port, std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // AI_NUMERICHOST rules out name lookups, so even "localhost" is refused here.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
        error = "LAN address " + address + " is not a numeric address";
        return false;
    }
    if (!IsLoopback(found->ai_addr)) {
        ::freeaddrinfo(found);
        error = "LAN address " + address + " is not a loopback address";
        return false;
    }
    fd = ::socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool bound = fd >= 0 && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0;
    ::freeaddrinfo(found);
    if (!bound) {
        error = "cannot bind UDP " + address + " port " + std::to_string(port);
        if (fd >= 0) ::close(fd);
        // Back to -1, so that a later Stop does not close the same descriptor number again.
        fd = -1;
        return false;
    }
    // With port 0 the kernel picks the port at bind, so the real number has to be read back. This
    // happens before the worker starts.
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0)
        boundPort = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port
                                                      : reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
    worker = std::thread([this] { Run(); });
    return true;
}

void TLanService::Stop()
{
    // The order matters: closing the socket before the join could let its number be reused while
    // Run still receives on it. The join takes up to about 100 ms, plus any datagram in hand. A
    // second call finds nothing to join or close.
    stopRequested.store(true);
    if (worker.joinable()) worker.join();
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void TLanService::Run()
{
    // Blocking receives that wake up every 100 ms to look at the stop flag.
    timeval wait{0, 100000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // One byte more than the limit, so an oversized datagram shows as too long instead of being
    // cut to exactly the limit.
    uint8_t buffer[rmcp::MaximumDatagram + 1];
    while (!stopRequested.load()) {
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        const ssize_t got = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        // A time-out or error gives -1 and an empty datagram 0; both just lead back to the stop
        // flag.
        if (got <= 0) continue;
        TBytes reply;
        if (server.HandleDatagram(SenderOf(peer), buffer, static_cast<size_t>(got), reply))
            (void)::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerLength);
    }
}
