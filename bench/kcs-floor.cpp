// The floor of the kcs transfer benchmark: the same Phase 2 image pieces the
// program sends, through the same simulator-backed library and socket, with
// no program logic around them. Opens an update, waits until the BMC is
// ready, sends the pieces, cancels the update.
// Usage: kcs-floor LIBRARY IMAGE [REQUEST_DATA_LENGTH]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <thread>
#include <vector>

#include "contracts/TransportAbi.h"

namespace {

const uint8_t NetFnFirmware = 0x20;
const uint8_t PhaseOne = 0x10, PhaseTwo = 0x11, CancelUpdate = 0x15;

struct TLibrary {
    TRawOpenEntry open = nullptr;
    TRawRequestEntry request = nullptr;
    TRawCloseEntry close = nullptr;
    int32_t handle = 0;
};

uint8_t Send(const TLibrary& library, uint8_t command, const uint8_t* data, uint8_t length)
{
    uint8_t completionCode = 0xFF;
    uint8_t response[TARVIK_RESPONSE_CAPACITY];
    uint16_t responseLength = TARVIK_RESPONSE_CAPACITY;
    if (library.request(library.handle, NetFnFirmware, command, data, length, &completionCode, response,
                        &responseLength) != 0)
        return 0xFF;
    return completionCode;
}

std::vector<uint8_t> ReadFile(const char* path)
{
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path, "rb");
    if (!file) return bytes;
    uint8_t buffer[65536];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + count);
    fclose(file);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: kcs-floor LIBRARY IMAGE [REQUEST_DATA_LENGTH]\n");
        return 2;
    }
    const size_t requestDataLength = argc > 3 ? strtoul(argv[3], nullptr, 10) : 180;
    const size_t pieceLength = requestDataLength - 5;
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        fprintf(stderr, "kcs-floor: %s\n", dlerror());
        return 1;
    }
    TLibrary library;
    library.open = reinterpret_cast<TRawOpenEntry>(dlsym(handle, "RawOpen"));
    library.request = reinterpret_cast<TRawRequestEntry>(dlsym(handle, "RawRequest"));
    library.close = reinterpret_cast<TRawCloseEntry>(dlsym(handle, "RawClose"));
    if (!library.open || !library.request || !library.close || (library.handle = library.open()) == 0) {
        fprintf(stderr, "kcs-floor: cannot open the library\n");
        return 1;
    }
    const std::vector<uint8_t> image = ReadFile(argv[2]);
    if (image.empty()) {
        fprintf(stderr, "kcs-floor: cannot read %s\n", argv[2]);
        return 1;
    }

    // Open the update (new form: KiB to reserve) and wait until it is ready.
    const uint32_t kilobytes = static_cast<uint32_t>((image.size() >> 10) + 100 + 1024);
    const uint8_t size[4] = {static_cast<uint8_t>(kilobytes >> 24), static_cast<uint8_t>(kilobytes >> 16),
                             static_cast<uint8_t>(kilobytes >> 8), static_cast<uint8_t>(kilobytes)};
    if (Send(library, PhaseOne, size, 4) != 0x00) {
        fprintf(stderr, "kcs-floor: the update did not open\n");
        return 1;
    }
    for (int poll = 0; Send(library, PhaseOne, size, 4) != 0x81; ++poll) {
        if (poll == 100) {
            fprintf(stderr, "kcs-floor: the update never got ready\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    uint8_t request[256];
    size_t sent = 0;
    size_t requests = 0;
    size_t refused = 0;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t piece = 0; sent < image.size(); ++piece) {
        const size_t length = image.size() - sent < pieceLength ? image.size() - sent : pieceLength;
        const uint32_t number = sent + length == image.size() ? 0xFFFFFFFFu : piece;
        request[0] = static_cast<uint8_t>(number >> 24);
        request[1] = static_cast<uint8_t>(number >> 16);
        request[2] = static_cast<uint8_t>(number >> 8);
        request[3] = static_cast<uint8_t>(number);
        request[4] = static_cast<uint8_t>(length);
        for (size_t at = 0; at < length; ++at) request[5 + at] = image[sent + at];
        if (Send(library, PhaseTwo, request, static_cast<uint8_t>(length + 5)) != 0x00) ++refused;
        sent += length;
        ++requests;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (void)Send(library, CancelUpdate, request, 0);
    library.close(library.handle);
    printf("requests %zu refused %zu seconds %.4f\n", requests, refused, seconds);
    return refused == 0 ? 0 : 1;
}
