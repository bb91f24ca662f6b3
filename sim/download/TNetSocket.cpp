// Socket helpers of the image download: non-blocking descriptors, poll() in
// short slices against a real-time deadline, and the cancel flag of the fetch.
#include "TNetSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The longest single poll; it bounds how late a cancel is noticed during a wait.
const int SliceMs = 50;

// The steady clock does not jump when the system time is set, so deadlines stay right.
uint64_t SteadyMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

bool MakeNonBlocking(int fd)
{
    // Reads the flags first so that O_NONBLOCK is added and the others stay as they are.
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool IsLoopback(const in_addr& address)
{
    // s_addr is in network byte order; after ntohl the first number of the address is the top
    // byte, so 0x7F000001 gives 127 and the whole 127 network counts.
    return (ntohl(address.s_addr) >> 24) == 127;
}

} // namespace

TSocket& TSocket::operator=(TSocket&& other) noexcept
{
    // Closes the descriptor held so far and takes over the other; clearing other.fd leaves one
    // owner. Without the self check, Close would drop the descriptor that is to be kept.
    if (this != &other) {
        Close();
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

void TSocket::Close()
{
    if (fd >= 0) {
        close(fd);
        // Makes a second Close do nothing; the number may belong to another file by then.
        fd = -1;
    }
}

std::string SystemErrorText(int errorNumber)
{
    char buffer[128] = {};
    // The GNU variant may return a static text instead of filling buffer.
    const char* text = strerror_r(errorNumber, buffer, sizeof(buffer));
    return text != nullptr ? text : "unknown error";
}

bool ResolveHost(const std::string& host, uint16_t port, bool loopbackOnly, sockaddr_in& address, std::string& error)
{
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (host == "localhost") {
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return true;
    }
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        // Names other than localhost would need a resolver, which may sit
        // anywhere on the network; the simulator only knows numeric hosts.
        error = "cannot resolve host " + host;
        return false;
    }
    if (loopbackOnly && !IsLoopback(address.sin_addr)) {
        error = "host " + host + " is outside the loopback network";
        return false;
    }
    return true;
}

std::string FormatAddress(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

TWaitResult WaitForSocket(int fd, bool forWriting, uint32_t timeoutMs, const TFetchProgress& progress)
{
    const uint64_t deadline = SteadyMs() + timeoutMs;
    for (;;) {
        // A cancel goes before the deadline, so it is reported even when time has run out too.
        if (progress.CancelRequested()) {
            return TWaitResult::cancelled;
        }
        const uint64_t now = SteadyMs();
        if (now >= deadline) {
            return TWaitResult::timedOut;
        }
        const uint64_t left = deadline - now;
        pollfd entry = {fd, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
        // A timeout of 120 ms becomes polls of about 50, 50 and 20 ms. The deadline is fixed, so a
        // poll ended by a signal does not lengthen the wait.
        const int ready = poll(&entry, 1, left < SliceMs ? static_cast<int>(left) : SliceMs);
        // Errors and hang-ups also make poll return more than 0, so ready promises no success; the
        // caller's next socket call shows the result.
        if (ready > 0) {
            return TWaitResult::ready;
        }
        if (ready < 0 && errno != EINTR) {
            return TWaitResult::failed;
        }
    }
}

TWaitResult ConnectTcp(const sockaddr_in& address, uint32_t timeoutMs, const TFetchProgress& progress,
                       TSocket& connected, std::string& error)
{
    TSocket socket(::socket(AF_INET, SOCK_STREAM, 0));
    if (!socket.IsOpen() || !MakeNonBlocking(socket.Fd())) {
        error = "cannot create socket: " + SystemErrorText(errno);
        return TWaitResult::failed;
    }
    const sockaddr* target = reinterpret_cast<const sockaddr*>(&address);
    // A non-blocking connect normally reports EINPROGRESS and goes on in the background.
    if (connect(socket.Fd(), target, sizeof(address)) != 0 && errno != EINPROGRESS) {
        error = "cannot connect to " + FormatAddress(address) + ": " + SystemErrorText(errno);
        return TWaitResult::failed;
    }
    const TWaitResult wait = WaitForSocket(socket.Fd(), true, timeoutMs, progress);
    if (wait == TWaitResult::timedOut) {
        error = "no answer from " + FormatAddress(address);
    }
    if (wait != TWaitResult::ready) {
        return wait;
    }
    // Writable means just that the attempt is over; SO_ERROR tells whether it succeeded or, for
    // example, was refused.
    int socketError = 0;
    socklen_t length = sizeof(socketError);
    getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &socketError, &length);
    if (socketError != 0) {
        error = "cannot connect to " + FormatAddress(address) + ": " + SystemErrorText(socketError);
        return TWaitResult::failed;
    }
    connected = std::move(socket);
    return TWaitResult::ready;
}

TWaitResult OpenUdp(TSocket& socket, std::string& error)
{
    TSocket created(::socket(AF_INET, SOCK_DGRAM, 0));
    if (!created.IsOpen() || !MakeNonBlocking(created.Fd())) {
        error = "cannot create socket: " + SystemErrorText(errno);
        return TWaitResult::failed;
    }
    socket = std::move(created);
    return TWaitResult::ready;
}

TWaitResult SendAll(int fd, const void* data, size_t length, uint32_t timeoutMs, const TFetchProgress& progress,
                    std::string& error)
{
    const char* bytes = static_cast<const char*>(data);
    size_t sent = 0;
    while (sent < length) {
        // send may take a part: if 6000 of 10000 bytes go out, the next call starts at 6000 with
        // 4000 left. MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE,
        // which by default ends the process.
        const ssize_t result = send(fd, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (result > 0) {
            sent += static_cast<size_t>(result);
            continue;
        }
        if (result < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            error = "send failed: " + SystemErrorText(errno);
            return TWaitResult::failed;
        }
        // Each wait gets the full timeoutMs again, so the limit applies to a stall and not to the
        // whole transfer.
        const TWaitResult wait = WaitForSocket(fd, true, timeoutMs, progress);
        if (wait != TWaitResult::ready) {
            error = "send stalled";
            return wait;
        }
    }
    return TWaitResult::ready;
}

TWaitResult ReceiveSome(int fd, void* buffer, size_t capacity, size_t& received, uint32_t timeoutMs,
                        const TFetchProgress& progress, std::string& error)
{
    received = 0;
    for (;;) {
        // Tries before waiting, so data already there is returned at once.
        const ssize_t result = recv(fd, buffer, capacity, 0);
        // 0 is a valid result, on a TCP socket the peer's orderly close; capacity must therefore
        // not be 0, or the two could not be told apart.
        if (result >= 0) {
            received = static_cast<size_t>(result);
            return TWaitResult::ready;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            error = "receive failed: " + SystemErrorText(errno);
            return TWaitResult::failed;
        }
        const TWaitResult wait = WaitForSocket(fd, false, timeoutMs, progress);
        if (wait == TWaitResult::timedOut) {
            error = "server stopped answering";
        }
        if (wait != TWaitResult::ready) {
            return wait;
        }
    }
}
