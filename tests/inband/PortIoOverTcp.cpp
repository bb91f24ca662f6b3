// A stand-in for the port-I/O library (inpout32.dll) for the tests that run
// the Windows program against bmcsim: Inp32/Out32 on the two KCS ports
// become register accesses on bmcsim's simulated interface over loopback
// TCP (bmcsim --kcs-ports), found through TARVIK_KCS_PORTS_TCP
// ("127.0.0.1:PORT"). Writes wait in a buffer until the next read, which
// takes them along: one round trip per read. Every other port, and every
// port while bmcsim cannot be reached, reads as a floating bus. Never
// shipped: it only goes into a test Bindery beside kcsdrv-win32.dll.
#include "KcsPortFrames.h"
#include "LoopbackConnectWindows.h"

// winsock2.h must come before windows.h.
#include <winsock2.h>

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

bool Connected()
{
    if (link != INVALID_SOCKET) return true;
    if (unreachable) return false;
    unreachable = true;
    WSADATA winsock;
    if (!socketsStarted && WSAStartup(MAKEWORD(2, 2), &winsock) != 0) return false;
    socketsStarted = true;
    const char* endpoint = std::getenv("TARVIK_KCS_PORTS_TCP");
    const SOCKET fd = ConnectLoopbackTcp(endpoint ? endpoint : "", ReplyTimeoutMs);
    if (fd == INVALID_SOCKET) return false;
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
