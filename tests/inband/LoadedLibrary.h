// A transport library of the build tree loaded into the test process, with
// its four entry points and one extra entry looked up by name; unloaded when
// the test ends.
#pragma once
#include <dlfcn.h>

#include <string>
#include <vector>

#include "contracts/TransportAbi.h"

class TLoadedLibrary {
public:
    explicit TLoadedLibrary(const std::string& path) : module(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!module) return;
        open = reinterpret_cast<TRawOpenEntry>(dlsym(module, "RawOpen"));
        close = reinterpret_cast<TRawCloseEntry>(dlsym(module, "RawClose"));
        request = reinterpret_cast<TRawRequestEntry>(dlsym(module, "RawRequest"));
        ipmbRequest = reinterpret_cast<TRawIpmbRequestEntry>(dlsym(module, "RawIPMBRequest"));
    }
    ~TLoadedLibrary()
    {
        if (module) dlclose(module);
    }
    TLoadedLibrary(const TLoadedLibrary&) = delete;
    TLoadedLibrary& operator=(const TLoadedLibrary&) = delete;

    bool Complete() const { return module && open && close && request && ipmbRequest; }
    template <typename TEntry>
    TEntry Entry(const char* name) const
    {
        return module ? reinterpret_cast<TEntry>(dlsym(module, name)) : nullptr;
    }

    void* module;
    TRawOpenEntry open = nullptr;
    TRawCloseEntry close = nullptr;
    TRawRequestEntry request = nullptr;
    TRawIpmbRequestEntry ipmbRequest = nullptr;
};

// One RawRequest with a full response buffer; the response is empty
// unless the status is 0.
inline int32_t RequestThrough(const TLoadedLibrary& library, int32_t handle, uint8_t netFnLun, uint8_t command,
                              const std::vector<uint8_t>& data, uint8_t& completionCode, std::vector<uint8_t>& response)
{
    uint8_t buffer[TARVIK_RESPONSE_CAPACITY] = {};
    uint16_t length = TARVIK_RESPONSE_CAPACITY;
    completionCode = 0xEE;
    const int32_t status = library.request(handle, netFnLun, command, data.data(), static_cast<uint8_t>(data.size()),
                                           &completionCode, buffer, &length);
    response.assign(buffer, buffer + (status == 0 ? length : 0));
    return status;
}

inline std::string BinderyLibrary(const char* folder, const char* file)
{
    return std::string(TARVIK_BUILD_DIR) + "/Bindery/" + folder + "/" + file;
}
