// The -cfg pre-pass and the parse of every argument: each option's value is
// checked and handed to the setting or object that owns it; the first
// refused argument ends the parse with its error message.
#include "cmdline/CommandLine.h"

#include <cstring>

#include "base/TextValues.h"
#include "cmdline/OptionTable.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "platform/SecretWipe.h"
#include "settings/TConfiguration.h"
#include "settings/Validation.h"
#include "update/TFirmwareUpdater.h"

// Turns program arguments into settings held by the global messenger, configuration, image and
// updater objects. PrescanConfigOption keeps its own duplicate check and stores just the
// configuration path, so the file can be read before the main parse. ParseCommandLine then clears
// the seen marks, sends the arguments one by one through ParseOption, checks the combination rules
// and finally calls ApplyOptions. A single text string travels along this path and carries the
// offending option name to ReportParseError.
const char* const ProgramName = "tarvikw32";

namespace {

const size_t MaxArgumentLength = 128;
// Compared with the length of the whole argument, so the option name and the "=" count too.
const size_t MaxUriArgumentLength = 517;

struct TErrorName {
    TOptionError kind;
    const char* name;
};

// optionInputAccepted has no row because the parse treats it as success and it never reaches an
// error line from there.
const TErrorName ErrorNames[] = {
    {optionValid, "Option Valid"},
    {optionInvalid, "Option Invalid"},
    {optionDuplicate, "Option Duplicate"},
    {optionConflict, "Option Conflict"},
    {optionNeedsDependency, "Option Needs Dependency"},
    {optionInsufficient, "Option Insufficient"},
    {propertyCharacterInvalid, "Property Character Invalid"},
    {propertyInvalidFormat, "Property Invalid Format"},
    {propertyValueInvalid, "Property Value Invalid"},
    {propertyOutOfRange, "Property Out of Range"},
    {propertyUnallowable, "Property Unallowable"},
    {propertyValueRequired, "Property Value Required"},
    {updateModeArgumentInvalid, "Update Mode Argument Invalid"},
    {updateModeUnknown, "Update Mode Unknown"},
};

void PrintTryLine()
{
    gMessenger->Print(levelError, "\n   Try %s%s -h for more information.\n", "", ProgramName);
}

// The value must not hold a character that file names may not contain.
TOptionError CheckFileNameValue(const char* value)
{
    return IsValidFileNameText(value) ? optionValid : propertyCharacterInvalid;
}

// A bad character and a name that the messenger refuses give different error kinds; the second is
// reported as out of range.
TOptionError ApplyLog(const char* value)
{
    const TOptionError kind = CheckFileNameValue(value);
    if (kind != optionValid) return kind;
    return gMessenger->SetLogFileName(value) ? optionValid : propertyOutOfRange;
}

// Success is optionInputAccepted, not optionValid, so code that tests the result must accept both
// kinds. A name of exactly MaxFileNameLength characters still passes.
TOptionError ApplyInput(const char* value)
{
    const TOptionError kind = CheckFileNameValue(value);
    if (kind != optionValid) return kind;
    if (strlen(value) > TFirmwareImage::MaxFileNameLength) return propertyOutOfRange;
    gFirmwareImage->AddFileName(value);
    return optionInputAccepted;
}

TOptionError ApplyMode(const char* value)
{
    const TOptionError kind = CheckFileNameValue(value);
    if (kind != optionValid) return kind;
    const std::string word = ToLowerCopy(value);
    if (word == "usb") gConfiguration->SetUpdateType(UpdateUsb);
    else if (word == "kcs") gConfiguration->SetUpdateType(UpdateKcs);
    else if (word == "remote") gConfiguration->SetUpdateType(UpdateRemote);
    else return updateModeUnknown;
    return optionValid;
}

TOptionError ApplyTest(const char* value)
{
    const TOptionError kind = CheckFileNameValue(value);
    if (kind != optionValid) return kind;
    const std::string word = ToLowerCopy(value);
    if (word == "yes" || word == "y") {
        gConfiguration->SetVerifyImage(1);
        SetTestOptionAccepted(true);
    } else if (word == "no" || word == "n") {
        gConfiguration->SetVerifyImage(0);
    } else {
        return propertyValueInvalid;
    }
    return optionValid;
}

// Sets two things: the interface in use now, and the driver kind that ParseOption returns to when
// an RMCP+ choice cannot stand.
TOptionError ApplyKcsDriver(const char* value)
{
    const std::string word = ToLowerCopy(value);
    uint32_t driver = 0;
    if (word == "qeltipmi") driver = interfaceKcsMaker;
    else if (word == "msipmi") driver = interfaceKcsSystem;
    else return propertyValueInvalid;
    gConfiguration->SetInterfaceKind(driver);
    gConfiguration->SetKcsDriverKind(driver);
    return optionValid;
}

TOptionError ApplyNetwork(const char* value, bool hasValue)
{
    if (!hasValue) {
        // The combination rules choose the interface for a bare -n.
        (void)gConfiguration->SetInterfaceName("lanplus");
        return optionValid;
    }
    if (ToLowerCopy(value) != "lanplus") return propertyValueInvalid;
    // This kind lasts only if the update type is already UpdateRemote, because ParseOption checks
    // the pair directly after this call and otherwise puts the KCS driver kind back.
    gConfiguration->SetInterfaceKind(interfaceRmcpPlus);
    (void)gConfiguration->SetInterfaceName(value);
    return optionValid;
}

TOptionError ApplyConfigFile(const char* value)
{
    const TOptionError kind = CheckFileNameValue(value);
    if (kind != optionValid) return kind;
    const TOptionError mapped = MapSetterResult(gConfiguration->SetConfigFilePath(value));
    if (mapped != optionValid) return mapped;
    // Raised only after the path was accepted, since ConfigFileToRead takes the stored path
    // instead of the default name as soon as this flag is set.
    gConfiguration->SetConfigFileGiven(1);
    return optionValid;
}

// Applies the option of the row's id; options without an action here are
// acted on later, as a whole, by ApplyOptions.
TOptionError ApplyOptionValue(uint32_t id, const char* value, bool hasValue)
{
    switch (id) {
    case optionLog: return ApplyLog(value);
    case optionInput: return ApplyInput(value);
    case optionMode: return ApplyMode(value);
    case optionTest: return ApplyTest(value);
    case optionKcsDriver: return ApplyKcsDriver(value);
    case optionUri: return MapSetterResult(gConfiguration->SetRemoteUri(value));
    case optionRetryCount:
        return MapSetterResult(gConfiguration->SetServerByteSetting(keyServerConnectionRetryCount, value));
    case optionRetryInterval:
        return MapSetterResult(gConfiguration->SetServerByteSetting(keyServerConnectionRetryInterval, value));
    case optionDelay:
        return MapSetterResult(gConfiguration->SetServerByteSetting(keyInitialConnectionDelayTime, value));
    case optionNetwork: return ApplyNetwork(value, hasValue);
    case optionHost: return MapSetterResult(gConfiguration->SetBMCIP(value));
    case optionUser: (void)gConfiguration->SetBMCUserName(value); return optionValid;
    // A password too long for its field is refused: an empty one in its
    // place would only fail later as a password that does not match.
    case optionPassword: return MapSetterResult(gConfiguration->SetBMCPassword(value));
    case optionCipherSuite: return MapSetterResult(gConfiguration->SetCipherSuiteValue(value));
    case optionConfigFile: return ApplyConfigFile(value);
    case optionCommandVersion: return MapSetterResult(gConfiguration->SetCommandVersion(value));
    default: return optionValid;
    }
}

// Splits "-cfg=my.cfg" at index 4 into the name "-cfg" and the value "my.cfg", then checks in a
// fixed order: known option, duplicate, presence of a value, and last the value itself. The
// caller's string is left holding the name alone, which is what the error line prints.
TOptionError CheckAndApplyOption(std::string& argument)
{
    if (argument.empty() || argument[0] != '-') return optionInvalid;
    // The value may be a password: wiped however this ends, and the cut
    // argument keeps none of it beyond its end.
    std::string value;
    // Declared after the string it wipes, so it is destroyed first, while that string still
    // exists.
    const TStringWiper valueWiper(value);
    const size_t equals = argument.find('=');
    if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
        // Shortening moves only the end of the string; the old characters stay in its buffer until
        // the next step clears them.
        argument.resize(equals);
        WipeSpareCapacity(argument);
    } else if (argument.size() > MaxArgumentLength) {
        // ParseArguments lets a "-uri" argument of up to 517 characters through, so one of 200
        // characters without "=" is stopped here.
        return propertyOutOfRange;
    }
    const TOptionRow* row = FindOptionRow(argument.c_str());
    if (!row) return optionInvalid;
    // The mark belongs to the row's id, not to the spelling, so two names with one id would count
    // as duplicates.
    TOptionSeen& seen = OptionSeen(static_cast<TOptionId>(row->Id));
    if (seen.Given) return optionDuplicate;
    seen.Given = 1;
    // Nothing after the "=" counts as no value: an option that requires one is refused, and one
    // that takes none is accepted.
    const bool hasValue = !value.empty();
    if (hasValue) seen.HasValue = 1;
    if (row->ArgumentKind == argumentNone && hasValue) return propertyUnallowable;
    if (row->ArgumentKind == argumentRequired && !hasValue) return propertyValueRequired;
    return ApplyOptionValue(row->Id, value.c_str(), hasValue);
}

// The name that the error line shows for an argument too long to parse:
// the option name, at most as long as an argument may be.
std::string NameOfLongArgument(const char* argument)
{
    std::string name = argument;
    // Cutting at "=" keeps the value out of the message: "-cfg=" followed by 200 characters is
    // shown as "-cfg". Without "=", the first 128 characters remain.
    const size_t equals = name.find('=');
    if (equals != std::string::npos) name.resize(equals);
    if (name.size() > MaxArgumentLength) name.resize(MaxArgumentLength);
    return name;
}

// Matches by prefix and needs at least one more character. A bare "-uri" takes the ordinary path,
// where its whole text is harmless to print.
bool IsUriArgument(const char* argument)
{
    return strlen(argument) > 4 && strncmp(argument, "-uri", 4) == 0;
}

// Parses the arguments until one is refused; the kind of the last one.
TOptionError ParseArguments(int argumentCount, const char* const* arguments, std::string& argumentText)
{
    // Stays the result when there are no arguments after the program name at index 0.
    TOptionError kind = optionValid;
    for (int index = 1; index < argumentCount; ++index) {
        // A null entry is handled as empty text, which CheckAndApplyOption refuses with
        // optionInvalid.
        const char* argument = arguments[index] ? arguments[index] : "";
        const size_t length = strlen(argument);
        if (IsUriArgument(argument)) {
            // A URI may hold a password: the error line names only "-uri".
            argumentText.clear();
            if (length > MaxUriArgumentLength) return propertyOutOfRange;
            std::string copy = argument;
            const TStringWiper copyWiper(copy);
            // The URI is parsed in a local copy, so argumentText stays empty and ReportParseError
            // prints the fixed name.
            kind = ParseOption(copy);
        } else {
            if (length > MaxArgumentLength) {
                argumentText = NameOfLongArgument(argument);
                return propertyOutOfRange;
            }
            argumentText = argument;
            // ParseOption cuts this string in place, so after a refusal it holds the option name
            // without its value.
            kind = ParseOption(argumentText);
        }
        if (kind != optionValid && kind != optionInputAccepted) return kind;
    }
    return kind;
}

// A duplicate is reported by its kind alone, without the argument or the "Try" line.
void ReportParseError(TOptionError kind, const std::string& argumentText)
{
    gMessenger->ShowBanner();
    if (kind == optionDuplicate) {
        gMessenger->Print(levelError, "\n   %s\n", OptionErrorName(kind));
        return;
    }
    if (argumentText.empty()) gMessenger->Print(levelError, "\nError! %s: -uri\n", OptionErrorName(kind));
    else gMessenger->Print(levelError, "\nError! %s: %s\n", OptionErrorName(kind), argumentText.c_str());
    PrintTryLine();
}

// The option helpers use these globals without a test of their own, so this check must come before
// the first argument is parsed.
bool ProcessObjectsExist()
{
    return gMessenger && gConfiguration && gFirmwareImage && gFirmwareUpdater;
}

} // namespace

// Numbers without a row, such as 2, 7 and 14, reach the fallback text.
const char* OptionErrorName(uint32_t kind)
{
    for (const TErrorName& entry : ErrorNames) {
        if (entry.kind == kind) return entry.name;
    }
    return "Unknown Option Error";
}

TOptionError MapSetterResult(TResult result)
{
    if (result == rcInvalidFormat) return propertyInvalidFormat;
    if (result == rcOutOfRange) return propertyOutOfRange;
    return optionValid;
}

// Does not touch the option table's seen marks, so the main parse can meet the same -cfg again
// without calling it a duplicate.
[[nodiscard]] TResult PrescanConfigOption(int argumentCount, const char* const* arguments)
{
    if (!gMessenger || !gConfiguration) return rcInternalError;
    bool seen = false;
    for (int index = 1; index < argumentCount; ++index) {
        const char* argument = arguments[index];
        if (!argument || strncmp(argument, "-cfg", 4) != 0) continue;
        const char* equals = strchr(argument, '=');
        TOptionError kind = optionValid;
        // The first matching test decides: a second -cfg is reported as a duplicate even if its
        // value is also missing or malformed.
        if (seen) kind = optionDuplicate;
        else if (strlen(argument) > MaxArgumentLength) kind = propertyOutOfRange;
        else if (!equals || equals[1] == '\0') kind = propertyValueRequired;
        else if (!IsValidFileNameText(equals + 1)) kind = propertyCharacterInvalid;
        else kind = MapSetterResult(gConfiguration->SetConfigFilePath(equals + 1));
        if (kind != optionValid) {
            gMessenger->Print(levelError, "\nError! %s: -cfg\n", OptionErrorName(kind));
            PrintTryLine();
            return rcCommandLineError;
        }
        gConfiguration->SetConfigFileGiven(1);
        seen = true;
    }
    return rcSuccess;
}

TOptionError ParseOption(std::string& argument)
{
    const TOptionError kind = CheckAndApplyOption(argument);
    // Outside a remote update an RMCP+ choice falls back to the KCS driver.
    if (gConfiguration->UpdateType() != UpdateRemote && gConfiguration->InterfaceKind() == interfaceRmcpPlus) {
        gConfiguration->SetInterfaceKind(gConfiguration->KcsDriverKind());
    }
    return kind;
}

[[nodiscard]] TResult ParseCommandLine(int argumentCount, const char* const* arguments)
{
    if (!ProcessObjectsExist()) return rcInternalError;
    // Without this, options marked by an earlier parse would be refused as duplicates.
    ResetOptionSeen();
    std::string argumentText;
    TOptionError kind = ParseArguments(argumentCount, arguments, argumentText);
    if (kind == optionValid || kind == optionInputAccepted) {
        // The rule set depends on whether a configuration file was opened, so that file has to be
        // read before this function runs.
        kind = gConfiguration->ConfigFileRead() ? CheckOptionRulesWithConfig(argumentText)
                                                : CheckOptionRulesNoConfig(argumentText);
    }
    if (kind == optionValid || kind == optionInputAccepted) return ApplyOptions(argumentCount, arguments);
    ReportParseError(kind, argumentText);
    return rcCommandLineError;
}
