// The socket loop of bmcsim: accept, read a request frame, let the model
// answer it, write the response frame.
#include "TSimServer.h"

#include "LoopbackAddress.h"
#include "SimWire.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Requests of the IPMB kind carry a target address; ServeClient lets the model answer only those
// for this one.
constexpr uint8_t BmcSlaveAddress = 0x20;

} // namespace

TSimServer::TSimServer(TBmcModel& servedModel) : model(servedModel) {}

// The socket file is removed only when listenFd is open, that is when this object bound it; after
// a refused Listen the file may belong to another running simulator and stays.
TSimServer::~TSimServer()
{
    for (int fd : clients) ::close(fd);
    if (tcpListenFd >= 0) ::close(tcpListenFd);
    if (listenFd >= 0) {
        ::close(listenFd);
        ::unlink(path.c_str());
    }
}

bool TSimServer::Listen(const std::string& socketPath, std::string& error)
{
    sockaddr_un address{};
    // sun_path must also hold the terminating null that the memcpy below copies: with 108 bytes,
    // as on Linux, 107 characters are the longest path.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        error = "socket path empty or too long: " + socketPath;
        return false;
    }
    // A successful connect shows a living owner. A socket file left behind by a dead process
    // refuses the connection and is removed below; if it stayed, bind would fail with EADDRINUSE.
    const int probe = simwire::ConnectUnixSocket(socketPath);
    if (probe >= 0) {
        ::close(probe);
        error = "another simulator already listens on " + socketPath;
        return false;
    }
    struct stat status {};
    // lstat looks at the name itself, so a symbolic link is refused even when it points to a
    // socket.
    if (::lstat(socketPath.c_str(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode)) {
            error = "not a socket, left alone: " + socketPath;
            return false;
        }
        ::unlink(socketPath.c_str());
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // Only this user may talk to the simulated BMC.
    const mode_t previous = ::umask(077);
    // bind creates the socket file with the mode the umask leaves. The umask belongs to the whole
    // process, so it is put back at once; main calls Listen before it starts the other front ends.
    const int bound = ::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(previous);
    if (bound != 0 || ::listen(listenFd, 8) != 0) {
        error = "cannot listen on " + socketPath + ": " + std::strerror(errno);
        ::close(listenFd);
        // Back to -1 so that the destructor neither closes this number again nor removes the path.
        listenFd = -1;
        return false;
    }
    path = socketPath;
    return true;
}

bool TSimServer::ListenTcp(const std::string& address, uint16_t& boundPort, std::string& error)
{
    const size_t colon = address.rfind(':');
    sockaddr_in local{};
    local.sin_family = AF_INET;
    const std::string host = colon == std::string::npos ? "" : address.substr(0, colon);
    char* end = nullptr;
    const unsigned long port =
        colon == std::string::npos ? 0x10000 : std::strtoul(address.c_str() + colon + 1, &end, 10);
    if (::inet_pton(AF_INET, host.c_str(), &local.sin_addr) != 1 ||
        !simwire::IsLoopbackIpv4(ntohl(local.sin_addr.s_addr)) || port > 0xFFFF || end == nullptr || *end != '\0') {
        error = "not a loopback address:port: " + address;
        return false;
    }
    local.sin_port = htons(static_cast<uint16_t>(port));
    tcpListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = sizeof local;
    // getsockname comes last and overwrites local with the address really bound; for port 0 this
    // is how the chosen port becomes known.
    if (tcpListenFd < 0 || ::bind(tcpListenFd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(tcpListenFd, 8) != 0 ||
        ::getsockname(tcpListenFd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        error = "cannot listen on " + address + ": " + std::strerror(errno);
        if (tcpListenFd >= 0) ::close(tcpListenFd);
        tcpListenFd = -1;
        return false;
    }
    boundPort = ntohs(local.sin_port);
    return true;
}

void TSimServer::Serve(const std::atomic<bool>& stopFlag)
{
    while (!stopFlag.load()) {
        // The listeners first (the TCP one may be absent: -1 is never ready).
        std::vector<pollfd> watched{{listenFd, POLLIN, 0}, {tcpListenFd, POLLIN, 0}};
        // Entry i of watched belongs to clients[i - 2]. New clients are accepted after the client
        // loop and join only the next poll.
        constexpr size_t Listeners = 2;
        for (int fd : clients) watched.push_back({fd, POLLIN, 0});
        const int ready = ::poll(watched.data(), watched.size(), 100);
        {
            // What happens by itself in time, such as a late disk; the other
            // front ends' threads reach the model at the same time.
            std::lock_guard<std::mutex> lock(modelGuard);
            model.Tick();
        }
        // 0 is a timeout and -1 an error such as an interrupting signal; both lead back to the
        // stop flag.
        if (ready <= 0) continue;
        // Clients first, from the back, so closing one keeps the indexes valid.
        for (size_t i = watched.size() - 1; i >= Listeners; --i) {
            // A hang-up or error is passed on as well: once nothing is left to read, the read in
            // ServeClient fails and the client is closed.
            if (watched[i].revents & (POLLIN | POLLHUP | POLLERR)) ServeClient(i - Listeners);
        }
        for (size_t i = 0; i < Listeners; ++i) {
            if (watched[i].revents & POLLIN) AcceptClient(watched[i].fd);
        }
    }
}

void TSimServer::AcceptClient(int fromFd)
{
    const int client = ::accept4(fromFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    // A client that stops in the middle of a frame is dropped instead of
    // holding the simulator.
    timeval timeout{2, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (fromFd == tcpListenFd) {
        // One small frame each way per request: no waiting for more bytes.
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    clients.push_back(client);
}

void TSimServer::ServeClient(size_t index)
{
    simwire::TRequestFrame request;
    if (!simwire::ReadRequest(clients[index], request)) {
        CloseClient(index);
        return;
    }
    simwire::TResponseFrame response;
    if (request.kind == simwire::KindIpmb && request.slaveAddress != BmcSlaveAddress) {
        response.status = simwire::StatusNoAnswer; // nobody else on the bus
    } else {
        uint8_t data[simwire::MaximumResponseData];
        // Goes in as the room in data and comes back as the number of bytes to copy into the
        // response.
        uint16_t length = sizeof data;
        uint8_t code = 0;
        // Taken after the request was read and released before the response is written, so a slow
        // client does not keep the other front ends from the model.
        std::lock_guard<std::mutex> lock(modelGuard);
        const int32_t status = model.HandleRequest(request.netFnLun, request.command, request.data.data(),
                                                   static_cast<uint8_t>(request.data.size()), code, data, length);
        response.status = status == 0 ? simwire::StatusAnswered : simwire::StatusNoAnswer;
        response.completionCode = code;
        if (status == 0) response.data.assign(data, data + length);
    }
    // CloseClient shifts the later entries of clients down, so index must not be used after it.
    if (!simwire::WriteAll(clients[index], simwire::EncodeResponse(response))) CloseClient(index);
}

void TSimServer::CloseClient(size_t index)
{
    ::close(clients[index]);
    clients.erase(clients.begin() + static_cast<long>(index));
}
