// The relay's loop: poll both sockets, forward, change or repeat on the way.
#include "TUdpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in LoopbackAddress(const std::string& text)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(623);
    inet_pton(AF_INET, text.c_str(), &address.sin_addr);
    return address;
}

} // namespace

TUdpRelay::TUdpRelay(const std::string& listenAddress, const std::string& serverAddress, TRelayMode relayMode)
    : mode(relayMode)
{
    const sockaddr_in listen = LoopbackAddress(listenAddress);
    const sockaddr_in server = LoopbackAddress(serverAddress);
    listenFd = ::socket(AF_INET, SOCK_DGRAM, 0);
    serverFd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&listen), sizeof listen) != 0 ||
        ::connect(serverFd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        ::close(listenFd);
        ::close(serverFd);
        listenFd = serverFd = -1;
        return;
    }
    worker = std::thread([this] { Run(); });
}

TUdpRelay::~TUdpRelay()
{
    stop.store(true);
    if (worker.joinable()) worker.join();
    if (listenFd >= 0) ::close(listenFd);
    if (serverFd >= 0) ::close(serverFd);
}

void TUdpRelay::Run()
{
    sockaddr_in client{};
    socklen_t clientLength = 0;
    uint8_t buffer[2048];
    while (!stop.load()) {
        pollfd watched[2] = {{listenFd, POLLIN, 0}, {serverFd, POLLIN, 0}};
        if (::poll(watched, 2, 50) <= 0) continue;
        if (watched[0].revents & POLLIN) {
            clientLength = sizeof client;
            const ssize_t got =
                ::recvfrom(listenFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&client), &clientLength);
            if (got > 0) {
                ::send(serverFd, buffer, static_cast<size_t>(got), 0);
                if (mode == TRelayMode::replayRequests) ::send(serverFd, buffer, static_cast<size_t>(got), 0);
                ++requests;
            }
        }
        if ((watched[1].revents & POLLIN) && clientLength != 0) {
            const ssize_t got = ::recv(serverFd, buffer, sizeof buffer, 0);
            if (got > 0) {
                // Only packets of a session carry an integrity code: the
                // handshake passes unchanged so that a session opens first.
                const bool inSession = got > 16 && buffer[4] == 0x06 && (buffer[5] & 0x3F) == 0x00;
                if (mode == TRelayMode::corruptAnswers && inSession) buffer[got / 2] ^= 0x40;
                ::sendto(listenFd, buffer, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&client),
                         clientLength);
                ++answers;
            }
        }
    }
}
