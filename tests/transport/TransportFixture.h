// A fixture for the transport tests: the process-wide objects, a virtual
// clock, captured console output and a temporary tree whose Bindery folders
// receive the scripted test libraries. The folder that stands for the
// program's (also the working folder) is three levels deep, so both library
// search folders lie inside the tree.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "commands/TFirmwareCommands.h"
#include "commands/TCommandChannel.h"
#include "frame/CommandChannelSetup.h"
#include "output/TMessenger.h"
#include "common/Clock.h"
#include "platform/DynamicLibrary.h"
#include "platform/ProgramFolder.h"
#include "settings/TConfiguration.h"
#include "support/CapturedConsole.h"
#include "support/ProcessObjects.h"
#include "support/TestFiles.h"
#include "transport/TMessagingInterfaces.h"
#include "update/TFirmwareUpdater.h"

enum TSearchFolder { firstSearchFolder, secondSearchFolder };

class TTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        objects.emplace();
        ASSERT_TRUE(objects->ok);
        gFirmwareUpdater->LoadTimings(nullptr);
        gMessenger->SetMode(modeDebug);
        SetPlatformClock(&clock);
        previousFolder = std::filesystem::current_path();
        workFolder = root.Path() + "/a/b/work";
        MakeFolders(workFolder);
        std::filesystem::current_path(workFolder);
        // The test executable stands for the program: its folder is the tree's.
        SetProgramFolderOverride(workFolder);
    }

    void TearDown() override
    {
        CloseCommandChannel();
        SetProgramFolderOverride("");
        std::filesystem::current_path(previousFolder);
        SetPlatformClock(nullptr);
        objects.reset();
    }

    // Copies a scripted library (variant "full", "noipmb", "openzero") into
    // a search folder of the tree as <folder>/<platform file of baseName>.
    void InstallLibrary(const char* variant, const char* folder, const char* baseName,
                        TSearchFolder where = firstSearchFolder)
    {
        const std::string file = PlatformLibraryFileName(baseName);
        const std::string source =
            std::string(TARVIK_BUILD_DIR) + "/tests/transport/libraries/" + variant + "/" + folder + "/" + file;
        const std::string bindery =
            where == firstSearchFolder ? root.Path() + "/a/b/Bindery/" : root.Path() + "/Bindery/all/Bindery/";
        MakeFolders(bindery + folder);
        std::filesystem::copy_file(source, bindery + folder + "/" + file);
    }

    void WriteScript(const std::string& text) { WriteTextFile(workFolder + "/transport-script.txt", text); }

    std::string Record() const
    {
        const std::string path = workFolder + "/transport-record.txt";
        return FileExists(path) ? ReadTextFile(path) : "";
    }

    // The console output without the detail lines that name each library
    // path tried.
    std::string OutputWithoutLibraryLines() const
    {
        const std::string output = console.Output();
        std::string kept;
        size_t start = 0;
        while (start < output.size()) {
            size_t end = output.find('\n', start);
            end = end == std::string::npos ? output.size() : end + 1;
            const std::string line = output.substr(start, end - start);
            if (line.rfind("   Library loaded: ", 0) != 0 && line.rfind("   Library not loaded: ", 0) != 0)
                kept += line;
            start = end;
        }
        return kept;
    }

    TTemporaryFolder root;
    std::optional<TProcessObjects> objects;
    TCapturedConsole console;
    TVirtualClock clock;
    std::string workFolder;
    std::filesystem::path previousFolder;
};
