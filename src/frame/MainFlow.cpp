// The stages of a run in their fixed order; each stage's result decides
// whether the run goes on or goes straight to the end block.
#include "frame/MainFlow.h"

#include <string>

#include "cmdline/CommandLine.h"
#include "cmdline/ConfigFile.h"
#include "cmdline/SettingsDump.h"
#include "frame/CommandChannelSetup.h"
#include "frame/ProcessObjects.h"
#include "frame/ResultRecord.h"
#include "frame/SecretArguments.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "settings/TConfiguration.h"
#include "transport/TMessagingInterfaces.h"
#include "update/TFirmwareUpdater.h"
#include "update/TTargetDevices.h"

namespace {

// The preparation before the update: file list, -cfg pre-pass, configuration
// file, timing copies, command line, settings dump, transport and device
// search. A result other than rcSuccess stops it.
[[nodiscard]] TResult RunPreparation(int argumentCount, char** arguments)
{
    const char* const* constArguments = arguments;
    TResult result = gFirmwareImage->CreateFileList();
    if (result != rcSuccess) {
        gMessenger->ShowBanner();
        return result;
    }
    result = PrescanConfigOption(argumentCount, constArguments);
    if (result != rcSuccess) return result;
    if (ReadConfigFile() == rcConfigFileError) return rcConfigFileError;
    gFirmwareUpdater->LoadTimings(gConfiguration->KeyTable());

    result = ParseCommandLine(argumentCount, constArguments);
    PrintSettings(gConfiguration->KeyTable());
    if (result != rcSuccess) return result;

    result = OpenCommandChannel();
    if (result != rcSuccess) return result;
    return gTargetDevices->SearchDevices();
}

[[nodiscard]] TResult DispatchUpdate()
{
    switch (gConfiguration->UpdateType()) {
    case UpdateUsb: return gFirmwareUpdater->UpdateFromUsb();
    case UpdateRemote: return gFirmwareUpdater->UpdateFromRemote();
    case UpdateKcs: return gFirmwareUpdater->UpdateFromKcs();
    default: return rcFailed;
    }
}

// Reached when the preparation stopped: in revision display over a KCS
// interface the image's revisions are still shown.
void RunEndBlock()
{
    if (!gMessenger->IsRevisionMode() || IsNetworkInterface(gConfiguration->InterfaceKind())) return;
    // The run may have stopped before the channel knew the settings.
    RefreshCommandChannel();
    (void)gFirmwareImage->ReadAndValidate();
    gFirmwareImage->ShowRevisions(gTargetDevices->GetDevice(0));
    gMessenger->Print(levelError, "%s", gFirmwareImage->GetErrorText());
}

} // namespace

[[nodiscard]] TResult RunMainFlow(int processArgumentCount, char** processArguments)
{
    TSecretArguments ownArguments(processArgumentCount, processArguments);
    const int argumentCount = ownArguments.Count();
    char** const arguments = ownArguments.Vector();
    StartResultRecord();
    if (!CreateProcessObjects()) {
        // Without the messenger nothing can be said; with it, say why.
        if (gMessenger) gMessenger->ReportFinalResult(rcOutOfMemory);
        WriteResultRecord(rcOutOfMemory);
        DestroyProcessObjects();
        return rcOutOfMemory;
    }

    TResult result = RunPreparation(argumentCount, arguments);
    if (result == rcSuccess) {
        result = DispatchUpdate();
    } else {
        // The image shown after the stop cannot explain it: the reason stays
        // the one of the stage that stopped the run.
        const std::string stopReason = gMessenger->FailureReason();
        RunEndBlock();
        gMessenger->NoteFailureReason(stopReason);
    }

    (void)gFirmwareImage->FreeFileList();
    CloseCommandChannel();
    if (result != rcCommandLineError && !gConfiguration->ConfigFileRead()) ReportIgnoredOptions();
    gMessenger->ReportFinalResult(result);
    WriteResultRecord(result);
    gConfiguration->WipeSecrets();
    DestroyProcessObjects();
    return result;
}
