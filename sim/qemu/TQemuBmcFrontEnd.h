// bmcsim behind an emulator's KCS device: the emulator's external-BMC
// chardev connects to a loopback TCP port (--qemu-bmc ADDRESS:PORT, port 0:
// a free one, --qemu-bmc-port-file FILE) and every message it forwards goes
// to the model. Requests the model does not answer (the BMC resetting or
// hung) get no answer at all: the emulator then times them out itself, as
// the guest's driver expects of a silent BMC.
#pragma once
#include "TBmcModel.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

struct TQemuBmcOptions {
    std::string address;  // "127.X.Y.Z:PORT"; empty: no emulator side
    std::string portFile; // the TCP port bound, written before bmcsim's pid file
};

// True when key is one of the emulator options (then ok tells whether it parsed).
bool ApplyQemuBmcOption(const std::string& key, const std::string& value, TQemuBmcOptions& options, bool& ok,
                        std::string& error);
const char* QemuBmcOptionsHelp();

class TQemuBmcFrontEnd {
public:
    TQemuBmcFrontEnd() = default;
    ~TQemuBmcFrontEnd();
    TQemuBmcFrontEnd(const TQemuBmcFrontEnd&) = delete;
    TQemuBmcFrontEnd& operator=(const TQemuBmcFrontEnd&) = delete;

    // Listens and serves on a thread of its own when an address was given;
    // every model request is made under modelGuard.
    [[nodiscard]] bool Start(const TQemuBmcOptions& options, TBmcModel& model, std::mutex& modelGuard,
                             std::string& error);
    void Stop();
    bool Running() const { return listenFd >= 0; }
    uint16_t Port() const { return port; }

private:
    void Serve();
    void ServeClient();
    void Answer(const std::vector<uint8_t>& message);
    void CloseClient();

    TBmcModel* model = nullptr;
    std::mutex* modelGuard = nullptr;
    int listenFd = -1;
    int clientFd = -1;
    uint16_t port = 0;
    std::atomic<bool> stopRequested{false};
    std::thread worker;
};
