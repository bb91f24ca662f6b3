// The register link served from one thread: one connection at a time (a
// newer one replaces it), accesses carried out in the order they come.
#include "TKcsPortsFrontEnd.h"

#include "KcsPortFrames.h"
#include "LoopbackListener.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int PollIntervalMs = 100;

// Waits for input on fd; false on stop or when a newer connection waits.
bool WaitReadable(int fd, int listener, const std::atomic<bool>& stop)
{
    while (!stop.load()) {
        pollfd watched[2] = {{fd, POLLIN, 0}, {listener, POLLIN, 0}};
        if (::poll(watched, 2, PollIntervalMs) <= 0) continue;
        if ((watched[1].revents & POLLIN) != 0) return false;
        if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) return true;
    }
    return false;
}

} // namespace

bool ApplyKcsPortsOption(const std::string& key, const std::string& value, TKcsPortsOptions& options, bool& ok,
                         std::string& error)
{
    sockaddr_in unused{};
    if (key == "kcs-ports") ok = simwire::ParseLoopbackAddress(value, unused) && !(options.address = value).empty();
    else if (key == "kcs-ports-port-file") ok = !(options.portFile = value).empty();
    else return false;
    if (!ok) error = "bad value for --" + key + ": " + value;
    return true;
}

const char* KcsPortsOptionsHelp()
{
    return "KCS registers (a port-I/O library's link), off unless --kcs-ports is given:\n"
           "  --kcs-ports 127.X.Y.Z:PORT   serve the data and status registers (port 0: a free one)\n"
           "  --kcs-ports-port-file FILE   the TCP port bound, written before the pid file\n";
}

TKcsPortsFrontEnd::~TKcsPortsFrontEnd()
{
    Stop();
}

bool TKcsPortsFrontEnd::Start(const TKcsPortsOptions& options, TBmcModel& model, std::mutex& guard, std::string& error)
{
    if (options.address.empty()) return true;
    listenFd = simwire::ListenOnLoopback(options.address, 2, port, error);
    if (listenFd < 0) return false;
    responder = std::make_unique<TKcsModelResponder>(model);
    bmc = std::make_unique<TKcsBmcSide>(*responder);
    modelGuard = &guard;
    stopRequested.store(false);
    worker = std::thread([this] { Serve(); });
    return true;
}

void TKcsPortsFrontEnd::Stop()
{
    stopRequested.store(true);
    if (worker.joinable()) worker.join();
    if (listenFd >= 0) ::close(listenFd);
    listenFd = -1;
}

void TKcsPortsFrontEnd::Serve()
{
    while (!stopRequested.load()) {
        pollfd listener{listenFd, POLLIN, 0};
        if (::poll(&listener, 1, PollIntervalMs) <= 0 || (listener.revents & POLLIN) == 0) continue;
        const int accepted = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) continue;
        // Every read is a round trip: no waiting for more bytes to fill a segment.
        const int on = 1;
        ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ServeClient(accepted);
        ::close(accepted);
    }
}

// Until the client goes away, sends a bad frame, a newer one waits, or stop.
void TKcsPortsFrontEnd::ServeClient(int clientFd)
{
    uint8_t buffer[512];
    size_t held = 0;
    while (WaitReadable(clientFd, listenFd, stopRequested)) {
        const ssize_t received = ::recv(clientFd, buffer + held, sizeof buffer - held, 0);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0) return;
        held += static_cast<size_t>(received);
        std::string answers;
        size_t used = 0;
        for (; used + kcsports::FrameBytes <= held; used += kcsports::FrameBytes) {
            uint8_t answer = 0;
            if (!Access(buffer[used], buffer[used + 1], answer)) return;
            if (kcsports::IsRead(buffer[used])) answers.push_back(static_cast<char>(answer));
        }
        std::memmove(buffer, buffer + used, held - used);
        held -= used;
        for (size_t sent = 0; sent < answers.size();) {
            const ssize_t written = ::send(clientFd, answers.data() + sent, answers.size() - sent, MSG_NOSIGNAL);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return;
            sent += static_cast<size_t>(written);
        }
    }
}

bool TKcsPortsFrontEnd::Access(uint8_t operation, uint8_t value, uint8_t& answer)
{
    std::lock_guard<std::mutex> lock(*modelGuard);
    switch (operation) {
    case kcsports::ReadStatus: answer = bmc->ReadStatus(); return true;
    case kcsports::ReadData: answer = bmc->ReadData(); return true;
    case kcsports::WriteCommand: bmc->WriteCommand(value); return true;
    case kcsports::WriteData: bmc->WriteData(value); return true;
    default: return false;
    }
}
