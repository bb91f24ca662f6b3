// No header of its own: the combination rules of the command line (cmdline/CommandLine.h).
// Which options fit together. Without a configuration file the rules ask
// for what is missing; with one they refuse what does not fit the update
// type. At the end of a run the options that it did not use are listed.
#include <string>

#include "cmdline/CommandLine.h"
#include "cmdline/OptionTable.h"
#include "output/TMessenger.h"
#include "settings/TConfiguration.h"
#include "update/TFirmwareUpdater.h"

namespace {

struct TNamedOption {
    TOptionId id;
    const char* text;
};

const TNamedOption RemoteOnlyOptions[] = {
    {optionUri, "-uri"},      {optionForceReboot, "-F"}, {optionDelay, "-D"},      {optionRetryInterval, "-I"},
    {optionRetryCount, "-R"}, {optionContinuous, "-T"},  {optionIdCount, nullptr},
};
const TNamedOption NetworkOptions[] = {
    {optionNetwork, "-n"},  {optionHost, "-H"},        {optionUser, "-U"},
    {optionPassword, "-P"}, {optionCipherSuite, "-C"}, {optionIdCount, nullptr},
};
const TNamedOption SessionOptions[] = {
    {optionHost, "-H"}, {optionUser, "-U"}, {optionPassword, "-P"}, {optionCipherSuite, "-C"}, {optionIdCount, nullptr},
};
const TNamedOption LocalOnlyOptions[] = {
    {optionDowngrade, "-d"},     {optionForce, "-f or -force"}, {optionInput, "-i or -input"},
    {optionTest, "-t or -test"}, {optionIdCount, nullptr},
};
const TNamedOption NeededSessionOptions[] = {
    {optionHost, "needs -H"},
    {optionUser, "needs -U"},
    {optionPassword, "needs -P"},
    {optionIdCount, nullptr},
};

bool IsHelpOrVersionGiven()
{
    return IsOptionGiven(optionAdvancedHelp) || IsOptionGiven(optionHelp) || IsOptionGiven(optionVersion);
}

bool IsRemoteUpdate()
{
    return gConfiguration->UpdateType() == UpdateRemote;
}

// The first given option of the list (ended by a null text) names the failure.
bool FindFirstGiven(const TNamedOption* options, std::string& text)
{
    for (const TNamedOption* option = options; option->text; ++option) {
        if (IsOptionGiven(option->id)) {
            text = option->text;
            return true;
        }
    }
    return false;
}

// -n with -kcsdriver is a conflict; a bare -n chooses RMCP+.
TOptionError CheckNetworkOption(std::string& text)
{
    if (IsOptionGiven(optionKcsDriver)) {
        text = "-n and -kcsdriver";
        return optionConflict;
    }
    if (!OptionHasValue(optionNetwork)) gConfiguration->SetInterfaceKind(interfaceRmcpPlus);
    return optionValid;
}

TOptionError CheckLocalRulesWithConfig(std::string& text)
{
    if (FindFirstGiven(RemoteOnlyOptions, text)) return optionInvalid;
    if (!IsOptionGiven(optionRevision)) return FindFirstGiven(NetworkOptions, text) ? optionInvalid : optionValid;
    if (IsOptionGiven(optionNetwork)) return CheckNetworkOption(text);
    return FindFirstGiven(SessionOptions, text) ? optionInvalid : optionValid;
}

TOptionError CheckRemoteRulesWithConfig(std::string& text)
{
    if (FindFirstGiven(LocalOnlyOptions, text)) return optionInvalid;
    if (IsOptionGiven(optionNetwork)) return CheckNetworkOption(text);
    if (gConfiguration->InterfaceKind() != interfaceRmcpPlus && FindFirstGiven(SessionOptions, text)) {
        return optionInvalid;
    }
    return optionValid;
}

struct TIgnoredLabel {
    TOptionId id;
    const char* label;
};

const TIgnoredLabel SessionLabels[] = {
    {optionHost, " [-H]"},        {optionUser, " [-U]"},    {optionPassword, " [-P]"},
    {optionCipherSuite, " [-C]"}, {optionIdCount, nullptr},
};
const TIgnoredLabel RemoteLocalLabels[] = {
    {optionInput, " [-i/-input]"}, {optionForce, " [-f/-force]"}, {optionDowngrade, " [-d]"},
    {optionQuiet, " [-q/-quiet]"}, {optionTest, " [-t/-test]"},   {optionIdCount, nullptr},
};
const TIgnoredLabel LocalRemoteLabels[] = {
    {optionUri, " [-uri]"},      {optionHost, " [-H]"},          {optionUser, " [-U]"},
    {optionPassword, " [-P]"},   {optionCipherSuite, " [-C]"},   {optionContinuous, " [-T]"},
    {optionRetryCount, " [-R]"}, {optionRetryInterval, " [-I]"}, {optionDelay, " [-D]"},
    {optionIdCount, nullptr},
};
const TIgnoredLabel ServerLabels[] = {
    {optionContinuous, " [-T]"}, {optionRetryCount, " [-R]"},   {optionRetryInterval, " [-I]"},
    {optionDelay, " [-D]"},      {optionQuiet, " [-q/-quiet]"}, {optionIdCount, nullptr},
};

class TIgnoredList {
public:
    void AddWhenGiven(TOptionId id, const char* label)
    {
        if (!IsOptionGiven(id)) return;
        text += label;
        ++count;
    }
    // Labels of a list ended by a null label.
    void AddWhenGiven(const TIgnoredLabel* labels)
    {
        for (const TIgnoredLabel* entry = labels; entry->label; ++entry) AddWhenGiven(entry->id, entry->label);
    }
    std::string text;
    int count = 0;
};

void CollectForUpdate(TIgnoredList& list)
{
    if (IsRemoteUpdate()) {
        if (!IsOptionGiven(optionNetwork)) list.AddWhenGiven(SessionLabels);
        else list.AddWhenGiven(optionKcsDriver, " [-kcsdriver]");
        if (gConfiguration->RemoteUri().Protocol != protocolFtp) list.AddWhenGiven(optionContinuous, " [-T]");
        list.AddWhenGiven(RemoteLocalLabels);
        return;
    }
    if (IsOptionGiven(optionForce)) list.AddWhenGiven(optionDowngrade, " [-d]");
    list.AddWhenGiven(LocalRemoteLabels);
}

void CollectForDisplay(TIgnoredList& list)
{
    const bool revision = IsOptionGiven(optionRevision);
    list.AddWhenGiven(optionDowngrade, " [-d]");
    list.AddWhenGiven(optionForce, " [-f/-force]");
    list.AddWhenGiven(optionForceReboot, " [-F]");
    if (!revision) {
        list.AddWhenGiven(optionInput, " [-i/-input]");
        list.AddWhenGiven(optionTest, " [-t/-test]");
    }
    list.AddWhenGiven(optionClear, " [-c/-clear]");
    list.AddWhenGiven(optionUri, " [-uri]");
    if (!revision) list.AddWhenGiven(optionNetwork, " [-n]");
    if (!(revision && IsOptionGiven(optionNetwork))) list.AddWhenGiven(SessionLabels);
    list.AddWhenGiven(ServerLabels);
}

} // namespace

TOptionError CheckOptionRulesNoConfig(std::string& text)
{
    if (IsHelpOrVersionGiven()) return optionValid;
    if (!IsOptionGiven(optionMode) && !IsOptionGiven(optionRevision)) {
        text = "needs -mode";
        return optionInvalid;
    }
    if (IsRemoteUpdate() && !IsOptionGiven(optionRevision) && !IsOptionGiven(optionUri)) {
        text = "needs -uri";
        return optionInvalid;
    }
    if (IsOptionGiven(optionNetwork) && CheckNetworkOption(text) != optionValid) return optionConflict;
    if (!IsNetworkInterface(gConfiguration->InterfaceKind())) return optionValid;
    for (const TNamedOption* needed = NeededSessionOptions; needed->text; ++needed) {
        if (!IsOptionGiven(needed->id)) {
            text = needed->text;
            return optionNeedsDependency;
        }
    }
    if (!IsOptionGiven(optionCipherSuite) && std::string(gConfiguration->InterfaceName()) == "lanplus") {
        text = "needs -C";
        return optionNeedsDependency;
    }
    return optionValid;
}

TOptionError CheckOptionRulesWithConfig(std::string& text)
{
    if (IsHelpOrVersionGiven()) return optionValid;
    return IsRemoteUpdate() ? CheckRemoteRulesWithConfig(text) : CheckLocalRulesWithConfig(text);
}

void ReportIgnoredOptions()
{
    if (!gMessenger || !gConfiguration || !gFirmwareUpdater) return;
    TIgnoredList list;
    const bool displayOnly = IsHelpOrVersionGiven() || IsOptionGiven(optionRevision);
    if (displayOnly) CollectForDisplay(list);
    else CollectForUpdate(list);
    if (list.count == 0) return;
    if (!IsOptionGiven(optionRevision)) gMessenger->Print(levelNormal, "\n");
    gMessenger->Print(levelNormal, "   Incorrect option combination. %s %s ignored.\n", list.text.c_str(),
                      list.count == 1 ? "is" : "are");
}
