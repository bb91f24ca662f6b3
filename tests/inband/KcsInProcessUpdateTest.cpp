// A whole kcs-mode update of the simulated BMC, in-process: the program's
// main flow loads the direct KCS library from its Bindery as it would on a
// server (-kcsdriver=qeltipmi), and the library's state machine talks to
// the simulated register pair in front of the BMC model, in virtual time.
#if !defined(_WIN32) // loads the library with dlopen
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "KcsFixtures.h"
#include "KcsPort.h"
#include "LoadedLibrary.h"
#include "TBmcModel.h"
#include "TKcsModelResponder.h"
#include "TKcsSimPorts.h"
#include "TestImages.h"
#include "frame/MainFlow.h"
#include "common/Clock.h"
#include "platform/ProgramFolder.h"
#include "support/CapturedConsole.h"
#include "support/TestFiles.h"

namespace {

struct TUpdateCase {
    const char* name;
    std::vector<TKcsFault> faults;
    uint64_t minimumErrorExits;
};

inline void PrintTo(const TUpdateCase& row, std::ostream* stream)
{
    *stream << row.name;
}

// Only image pieces are long enough to reach byte 150, so these faults
// strike inside the transfer of the image.
const TUpdateCase UpdateCases[] = {
    {"CleanInterface", {}, 0},
    {"InterfaceThatFailsNowAndThen",
     {MakeFault(TKcsFaultKind::errorState, 150, 3, 0x06), MakeFault(TKcsFaultKind::outputNeverSet, 1, 2, 0xFF),
      MakeFault(TKcsFaultKind::bmcAbort, 160, 2, 0x01)},
     7},
};

// The program's tree: bin/ as the program's and the working folder, the library in
// Bindery/QeltDrv/ beside it, the image in the tree.
class TProgramTree {
public:
    TProgramTree()
    {
        MakeFolders(folder.Path() + "/bin");
        MakeFolders(folder.Path() + "/Bindery/QeltDrv");
        std::filesystem::copy_file(BinderyLibrary("QeltDrv", "libkcsdrv.so"), LibraryPath());
    }
    std::string LibraryPath() const { return folder.Path() + "/Bindery/QeltDrv/libkcsdrv.so"; }
    std::string Bin() const { return folder.Path() + "/bin"; }
    std::string ImagePath() const { return folder.Path() + "/fw.bin"; }

private:
    TTemporaryFolder folder;
};

TResult RunProgramIn(const std::string& folder, std::vector<std::string> words, std::string& output)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    // The test executable stands for the program, as if it lay in bin/.
    SetProgramFolderOverride(folder);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    TResult result = 0;
    {
        TCapturedConsole console;
        result = RunMainFlow(static_cast<int>(argv.size()), argv.data());
        output = console.Output() + console.Error();
    }
    SetProgramFolderOverride("");
    std::filesystem::current_path(previous);
    return result;
}

} // namespace

class KcsInProcessUpdate : public ::testing::TestWithParam<TUpdateCase> {};

TEST_P(KcsInProcessUpdate, EndsWithTheNewFirmwareRunning)
{
    TProgramTree tree;
    TVirtualClock clock;
    SetPlatformClock(&clock);
    TBmcSettings settings;
    settings.firmware = {1, 0, 0};
    TBmcModel model(clock, settings);
    TKcsModelResponder responder(model);
    TKcsBmcSide bmc(responder);
    bmc.SetLatency(1, 2);
    for (const TKcsFault& fault : GetParam().faults) bmc.Inject(fault);
    TKcsSimPorts ports(bmc, clock, 1000, 5000);

    // The program loads this same file; the registers go in before its open.
    TLoadedLibrary library(tree.LibraryPath());
    ASSERT_TRUE(library.Complete()) << dlerror();
    const auto usePorts = library.Entry<TKcsUsePortsEntry>(KCS_USE_PORTS_ENTRY);
    ASSERT_NE(usePorts, nullptr);
    usePorts(&ports.Ports());

    TTestImage image;
    image.major = 2;
    image.minor = 3;
    image.revision = 0x0102;
    image.payloadSize = 24 * 1024;
    WriteTestImage(tree.ImagePath(), image);
    std::string output;
    const TResult result =
        RunProgramIn(tree.Bin(), {"tarvikw32", "-mode=kcs", "-kcsdriver=qeltipmi", "-i=" + tree.ImagePath()}, output);
    usePorts(nullptr);
    SetPlatformClock(nullptr);

    EXPECT_EQ(result, 0u) << output;
    EXPECT_NE(output.find("\n   Firmware update successful \n"), std::string::npos) << output;
    const TFirmwareVersion running = model.RunningVersion();
    EXPECT_EQ(running.major, 2);
    EXPECT_EQ(running.minor, 3);
    EXPECT_EQ(running.revision, 0x0102);
    // The image went through the registers: far more transfers than the
    // image has pieces of at most 255 bytes.
    EXPECT_GT(bmc.Counts().transfers, image.payloadSize / 255);
    EXPECT_GE(bmc.Counts().errorExits, GetParam().minimumErrorExits);
    EXPECT_EQ(bmc.Counts().writesWhileInputFull, 0u);
    EXPECT_EQ(bmc.Counts().readsWhileOutputEmpty, 0u);
}

INSTANTIATE_TEST_SUITE_P(DirectKcsLibrary, KcsInProcessUpdate, ::testing::ValuesIn(UpdateCases),
                         [](const ::testing::TestParamInfo<TUpdateCase>& info) { return info.param.name; });

#endif
