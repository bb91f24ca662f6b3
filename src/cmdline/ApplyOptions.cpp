// No header of its own: the second half of the command line (cmdline/CommandLine.h).
// The options that act on the run as a whole: log file, message mode,
// update policy, start-up text, help, version and revision display.
#include "cmdline/CommandLine.h"
#include "cmdline/ConfigFile.h"
#include "cmdline/HelpText.h"
#include "cmdline/OptionTable.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "settings/TConfiguration.h"
#include "update/TFirmwareUpdater.h"
#include "update/TTargetDevices.h"

namespace {

bool IsGiven(TOptionId id)
{
    return IsOptionGiven(id);
}

void ShowStartupText()
{
    const bool logWanted = IsGiven(optionLog) || gMessenger->GetLogFileName()[0] != '\0';
    if (logWanted || IsGiven(optionVersion)) gMessenger->ShowVersion();
    else gMessenger->ShowBanner();
}

// An update run: quiet mode and the update policy, then the start-up text.
[[nodiscard]] TResult ApplyUpdateOptions()
{
    if (IsGiven(optionQuiet)) {
        gMessenger->SetMode(modeQuiet);
        gConfiguration->SetUpdatePolicy(PolicyQuiet);
    }
    if (IsGiven(optionForce)) gConfiguration->SetUpdatePolicy(PolicyForce);
    else if (IsGiven(optionDowngrade)) gConfiguration->SetUpdatePolicy(PolicyDowngradeOnly);
    if (IsGiven(optionClear)) gConfiguration->SetClearPrivateStorage(1);
    const bool versionOnly = IsGiven(optionVersion) && !IsGiven(optionQuiet) && !IsGiven(optionForce) &&
                             !IsGiven(optionDowngrade) && !IsGiven(optionInput) && !IsGiven(optionClear) &&
                             !IsGiven(optionUri);
    ShowStartupText();
    return versionOnly ? rcHelpShown : rcSuccess;
}

// A display run: help first, then the revision display may go on.
[[nodiscard]] TResult ApplyDisplayOptions()
{
    TResult result = rcSuccess;
    ShowStartupText();
    if (IsGiven(optionAdvancedHelp)) {
        PrintAdvancedHelp();
        result = rcHelpShown;
    } else if (IsGiven(optionHelp)) {
        PrintNormalHelp();
        result = rcHelpShown;
    }
    if (IsGiven(optionRevision)) {
        gMessenger->SetMode(gMessenger->GetMode() == modeDebug ? modeRevisionDebug : modeRevision);
        result = rcSuccess;
    }
    return result;
}

void ApplyLateOptions()
{
    if (IsGiven(optionDebugMessages)) gMessenger->SetMode(IsGiven(optionRevision) ? modeRevisionDebug : modeDebug);
    if ((IsGiven(optionVersion) || IsGiven(optionRevision)) && !IsGiven(optionTest)) {
        gConfiguration->SetVerifyImage(0);
    }
    if (IsGiven(optionForce) && IsGiven(optionDowngrade)) gConfiguration->SetUpdatePolicy(PolicyForce);
    if (IsGiven(optionNetwork) && !IsNetworkInterface(gConfiguration->InterfaceKind())) {
        gConfiguration->SetInterfaceKind(interfaceRmcpPlus);
    }
    if (IsGiven(optionContinuous) && gConfiguration->RemoteUri().Protocol == protocolFtp) {
        gConfiguration->SetServerContinuousTransfer(1);
    }
    if (IsGiven(optionForceReboot)) gConfiguration->SetForceToRebootBMC(1);
}

} // namespace

[[nodiscard]] TResult ApplyOptions(int argumentCount, const char* const* arguments)
{
    if (!gMessenger || !gConfiguration || !gFirmwareImage || !gFirmwareUpdater || !gTargetDevices) {
        return rcInternalError;
    }
    const TImageFileList* files = gFirmwareImage->GetFileList();
    if (!files || files->count == 0) gFirmwareImage->AddFileName(DefaultImageFileName);
    if (IsGiven(optionLog) || gMessenger->GetLogFileName()[0] != '\0') {
        // A log that cannot be created is reported by the messenger; the run
        // goes on. The log never overwrites the image or the configuration.
        std::vector<std::string> inputs = {ConfigFileToRead()};
        if (files) inputs.insert(inputs.end(), files->names.begin(), files->names.begin() + files->count);
        (void)gMessenger->OpenLog(argumentCount, arguments, inputs);
    }
    const bool displayRun = IsGiven(optionAdvancedHelp) || IsGiven(optionHelp) || IsGiven(optionRevision);
    const TResult result = displayRun ? ApplyDisplayOptions() : ApplyUpdateOptions();
    ApplyLateOptions();
    return result;
}
