// The Windows half of the simulator-backed transport library: the KCS entry
// points of sysdrv-win32.dll (SimDriverExports.cpp) forward every request over loopback TCP to
// bmcsim on the Linux side (bmcsim --tcp-listen). It finds the simulator
// through TARVIK_BMCSIM_TCP ("127.0.0.1:PORT"), else through bmcsim.tcp
// beside this library (one line, the same form), else at 127.0.0.1:26230.
#include "LoopbackConnectWindows.h"
#include "TSimLink.h"

// winsock2.h must come before windows.h.
#include <winsock2.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// In milliseconds, the unit Winsock takes for its socket timeouts.
constexpr DWORD ReplyTimeoutMs = 10000;
const char* const DefaultEndpoint = "127.0.0.1:26230";

// Cuts blanks and line ends off the end, such as a carriage return left in the file's line;
// leading blanks stay.
std::string Trimmed(const std::string& text)
{
    const size_t end = text.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::string LibraryFolder()
{
    // The address of this very function leads to the module that contains it; asking for the
    // module name with a null handle would give the program's path instead. With the reference
    // count unchanged there is nothing to free afterwards.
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
    // The variable wins unless it is empty, and is used untrimmed. A missing file or a blank first
    // line falls through to the default.
    if (const char* fromEnvironment = std::getenv("TARVIK_BMCSIM_TCP")) {
        if (*fromEnvironment != '\0') return fromEnvironment;
    }
    std::ifstream file(LibraryFolder() + "\\bmcsim.tcp");
    std::string line;
    if (file && std::getline(file, line) && !Trimmed(line).empty()) return Trimmed(line);
    return DefaultEndpoint;
}

bool ReadExact(SOCKET fd, uint8_t* buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        // recv may return less than asked for, so the loop goes on from what has arrived. 0 means
        // that the other side closed, a negative value an error or the timeout; both end the read.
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
        // send may take just part of the bytes, so the rest is offered again until all are out.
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

    TSimExchange Exchange(const simwire::TRequestFrame& request, simwire::TResponseFrame& response) override
    {
        const SOCKET connection = fd;
        const auto readExact = [connection](uint8_t* buffer, size_t count) {
            return ReadExact(connection, buffer, count);
        };
        if (!WriteAll(fd, simwire::EncodeRequest(request))) return TSimExchange::notSent;
        return simwire::ReadResponseWith(readExact, response) ? TSimExchange::done : TSimExchange::brokeAfter;
    }

private:
    SOCKET fd;
};

} // namespace

std::unique_ptr<TSimLink> ConnectToSimulator()
{
    // A malformed endpoint, an address outside loopback and a refused connection all end here as
    // INVALID_SOCKET.
    const SOCKET fd = ConnectLoopbackTcp(Endpoint(), ReplyTimeoutMs);
    if (fd == INVALID_SOCKET) return nullptr;
    return std::make_unique<TTcpLink>(fd);
}

bool StartSocketLayer()
{
    WSADATA winsock;
    // Winsock counts its successful starts, and each needs its own WSACleanup. RawOpen therefore
    // starts it once per handle, and a failed start must not be followed by a stop.
    return WSAStartup(MAKEWORD(2, 2), &winsock) == 0;
}

void StopSocketLayer()
{
    WSACleanup();
}
