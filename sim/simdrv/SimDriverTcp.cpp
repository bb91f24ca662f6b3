// The Windows build's simulator-backed transport library: the KCS entry
// points of sysdrv-win32.dll, forwarding every request over loopback TCP to
// bmcsim on the Linux side (bmcsim --tcp-listen). It finds the simulator
// through TARVIK_BMCSIM_TCP ("127.0.0.1:PORT"), else through bmcsim.tcp
// beside this library (one line, the same form), else at 127.0.0.1:26230.
#include "SimWire.h"

// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#define SIMDRV_EXPORT extern "C" __declspec(dllexport)

namespace {

constexpr int MaximumHandles = 8;
constexpr int32_t StatusNoAnswer = 1;
constexpr int32_t StatusBadArguments = 3;
constexpr int32_t StatusNotOpen = 4;
constexpr int32_t StatusConnectionLost = 5;
constexpr DWORD ReplyTimeoutMs = 10000;
const char* const DefaultEndpoint = "127.0.0.1:26230";

std::mutex handlesGuard;
SOCKET openSockets[MaximumHandles] = {INVALID_SOCKET, INVALID_SOCKET, INVALID_SOCKET, INVALID_SOCKET,
                                      INVALID_SOCKET, INVALID_SOCKET, INVALID_SOCKET, INVALID_SOCKET};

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
        (ntohl(address.sin_addr.s_addr) >> 24) != 127)
        return false;
    address.sin_port = htons(static_cast<u_short>(port));
    return true;
}

SOCKET Connect()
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

SOCKET SocketOf(int32_t handle)
{
    if (handle < 1 || handle > MaximumHandles) return INVALID_SOCKET;
    return openSockets[handle - 1];
}

int32_t Forward(int32_t handle, const simwire::TRequestFrame& request, uint8_t* completionCode, uint8_t* responseData,
                uint16_t* responseLength)
{
    if (completionCode == nullptr || responseData == nullptr || responseLength == nullptr) return StatusBadArguments;
    std::lock_guard<std::mutex> lock(handlesGuard);
    const SOCKET fd = SocketOf(handle);
    if (fd == INVALID_SOCKET) return StatusNotOpen;
    simwire::TResponseFrame response;
    const auto readExact = [fd](uint8_t* buffer, size_t count) { return ReadExact(fd, buffer, count); };
    if (!WriteAll(fd, simwire::EncodeRequest(request)) || !simwire::ReadResponseWith(readExact, response)) {
        // The simulator went away (restarted): reconnect for the next
        // request and report this one as lost.
        closesocket(fd);
        openSockets[handle - 1] = Connect();
        return StatusConnectionLost;
    }
    return simwire::DeliverResponse(response, StatusNoAnswer, completionCode, responseData, responseLength);
}

} // namespace

SIMDRV_EXPORT int32_t RawOpen(void)
{
    WSADATA winsock;
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) return 0;
    const SOCKET fd = Connect();
    if (fd != INVALID_SOCKET) {
        std::lock_guard<std::mutex> lock(handlesGuard);
        for (int i = 0; i < MaximumHandles; ++i) {
            if (openSockets[i] == INVALID_SOCKET) {
                openSockets[i] = fd;
                return i + 1;
            }
        }
        closesocket(fd);
    }
    WSACleanup();
    return 0;
}

SIMDRV_EXPORT int32_t RawClose(int32_t handle)
{
    std::lock_guard<std::mutex> lock(handlesGuard);
    const SOCKET fd = SocketOf(handle);
    if (fd == INVALID_SOCKET) return StatusNotOpen;
    closesocket(fd);
    openSockets[handle - 1] = INVALID_SOCKET;
    WSACleanup();
    return 0;
}

SIMDRV_EXPORT int32_t RawRequest(int32_t handle, uint8_t netFnLun, uint8_t command, const uint8_t* requestData,
                                 uint8_t requestLength, uint8_t* completionCode, uint8_t* responseData,
                                 uint16_t* responseLength)
{
    const simwire::TRequestFrame frame =
        simwire::MakeRequestFrame(simwire::KindDirect, 0, netFnLun, command, requestData, requestLength);
    return Forward(handle, frame, completionCode, responseData, responseLength);
}

SIMDRV_EXPORT int32_t RawIPMBRequest(int32_t handle, uint8_t slaveAddress, uint8_t netFnLun, uint8_t command,
                                     const uint8_t* requestData, uint8_t requestLength, uint8_t* completionCode,
                                     uint8_t* responseData, uint16_t* responseLength)
{
    const simwire::TRequestFrame frame =
        simwire::MakeRequestFrame(simwire::KindIpmb, slaveAddress, netFnLun, command, requestData, requestLength);
    return Forward(handle, frame, completionCode, responseData, responseLength);
}
