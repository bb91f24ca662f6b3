// A stand-in for the port-I/O library (inpout32.dll) for the tests that run
// the Windows program against bmcsim: Inp32/Out32 on the two KCS ports
// become register accesses on bmcsim's simulated interface over loopback
// TCP (bmcsim --kcs-ports), found through TARVIK_KCS_PORTS_TCP
// ("127.0.0.1:PORT"). Writes wait in a buffer until the next read, which
// takes them along: one round trip per read. Every other port, and every
// port while bmcsim cannot be reached, reads as a floating bus. Never
// shipped: it only goes into a test Bindery beside kcsdrv-win32.dll.
#include "KcsPortFrames.h"
#include "LoopbackAddress.h"

// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

enum : unsigned short { DataPort = 0xCA2, StatusPort = 0xCA3 };
constexpr uint8_t FloatingBus = 0xFF;
constexpr DWORD ReplyTimeoutMs = 5000;

SOCKET link = INVALID_SOCKET;
bool socketsStarted = false;
bool unreachable = false; // tried once and failed: stay a floating bus
std::string pendingWrites;

bool ParseLoopbackEndpoint(const char* text, sockaddr_in& address)
{
    const std::string endpoint = text ? text : "";
    const size_t colon = endpoint.rfind(':');
    if (colon == std::string::npos) return false;
    char* end = nullptr;
    const unsigned long port = std::strtoul(endpoint.c_str() + colon + 1, &end, 10);
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    return port != 0 && port <= 0xFFFF && end != nullptr && *end == '\0' &&
           inet_pton(AF_INET, endpoint.substr(0, colon).c_str(), &address.sin_addr) == 1 &&
           simwire::IsLoopbackIpv4(ntohl(address.sin_addr.s_addr));
}

bool Connected()
{
    if (link != INVALID_SOCKET) return true;
    if (unreachable) return false;
    unreachable = true;
    sockaddr_in address;
    if (!ParseLoopbackEndpoint(std::getenv("TARVIK_KCS_PORTS_TCP"), address)) return false;
    WSADATA winsock;
    if (!socketsStarted && WSAStartup(MAKEWORD(2, 2), &winsock) != 0) return false;
    socketsStarted = true;
    const SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd == INVALID_SOCKET) return false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closesocket(fd);
        return false;
    }
    const DWORD timeout = ReplyTimeoutMs;
    const BOOL on = TRUE;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    link = fd;
    unreachable = false;
    return true;
}

void Disconnect()
{
    if (link != INVALID_SOCKET) closesocket(link);
    link = INVALID_SOCKET;
    unreachable = true;
    pendingWrites.clear();
}

bool SendAll(const std::string& bytes)
{
    for (size_t sent = 0; sent < bytes.size();) {
        const int written = send(link, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (written <= 0) return false;
        sent += static_cast<size_t>(written);
    }
    return true;
}

void Queue(uint8_t operation, uint8_t value)
{
    pendingWrites.push_back(static_cast<char>(operation));
    pendingWrites.push_back(static_cast<char>(value));
}

uint8_t Read(uint8_t operation)
{
    if (!Connected()) return FloatingBus;
    Queue(operation, 0);
    const bool sent = SendAll(pendingWrites);
    pendingWrites.clear();
    char answer = 0;
    if (!sent || recv(link, &answer, 1, 0) != 1) {
        Disconnect();
        return FloatingBus;
    }
    return static_cast<uint8_t>(answer);
}

void Write(uint8_t operation, uint8_t value)
{
    if (Connected()) Queue(operation, value);
}

} // namespace

extern "C" {

__declspec(dllexport) short __stdcall Inp32(short port)
{
    const unsigned short address = static_cast<unsigned short>(port);
    if (address == DataPort) return Read(kcsports::ReadData);
    if (address == StatusPort) return Read(kcsports::ReadStatus);
    return FloatingBus;
}

__declspec(dllexport) void __stdcall Out32(short port, short value)
{
    const unsigned short address = static_cast<unsigned short>(port);
    if (address == DataPort) Write(kcsports::WriteData, static_cast<uint8_t>(value));
    if (address == StatusPort) Write(kcsports::WriteCommand, static_cast<uint8_t>(value));
}

// Unloaded by the KCS library's close: writes still waiting go out, and
// the connection ends with this copy of the library.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID processEnding)
{
    if (reason == DLL_PROCESS_DETACH && processEnding == nullptr && link != INVALID_SOCKET) {
        if (!pendingWrites.empty()) (void)SendAll(pendingWrites);
        Disconnect();
    }
    return TRUE;
}

} // extern "C"
