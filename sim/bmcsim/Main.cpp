// bmcsim: a simulated BMC served on a local Unix socket for the program, the
// demo and the end-to-end tests. Options and scenario files: sim/README.md.
#include "TBmcModel.h"
#include "TSimConfiguration.h"
#include "TSimServer.h"
#include "common/Clock.h"
#include "TLanFrontEnd.h"
#include "TKcsPortsFrontEnd.h"
#include "TQemuBmcFrontEnd.h"
#include "TQemuUsbDisk.h"

#if __has_include("TNetworkImageFetcher.h")
#include "TNetworkImageFetcher.h"
// Set only when the fetcher's header can be found; without it main hands the model a null fetcher.
#define BMCSIM_HAS_DOWNLOAD 1
#endif

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Written by the signal handler and read by the serve loop; an atomic flag lets the two share it
// without a lock.
std::atomic<bool> stopRequested{false};
// ParseArguments fills these four option sets, and main reads them only after it has returned 0.
TLanOptions lanOptions;           // the RMCP+ side, sim/lan/
TQemuBmcOptions qemuBmcOptions;   // behind an emulator's KCS device, sim/qemu/
TQemuUsbOptions qemuUsbOptions;   // the virtual USB disk in an emulated machine, sim/qemu/
TKcsPortsOptions kcsPortsOptions; // the KCS registers over TCP, sim/kcsports/

extern "C" void OnStopSignal(int)
{
    // Nothing but the flag is touched here, because little else may be done inside a signal
    // handler. The clean-up runs in main once Serve has seen the flag.
    stopRequested.store(true);
}

void InstallSignalHandlers()
{
    // The empty braces zero sa_flags as well, so no option such as SA_RESTART is set.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // With SIGPIPE ignored, writing to a peer that has gone gives an error to the caller instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

void PrintUsage()
{
    std::printf("usage: bmcsim [--scenario FILE] [--KEY VALUE]... [--fault FAULT]...\n%s", SimOptionsHelp());
    std::printf("%s", LanOptionsHelp());
    std::printf("%s", QemuBmcOptionsHelp());
    std::printf("%s", QemuUsbOptionsHelp());
    std::printf("%s", KcsPortsOptionsHelp());
}

// 0 to run, 1 after an error, 2 after --help.
int ParseArguments(int argc, char** argv, TSimConfiguration& configuration)
{
    std::string error;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            PrintUsage();
            return 2;
        }
        // Every option but help takes the next word as its value, whatever that word looks like:
        // "--scenario --help" names a file called "--help". A word without leading dashes and an
        // option at the end of the line both stop here.
        if (option.rfind("--", 0) != 0 || i + 1 >= argc) {
            std::fprintf(stderr, "bmcsim: %s needs a value (see --help)\n", option.c_str());
            return 1;
        }
        const std::string key = option.substr(2);
        const std::string value = argv[++i];
        bool ok = false;
        // Each front end's function returns whether the key is its own and puts its verdict on the
        // value in ok. The first to claim a key ends the chain; a key that none claims is a
        // scenario file or a simulator setting. Arguments take effect from left to right.
        if (!ApplyLanOption(key, value, lanOptions, ok, error) &&
            !ApplyQemuBmcOption(key, value, qemuBmcOptions, ok, error) &&
            !ApplyQemuUsbOption(key, value, qemuUsbOptions, ok, error) &&
            !ApplyKcsPortsOption(key, value, kcsPortsOptions, ok, error))
            ok = key == "scenario" ? LoadScenarioFile(value, configuration, error)
                                   : ApplySimSetting(key, value, configuration, error);
        if (!ok) {
            std::fprintf(stderr, "bmcsim: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

bool WriteTextFile(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    const bool written = std::fputs(text.c_str(), file) >= 0;
    // The text may still sit in the stream's buffer after fputs, so a full disk can show up only
    // in fclose. Calling fclose first in the expression also closes the file when fputs has
    // failed.
    return std::fclose(file) == 0 && written;
}

// A port file, with the reason on stderr when it cannot be written.
bool WritePortFile(const std::string& path, uint16_t port)
{
    // An empty path means that no port file was asked for and counts as success.
    if (path.empty() || WriteTextFile(path, std::to_string(port) + "\n")) return true;
    std::fprintf(stderr, "bmcsim: cannot write port file %s\n", path.c_str());
    return false;
}

// The loopback TCP listener and its port file, both ready before the pid
// file tells a starter that bmcsim serves.
bool ListenOnTcp(TSimServer& server, const TSimConfiguration& configuration)
{
    std::string error;
    uint16_t port = 0;
    // The port comes back from the listener, so the file and the message carry the port that was
    // bound.
    if (!server.ListenTcp(configuration.tcpListen, port, error)) {
        std::fprintf(stderr, "bmcsim: %s\n", error.c_str());
        return false;
    }
    if (!WritePortFile(configuration.tcpPortFile, port)) return false;
    std::printf("bmcsim: also listening on TCP port %u\n", static_cast<unsigned>(port));
    return true;
}

// The emulator's USB disk in place of the --sysroot one, when asked for.
bool UseEmulatorDisk(TBmcModel& model, const TSimConfiguration& configuration)
{
    if (qemuUsbOptions.monitorPath.empty()) return true;
    if (!configuration.settings.sysroot.empty()) {
        std::fprintf(stderr, "bmcsim: --qemu-qmp and --sysroot both present the disk: give one of them\n");
        return false;
    }
    auto disk =
        std::make_unique<TQemuUsbDisk>(qemuUsbOptions, configuration.settings.scratchpadFileName, model.Faults().disk);
    std::string error;
    // The model gets the disk only after Prepare succeeds; on failure the disk is freed on return
    // and main ends with 1.
    if (!disk->Prepare(error)) {
        std::fprintf(stderr, "bmcsim: %s\n", error.c_str());
        return false;
    }
    model.UseDisk(std::move(disk));
    return true;
}

} // namespace

// Objects are declared in the order they depend on each other, and destruction runs backwards:
// front ends, server, model, fetcher, clock. Keep that order, since the model holds a plain
// pointer to the fetcher and the server works on the model. An early return after Listen still
// closes and removes the socket through the server's destructor.
int main(int argc, char** argv)
{
    TSimConfiguration configuration;
    const int parsed = ParseArguments(argc, argv, configuration);
    // Help is a normal end with exit status 0; an argument error gives 1.
    if (parsed != 0) return parsed == 2 ? 0 : 1;

    TSystemClock clock;
    std::unique_ptr<TImageFetcher> fetcher;
#ifdef BMCSIM_HAS_DOWNLOAD
    fetcher = std::make_unique<TNetworkImageFetcher>(clock);
#endif
    TBmcModel model(clock, configuration.settings, fetcher.get());
    // Must come before UseEmulatorDisk, which passes the model's disk faults to the new disk.
    model.Faults() = configuration.faults;
    model.Trace().SetKeepInMemory(false);
    if (!UseEmulatorDisk(model, configuration)) return 1;
    if (!configuration.traceFile.empty() && !model.Trace().OpenFile(configuration.traceFile)) {
        std::fprintf(stderr, "bmcsim: cannot write trace file %s\n", configuration.traceFile.c_str());
        return 1;
    }

    // Installed before any listener exists: a stop signal during start-up only sets the flag.
    // Serve tests it before its first round and returns at once, and the normal clean-up follows.
    InstallSignalHandlers();
    TSimServer server(model, clock);
    std::string error;
    if (!server.Listen(configuration.socketPath, error)) {
        std::fprintf(stderr, "bmcsim: %s\n", error.c_str());
        return 1;
    }
    if (!configuration.tcpListen.empty() && !ListenOnTcp(server, configuration)) return 1;
    // Every listener is bound before the pid file tells a starter that
    // bmcsim serves.
    TLanFrontEnd lan;
    // The front ends get the same mutex that the server holds around Tick and HandleRequest, so
    // one request at a time reaches the model. Start also succeeds when a front end is not in use,
    // hence the Running test before the port is published.
    if (!lan.Start(lanOptions, model, server.ModelGuard(), configuration.settings.resetTimeMs, error)) {
        std::fprintf(stderr, "bmcsim: %s\n", error.c_str());
        return 1;
    }
    if (lan.Running()) {
        if (!WritePortFile(lanOptions.portFile, lan.Port())) return 1;
        std::printf("bmcsim: RMCP+ on %s port %u\n", lanOptions.address.c_str(), static_cast<unsigned>(lan.Port()));
    }
    TQemuBmcFrontEnd qemuBmc;
    if (!qemuBmc.Start(qemuBmcOptions, model, server.ModelGuard(), error)) {
        std::fprintf(stderr, "bmcsim: %s\n", error.c_str());
        return 1;
    }
    if (qemuBmc.Running()) {
        if (!WritePortFile(qemuBmcOptions.portFile, qemuBmc.Port())) return 1;
        std::printf("bmcsim: external BMC link on TCP port %u\n", static_cast<unsigned>(qemuBmc.Port()));
    }
    TKcsPortsFrontEnd kcsPorts;
    if (!kcsPorts.Start(kcsPortsOptions, model, server.ModelGuard(), error)) {
        std::fprintf(stderr, "bmcsim: %s\n", error.c_str());
        return 1;
    }
    if (kcsPorts.Running()) {
        if (!WritePortFile(kcsPortsOptions.portFile, kcsPorts.Port())) return 1;
        std::printf("bmcsim: KCS registers on TCP port %u\n", static_cast<unsigned>(kcsPorts.Port()));
    }
    // By default the pid file sits beside the socket: /tmp/bmc.sock gives /tmp/bmc.sock.pid.
    const std::string pidFile =
        configuration.pidFile.empty() ? configuration.socketPath + ".pid" : configuration.pidFile;
    if (!WriteTextFile(pidFile, std::to_string(static_cast<long>(::getpid())) + "\n")) {
        std::fprintf(stderr, "bmcsim: cannot write pid file %s\n", pidFile.c_str());
        return 1;
    }
    std::printf("bmcsim: pid %ld listening on %s\n", static_cast<long>(::getpid()), configuration.socketPath.c_str());
    // Output to a pipe or file is buffered, and the lines above would otherwise stay unseen while
    // Serve runs.
    std::fflush(stdout);
    server.Serve(stopRequested);
    // The front ends' threads use the model too, so they are stopped before the counts are read
    // below without the mutex.
    lan.Stop();
    qemuBmc.Stop();
    kcsPorts.Stop();
    // A counts file that cannot be written is only reported; the pid file is still removed and the
    // exit status stays 0.
    if (!configuration.countsFile.empty() && !WriteTextFile(configuration.countsFile, model.Trace().CountsText()))
        std::fprintf(stderr, "bmcsim: cannot write counts file %s\n", configuration.countsFile.c_str());
    ::unlink(pidFile.c_str());
    std::printf("bmcsim: stopped\n");
    return 0;
}
