// A transport library for the kcs benchmark that forwards every call to the
// simulator-backed library and notes when the first and the last Phase 2
// request went out. The program and the floor client both load it, so both
// transfers are timed the same way, on the client side, without a trace.
// TARVIK_BENCH_LIBRARY names the library to forward to; the span is written
// to TARVIK_BENCH_TIMING ("requests seconds") when the handle is closed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

#include "contracts/TransportAbi.h"

#define SHIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct TForward {
    TRawOpenEntry open = nullptr;
    TRawCloseEntry close = nullptr;
    TRawRequestEntry request = nullptr;
    TRawIpmbRequestEntry ipmbRequest = nullptr;
};

TForward forward;
std::chrono::steady_clock::time_point first;
std::chrono::steady_clock::time_point last;
unsigned long requests = 0;

bool Load()
{
    if (forward.request) return true;
    const char* path = getenv("TARVIK_BENCH_LIBRARY");
    void* library = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!library) return false;
    forward.open = reinterpret_cast<TRawOpenEntry>(dlsym(library, "RawOpen"));
    forward.close = reinterpret_cast<TRawCloseEntry>(dlsym(library, "RawClose"));
    forward.request = reinterpret_cast<TRawRequestEntry>(dlsym(library, "RawRequest"));
    forward.ipmbRequest = reinterpret_cast<TRawIpmbRequestEntry>(dlsym(library, "RawIPMBRequest"));
    return forward.open && forward.close && forward.request && forward.ipmbRequest;
}

} // namespace

SHIM_EXPORT int32_t RawOpen(void)
{
    return Load() ? forward.open() : 0;
}

SHIM_EXPORT int32_t RawClose(int32_t handle)
{
    if (const char* path = getenv("TARVIK_BENCH_TIMING")) {
        if (FILE* file = fopen(path, "w")) {
            fprintf(file, "%lu %.6f\n", requests, std::chrono::duration<double>(last - first).count());
            fclose(file);
        }
    }
    return Load() ? forward.close(handle) : 0;
}

SHIM_EXPORT int32_t RawRequest(int32_t handle, uint8_t netFnLun, uint8_t command, const uint8_t* requestData,
                               uint8_t requestLength, uint8_t* completionCode, uint8_t* responseData,
                               uint16_t* responseLength)
{
    if (netFnLun == 0x20 && command == 0x11 && requestLength > 0) {
        last = std::chrono::steady_clock::now();
        if (requests++ == 0) first = last;
    }
    return forward.request(handle, netFnLun, command, requestData, requestLength, completionCode, responseData,
                           responseLength);
}

SHIM_EXPORT int32_t RawIPMBRequest(int32_t handle, uint8_t slaveAddress, uint8_t netFnLun, uint8_t command,
                                   const uint8_t* requestData, uint8_t requestLength, uint8_t* completionCode,
                                   uint8_t* responseData, uint16_t* responseLength)
{
    return forward.ipmbRequest(handle, slaveAddress, netFnLun, command, requestData, requestLength, completionCode,
                               responseData, responseLength);
}
