/*
 * Opens a TCP connection to an address given as text, after checking that it is a loopback address
 * with a port. The endpoint is parsed before a socket is made, so a refused one causes no network
 * traffic. The caller owns the returned socket and must close it.
 */
#include "LoopbackConnectWindows.h"

#include "LoopbackAddress.h"

#include <ws2tcpip.h>

#include <cstdlib>

namespace {

bool ParseLoopbackEndpoint(const std::string& endpoint, sockaddr_in& address)
{
    const size_t colon = endpoint.rfind(':');
    if (colon == std::string::npos) return false;
    char* end = nullptr;
    const unsigned long port = std::strtoul(endpoint.c_str() + colon + 1, &end, 10);
    address = {};
    address.sin_family = AF_INET;
    // Port 0 cannot be connected to, and text after the digits is refused. The address needs ntohl
    // because the loopback test reads the top byte in host order.
    if (port == 0 || port > 0xFFFF || end == nullptr || *end != '\0' ||
        inet_pton(AF_INET, endpoint.substr(0, colon).c_str(), &address.sin_addr) != 1 ||
        !simwire::IsLoopbackIpv4(ntohl(address.sin_addr.s_addr)))
        return false;
    address.sin_port = htons(static_cast<u_short>(port));
    return true;
}

} // namespace

SOCKET ConnectLoopbackTcp(const std::string& endpoint, DWORD timeoutMs)
{
    sockaddr_in address;
    if (!ParseLoopbackEndpoint(endpoint, address)) return INVALID_SOCKET;
    const SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd == INVALID_SOCKET) return fd;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closesocket(fd);
        return INVALID_SOCKET;
    }
    const BOOL on = TRUE;
    // Set after connect, so timeoutMs bounds later sends and receives but not the connecting
    // itself.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return fd;
}
