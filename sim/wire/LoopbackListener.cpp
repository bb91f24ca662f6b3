/*
 * Opens a listening TCP socket on a loopback address given as text and reports the port it got.
 * The parser checks form and range before a socket is made, so a refused address binds nothing.
 * The caller owns the returned descriptor.
 */
#include "LoopbackListener.h"

#include "LoopbackAddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace simwire {

bool ParseLoopbackAddress(const std::string& text, sockaddr_in& address)
{
    const size_t colon = text.rfind(':');
    // An empty port is refused here, since strtoul would read it as 0.
    if (colon == std::string::npos || colon + 1 >= text.size()) return false;
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    char* end = nullptr;
    const unsigned long number = std::strtoul(text.c_str() + colon + 1, &end, 10);
    if (*end != '\0' || number > 0xFFFF) return false;
    address.sin_port = htons(static_cast<uint16_t>(number));
    return ::inet_pton(AF_INET, text.substr(0, colon).c_str(), &address.sin_addr) == 1 &&
           IsLoopbackIpv4(ntohl(address.sin_addr.s_addr));
}

int ListenOnLoopback(const std::string& text, int backlog, uint16_t& port, std::string& error)
{
    sockaddr_in local{};
    if (!ParseLoopbackAddress(text, local)) {
        error = "not a loopback address:port: " + text;
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    socklen_t length = sizeof local;
    // getsockname overwrites local with the bound address, which is how a port chosen by the
    // system becomes known.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        // The message is built before close, which could change errno.
        error = "cannot listen on " + text + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    port = ntohs(local.sin_port);
    return fd;
}

} // namespace simwire
