// A transport library with the KCS entry points that forwards every request
// to a running bmcsim instead of a driver. It finds the simulator's socket
// through TARVIK_BMCSIM_SOCKET, else through bmcsim.socket beside this
// library (one line: the socket path), else at /tmp/tarvik-bmcsim.sock.
#include "SimWire.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#define SIMDRV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int MaximumHandles = 8;
constexpr int32_t StatusNoAnswer = 1;
constexpr int32_t StatusBadArguments = 3;
constexpr int32_t StatusNotOpen = 4;
constexpr int32_t StatusConnectionLost = 5;
constexpr int ReplyTimeoutSeconds = 10;

std::mutex handlesGuard;
int openSockets[MaximumHandles] = {-1, -1, -1, -1, -1, -1, -1, -1};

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

int Connect()
{
    const int fd = simwire::ConnectUnixSocket(SocketPath());
    if (fd < 0) return -1;
    timeval timeout{ReplyTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return fd;
}

int SocketOf(int32_t handle)
{
    if (handle < 1 || handle > MaximumHandles) return -1;
    return openSockets[handle - 1];
}

int32_t Forward(int32_t handle, const simwire::TRequestFrame& request, uint8_t* completionCode, uint8_t* responseData,
                uint16_t* responseLength)
{
    if (completionCode == nullptr || responseData == nullptr || responseLength == nullptr) return StatusBadArguments;
    std::lock_guard<std::mutex> lock(handlesGuard);
    int fd = SocketOf(handle);
    if (fd < 0) return StatusNotOpen;
    simwire::TResponseFrame response;
    if (!simwire::WriteAll(fd, simwire::EncodeRequest(request)) || !simwire::ReadResponse(fd, response)) {
        // The simulator went away (restarted): drop the connection, try to
        // reconnect for the next request, and report this one as lost.
        ::close(fd);
        openSockets[handle - 1] = Connect();
        return StatusConnectionLost;
    }
    return simwire::DeliverResponse(response, StatusNoAnswer, completionCode, responseData, responseLength);
}

} // namespace

SIMDRV_EXPORT int32_t RawOpen(void)
{
    const int fd = Connect();
    if (fd < 0) return 0;
    std::lock_guard<std::mutex> lock(handlesGuard);
    for (int i = 0; i < MaximumHandles; ++i) {
        if (openSockets[i] < 0) {
            openSockets[i] = fd;
            return i + 1;
        }
    }
    ::close(fd);
    return 0;
}

SIMDRV_EXPORT int32_t RawClose(int32_t handle)
{
    std::lock_guard<std::mutex> lock(handlesGuard);
    const int fd = SocketOf(handle);
    if (fd < 0) return StatusNotOpen;
    ::close(fd);
    openSockets[handle - 1] = -1;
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
