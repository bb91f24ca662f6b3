// The Windows half of the simulator-backed transport library: the KCS entry
// points of sysdrv-win32.dll (SimDriverExports.cpp) forward every request over loopback TCP to
// bmcsim on the Linux side (bmcsim --tcp-listen). It finds the simulator
// through TARVIK_BMCSIM_TCP ("127.0.0.1:PORT"), else through bmcsim.tcp
// beside this library (one line, the same form), else at 127.0.0.1:26230.
#include "LoopbackAddress.h"
#include "TSimLink.h"

// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr DWORD ReplyTimeoutMs = 10000;
const char* const DefaultEndpoint = "127.0.0.1:26230";

std::string Trimmed(const std::string& text)
{
    const size_t end = text.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::string LibraryFolder()
{
    HMODULE self = nullptr;
    char path[MAX_PATH];
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&LibraryFolder), &self) ||
        GetModuleFileNameA(self, path, sizeof path) == 0)
        return ".";
    const std::string file = path;
    const size_t slash = file.find_last_of("\\/");
    return slash == std::string::npos ? "." : file.substr(0, slash);
}

std::string Endpoint()
{
    if (const char* fromEnvironment = std::getenv("TARVIK_BMCSIM_TCP")) {
        if (*fromEnvironment != '\0') return fromEnvironment;
    }
    std::ifstream file(LibraryFolder() + "\\bmcsim.tcp");
    std::string line;
    if (file && std::getline(file, line) && !Trimmed(line).empty()) return Trimmed(line);
    return DefaultEndpoint;
}

// Loopback only: the simulator takes requests without any login.
bool ParseEndpoint(const std::string& endpoint, sockaddr_in& address)
{
    const size_t colon = endpoint.rfind(':');
    if (colon == std::string::npos) return false;
    char* end = nullptr;
    const unsigned long port = std::strtoul(endpoint.c_str() + colon + 1, &end, 10);
    address = {};
    address.sin_family = AF_INET;
    if (port == 0 || port > 0xFFFF || end == nullptr || *end != '\0' ||
        inet_pton(AF_INET, endpoint.substr(0, colon).c_str(), &address.sin_addr) != 1 ||
        !simwire::IsLoopbackIpv4(ntohl(address.sin_addr.s_addr)))
        return false;
    address.sin_port = htons(static_cast<u_short>(port));
    return true;
}

bool ReadExact(SOCKET fd, uint8_t* buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const int got = recv(fd, reinterpret_cast<char*>(buffer + done), static_cast<int>(count - done), 0);
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool WriteAll(SOCKET fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const int sent =
            send(fd, reinterpret_cast<const char*>(bytes.data() + done), static_cast<int>(bytes.size() - done), 0);
        if (sent <= 0) return false;
        done += static_cast<size_t>(sent);
    }
    return true;
}

class TTcpLink : public TSimLink {
public:
    explicit TTcpLink(SOCKET fd) : fd(fd) {}
    ~TTcpLink() override { closesocket(fd); }
    TTcpLink(const TTcpLink&) = delete;
    TTcpLink& operator=(const TTcpLink&) = delete;

    bool Exchange(const simwire::TRequestFrame& request, simwire::TResponseFrame& response) override
    {
        const SOCKET connection = fd;
        const auto readExact = [connection](uint8_t* buffer, size_t count) {
            return ReadExact(connection, buffer, count);
        };
        return WriteAll(fd, simwire::EncodeRequest(request)) && simwire::ReadResponseWith(readExact, response);
    }

private:
    SOCKET fd;
};

SOCKET ConnectSocket()
{
    sockaddr_in address;
    if (!ParseEndpoint(Endpoint(), address)) return INVALID_SOCKET;
    const SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd == INVALID_SOCKET) return fd;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closesocket(fd);
        return INVALID_SOCKET;
    }
    const DWORD timeout = ReplyTimeoutMs;
    const BOOL on = TRUE;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return fd;
}

} // namespace

std::unique_ptr<TSimLink> ConnectToSimulator()
{
    const SOCKET fd = ConnectSocket();
    if (fd == INVALID_SOCKET) return nullptr;
    return std::make_unique<TTcpLink>(fd);
}

bool StartSocketLayer()
{
    WSADATA winsock;
    return WSAStartup(MAKEWORD(2, 2), &winsock) == 0;
}

void StopSocketLayer()
{
    WSACleanup();
}
