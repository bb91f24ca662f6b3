// The socket loop of bmcsim: accept, gather each client's request frame as
// its bytes come, let the model answer it, send the response frame; nothing
// in the loop waits on one client.
#include "TSimServer.h"

#include "LoopbackListener.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr uint8_t BmcSlaveAddress = 0x20;
constexpr int ServeRoundMs = 100;
// Bytes taken from one client in one read: a few frames at most, so one
// busy client is served a little at a time between the others.
constexpr size_t ReceiveChunk = 512;

bool MakeNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool WouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

} // namespace

TSimServer::TSimServer(TBmcModel& servedModel, TClock& deadlineClock) : model(servedModel), clock(deadlineClock) {}

TSimServer::~TSimServer()
{
    for (TClient& client : clients) CloseClient(client);
    if (tcpListenFd >= 0) ::close(tcpListenFd);
    if (listenFd >= 0) {
        ::close(listenFd);
        ::unlink(path.c_str());
    }
}

bool TSimServer::Listen(const std::string& socketPath, std::string& error)
{
    sockaddr_un address{};
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        error = "socket path empty or too long: " + socketPath;
        return false;
    }
    const int probe = simwire::ConnectUnixSocket(socketPath);
    if (probe >= 0) {
        ::close(probe);
        error = "another simulator already listens on " + socketPath;
        return false;
    }
    struct stat status {};
    if (::lstat(socketPath.c_str(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode)) {
            error = "not a socket, left alone: " + socketPath;
            return false;
        }
        ::unlink(socketPath.c_str());
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Non-blocking, so an accept after a client gave up returns at once.
    listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // Only this user may talk to the simulated BMC.
    const mode_t previous = ::umask(077);
    const int bound = ::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(previous);
    if (bound != 0 || ::listen(listenFd, 8) != 0) {
        error = "cannot listen on " + socketPath + ": " + std::strerror(errno);
        ::close(listenFd);
        listenFd = -1;
        return false;
    }
    path = socketPath;
    return true;
}

bool TSimServer::ListenTcp(const std::string& address, uint16_t& boundPort, std::string& error)
{
    tcpListenFd = simwire::ListenOnLoopback(address, 8, boundPort, error);
    if (tcpListenFd >= 0 && !MakeNonBlocking(tcpListenFd)) {
        error = "cannot listen on " + address + ": " + std::strerror(errno);
        ::close(tcpListenFd);
        tcpListenFd = -1;
    }
    return tcpListenFd >= 0;
}

void TSimServer::Serve(const std::atomic<bool>& stopFlag)
{
    while (!stopFlag.load()) ServeOnce(ServeRoundMs);
}

void TSimServer::ServeOnce(int waitMs)
{
    // The listeners first (the TCP one may be absent: -1 is never ready);
    // a client with an answer pending waits for room to send it, and sends
    // no new request meanwhile.
    std::vector<pollfd> watched{{listenFd, POLLIN, 0}, {tcpListenFd, POLLIN, 0}};
    constexpr size_t Listeners = 2;
    for (const TClient& client : clients)
        watched.push_back({client.fd, static_cast<short>(client.output.empty() ? POLLIN : POLLOUT), 0});
    const int ready = ::poll(watched.data(), watched.size(), waitMs);
    {
        // What happens by itself in time, such as a late disk; the other
        // front ends' threads reach the model at the same time.
        std::lock_guard<std::mutex> lock(modelGuard);
        model.Tick();
    }
    const uint64_t now = clock.NowMilliseconds();
    for (size_t i = 0; i < clients.size(); ++i) {
        TClient& client = clients[i];
        const short events = ready > 0 ? watched[i + Listeners].revents : 0;
        bool open = true;
        if (events & (POLLIN | POLLHUP | POLLERR)) open = Receive(client);
        if (open && events != 0) open = Pump(client);
        if (!open || Overdue(client, now)) CloseClient(client);
    }
    clients.erase(std::remove_if(clients.begin(), clients.end(), [](const TClient& client) { return client.fd < 0; }),
                  clients.end());
    for (size_t i = 0; ready > 0 && i < Listeners; ++i) {
        if (watched[i].revents & POLLIN) AcceptClient(watched[i].fd);
    }
}

void TSimServer::AcceptClient(int fromFd)
{
    const int accepted = ::accept4(fromFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted < 0) return;
    if (fromFd == tcpListenFd) {
        // One small frame each way per request: no waiting for more bytes.
        const int on = 1;
        ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    TClient client;
    client.fd = accepted;
    clients.push_back(std::move(client));
}

bool TSimServer::Receive(TClient& client)
{
    uint8_t buffer[ReceiveChunk];
    ssize_t got = -1;
    do {
        got = ::recv(client.fd, buffer, sizeof buffer, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return WouldBlock();
    if (got == 0) return false;
    if (client.input.empty()) client.frameStartMs = clock.NowMilliseconds();
    client.input.insert(client.input.end(), buffer, buffer + got);
    return true;
}

bool TSimServer::Pump(TClient& client)
{
    while (Flush(client)) {
        if (!client.output.empty()) return true; // the rest when the socket has room
        simwire::TRequestFrame request;
        size_t used = 0;
        switch (simwire::DecodeRequest(client.input.data(), client.input.size(), request, used)) {
        case simwire::TFrameProgress::incomplete: return true;
        case simwire::TFrameProgress::malformed: return false;
        case simwire::TFrameProgress::complete: break;
        }
        client.input.erase(client.input.begin(), client.input.begin() + static_cast<long>(used));
        client.output = simwire::EncodeResponse(Answer(request));
        // The answer's own deadline, and that of a frame already behind it.
        client.frameStartMs = clock.NowMilliseconds();
    }
    return false;
}

bool TSimServer::Flush(TClient& client)
{
    while (!client.output.empty()) {
        const ssize_t sent = ::send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0) return WouldBlock();
        client.output.erase(client.output.begin(), client.output.begin() + sent);
    }
    return true;
}

simwire::TResponseFrame TSimServer::Answer(const simwire::TRequestFrame& request)
{
    simwire::TResponseFrame response;
    if (request.kind == simwire::KindIpmb && request.slaveAddress != BmcSlaveAddress) {
        response.status = simwire::StatusNoAnswer; // nobody else on the bus
        return response;
    }
    uint8_t data[simwire::MaximumResponseData];
    uint16_t length = sizeof data;
    uint8_t code = 0;
    std::lock_guard<std::mutex> lock(modelGuard);
    const int32_t status = model.HandleRequest(request.netFnLun, request.command, request.data.data(),
                                               static_cast<uint8_t>(request.data.size()), code, data, length);
    response.status = status == 0 ? simwire::StatusAnswered : simwire::StatusNoAnswer;
    response.completionCode = code;
    if (status == 0) response.data.assign(data, data + length);
    return response;
}

bool TSimServer::Overdue(const TClient& client, uint64_t nowMs) const
{
    const bool midFrame = !client.input.empty() || !client.output.empty();
    return client.fd >= 0 && midFrame && nowMs > client.frameStartMs + FrameDeadlineMs;
}

void TSimServer::CloseClient(TClient& client)
{
    if (client.fd >= 0) ::close(client.fd);
    client.fd = -1;
}
