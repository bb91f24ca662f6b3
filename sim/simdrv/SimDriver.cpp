// The Linux half of the simulator-backed transport library: the KCS entry
// points (SimDriverExports.cpp) forward every request to a running bmcsim
// instead of a driver, over a Unix socket. It finds the simulator's socket
// through TARVIK_BMCSIM_SOCKET, else through bmcsim.socket beside this
// library (one line: the socket path), else at /tmp/tarvik-bmcsim.sock.
#include "TSimLink.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr int ReplyTimeoutSeconds = 10;

std::string LibraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr) return "";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string SocketPath()
{
    if (const char* fromEnvironment = std::getenv("TARVIK_BMCSIM_SOCKET")) {
        if (*fromEnvironment != '\0') return fromEnvironment;
    }
    std::ifstream file(LibraryFolder() + "/bmcsim.socket");
    std::string line;
    if (file && std::getline(file, line)) {
        const size_t end = line.find_last_not_of(" \t\r\n");
        if (end != std::string::npos) return line.substr(0, end + 1);
    }
    return "/tmp/tarvik-bmcsim.sock";
}

class TUnixSocketLink : public TSimLink {
public:
    explicit TUnixSocketLink(int fd) : fd(fd) {}
    ~TUnixSocketLink() override { ::close(fd); }
    TUnixSocketLink(const TUnixSocketLink&) = delete;
    TUnixSocketLink& operator=(const TUnixSocketLink&) = delete;

    TSimExchange Exchange(const simwire::TRequestFrame& request, simwire::TResponseFrame& response) override
    {
        if (!simwire::WriteAll(fd, simwire::EncodeRequest(request))) return TSimExchange::notSent;
        return simwire::ReadResponse(fd, response) ? TSimExchange::done : TSimExchange::brokeAfter;
    }

private:
    int fd;
};

} // namespace

std::unique_ptr<TSimLink> ConnectToSimulator()
{
    const int fd = simwire::ConnectUnixSocket(SocketPath());
    if (fd < 0) return nullptr;
    timeval timeout{ReplyTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return std::make_unique<TUnixSocketLink>(fd);
}

// Unix sockets need no start of their own.
bool StartSocketLayer()
{
    return true;
}

void StopSocketLayer() {}
