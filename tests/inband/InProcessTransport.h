// The program's own transport in the test process, over a library of the
// build tree copied into a Bindery of its own: the process objects, a
// virtual platform clock, and one request sent with the command layer's
// retries, as a run sends it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "LoadedLibrary.h"
#include "common/Clock.h"
#include "platform/ProgramFolder.h"
#include "support/ProcessObjects.h"
#include "support/TestFiles.h"
#include "transport/TMessagingInterfaces.h"

class TInProcessTransport {
public:
    // The library folder ("QeltDrv") and file of the build tree's Bindery.
    TInProcessTransport(const char* folder, const char* file)
        : libraryPath(tree.Path() + "/Bindery/" + folder + "/" + file)
    {
        MakeFolders(tree.Path() + "/bin");
        MakeFolders(tree.Path() + "/Bindery/" + folder);
        std::filesystem::copy_file(BinderyLibrary(folder, file), libraryPath);
        SetPlatformClock(&clock);
    }
    ~TInProcessTransport() { SetPlatformClock(nullptr); }
    TInProcessTransport(const TInProcessTransport&) = delete;
    TInProcessTransport& operator=(const TInProcessTransport&) = delete;

    // The copy the transport loads: a test hands it its double first.
    const std::string& LibraryPath() const { return libraryPath; }
    bool ObjectsReady() const { return objects.ok; }

    // Opens the transport of the interface kind from bin/ and sends one
    // request with four retries; the record keeps what came of it.
    TResult Send(uint32_t interfaceKind, uint8_t netFnLun, uint8_t command, const std::vector<uint8_t>& data,
                 bool changesBmc, TIpmiRequest& request)
    {
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(tree.Path() + "/bin");
        // The test executable stands for the program, as if it lay in bin/.
        SetProgramFolderOverride(tree.Path() + "/bin");
        TResult result = rcLoadLibraryFailed;
        {
            TMessagingInterfaces transport(interfaceKind);
            if (transport.Open() == rcSuccess) {
                request = TIpmiRequest();
                request.responseLength = TIpmiRequest::Capacity;
                request.retryWaitMs = 200;
                request.requestRetries = 4;
                request.changesBmc = changesBmc;
                for (const uint8_t byte : data) request.requestData[request.requestLength++] = byte;
                result = transport.SendRequest(netFnLun, command, &request, 0x20);
            }
        }
        SetProgramFolderOverride("");
        std::filesystem::current_path(previous);
        return result;
    }

private:
    TTemporaryFolder tree;
    std::string libraryPath;
    TVirtualClock clock;
    TProcessObjects objects;
};
