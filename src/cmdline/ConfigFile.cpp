// Reads the general configuration file line by line, applies every known
// key by its rule and hands values on to the objects that own them. A
// refused value ends the reading with one message and rcConfigFileError.
#include "cmdline/ConfigFile.h"

#include <cstdio>
#include <cstring>

#include "base/TextValues.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "platform/FileAccess.h"
#include "platform/SecretWipe.h"
#include "platform/SystemError.h"
#include "settings/TConfiguration.h"
#include "settings/Validation.h"
#include "update/TFirmwareUpdater.h"
#include "update/TTargetDevices.h"

namespace {

// Turns "keyword = value" text into key slots and settings of the global objects. ReadConfigFile
// opens the file and ReadLines passes it in pieces to ApplyLine, which strips, splits and looks up
// the keyword, then calls the matching rule from KeyRules. Rules act at once, so values applied
// before a refused line stay in place. Settings that depend on several keys wait for HandOnModes,
// which runs only when no line was refused. Strings that may hold a password are paired with
// wipers, and format warnings pass through the masking helpers.
const char* const DefaultConfigFileName = "tarvik.cfg";
const char* const WhiteSpace = " \t\n\v\f\r";
// Longer lines are read in pieces of this many characters.
const int LinePieceLength = 574;
const int16_t DefaultRequestDataLength = 180;

// strchr also finds the terminating zero, so that character is excluded first; otherwise the loop
// in ConvertDecimalText would run past the end of its text.
bool IsWhiteSpace(char character)
{
    return character != '\0' && strchr(WhiteSpace, character) != nullptr;
}

// The pointers borrow from strings owned by ApplyLine and its caller, so a rule must not keep them
// after it returns.
struct TSettingLine {
    TKeyIndex key;
    const char* keyword;
    const char* value;
    const char* path;
};

// A rule applies one line's value: rcSuccess, or rcConfigFileError after
// its message.
using TKeyRule = TResult (*)(const TSettingLine& line);

// Only the value is lowered, so the word passed in must already be in lower case. The whole value
// has to match.
bool IsWord(const char* value, const char* word)
{
    return ToLowerCopy(value) == word;
}

// The format must contain two %s, first for the keyword and then for the path. The refused value
// itself is not printed, which matters for URIs that hold a password.
[[nodiscard]] TResult RefuseValue(const char* format, const TSettingLine& line)
{
    gMessenger->Print(levelError, format, line.keyword, line.path);
    return rcConfigFileError;
}

[[nodiscard]] TResult RefuseInvalidValue(const TSettingLine& line)
{
    return RefuseValue("\n   Invalid value for %s specified in %s\n", line);
}

[[nodiscard]] TResult RefuseInvalidCharacter(const TSettingLine& line)
{
    return RefuseValue("\n   Invalid character for %s specified in %s\n", line);
}

// A negative result is skipped silently and the slot keeps its earlier value. Text without digits
// converts to 0 and is stored.
[[nodiscard]] TResult ApplyNonNegative(const TSettingLine& line)
{
    const int16_t value = ConvertDecimalText(line.value);
    if (value >= 0) gConfiguration->SetKeySlot(line.key, static_cast<uint16_t>(value));
    return rcSuccess;
}

[[nodiscard]] TResult ApplyPostRebootWait(const TSettingLine& line)
{
    const int16_t value = ConvertDecimalText(line.value);
    // 9 is the smallest value stored; 8 or less leaves the slot as it was, without a message.
    if (value > 8) gConfiguration->SetKeySlot(line.key, static_cast<uint16_t>(value));
    return rcSuccess;
}

[[nodiscard]] TResult ApplyRequestDataLength(const TSettingLine& line)
{
    int16_t value = ConvertDecimalText(line.value);
    // Both limits are allowed: 40 and 200 are kept, while 39 and 201 are replaced by 180. This is
    // a warning, so the reading goes on.
    if (value < 40 || value > 200) {
        gMessenger->Print(levelNormal, "\n   RequestDataLength specified in %s is out of range", line.path);
        gMessenger->Print(levelNormal, "\n   RequestDataLength will be assigned its default value, %d\n",
                          DefaultRequestDataLength);
        value = DefaultRequestDataLength;
    }
    gConfiguration->SetKeySlot(line.key, static_cast<uint16_t>(value));
    return rcSuccess;
}

// Yes/no keys that are on unless the value says no.
[[nodiscard]] TResult ApplyUnlessNo(const TSettingLine& line)
{
    gConfiguration->SetKeySlot(line.key, IsWord(line.value, "no") ? 0 : 1);
    return rcSuccess;
}

// Yes/no keys that are off unless the value says yes.
[[nodiscard]] TResult ApplyOnlyYes(const TSettingLine& line)
{
    gConfiguration->SetKeySlot(line.key, IsWord(line.value, "yes") ? 1 : 0);
    return rcSuccess;
}

[[nodiscard]] TResult ApplyTestImageHeader(const TSettingLine& line)
{
    const uint8_t flag = IsWord(line.value, "no") ? 0 : 1;
    gConfiguration->SetKeySlot(line.key, flag);
    gConfiguration->SetVerifyImage(flag);
    return rcSuccess;
}

[[nodiscard]] TResult ApplyClearPrivateStorage(const TSettingLine& line)
{
    const uint8_t flag = IsWord(line.value, "yes") ? 1 : 0;
    gConfiguration->SetKeySlot(line.key, flag);
    gConfiguration->SetClearPrivateStorage(flag);
    return rcSuccess;
}

// Prints the refused value too, which the shared refusal helpers do not, so it has its own
// message.
[[nodiscard]] TResult ApplyImageType(const TSettingLine& line)
{
    if (gConfiguration->SetImageType(line.value) == rcSuccess) return rcSuccess;
    gMessenger->Print(levelError, "\n   Invalid image type %s specified in %s\n", line.value, line.path);
    return rcConfigFileError;
}

// Any result other than rcSuccess refuses the line, whereas MapSetterResult on the command line
// lets unlisted results pass as valid.
[[nodiscard]] TResult ApplyCipherSuite(const TSettingLine& line)
{
    return gConfiguration->SetCipherSuiteValue(line.value) == rcSuccess ? rcSuccess : RefuseInvalidValue(line);
}

[[nodiscard]] TResult ApplyCommandVersion(const TSettingLine& line)
{
    // "0" and text without leading digits both convert to 0 and leave the command version
    // unchanged, without a message.
    if (ConvertDecimalText(line.value) == 0) return rcSuccess;
    return gConfiguration->SetCommandVersion(line.value) == rcSuccess ? rcSuccess : RefuseInvalidValue(line);
}

[[nodiscard]] TResult ApplyScratchpadFilename(const TSettingLine& line)
{
    return gConfiguration->SetScratchpadFilename(line.value) == rcSuccess ? rcSuccess : RefuseInvalidValue(line);
}

[[nodiscard]] TResult ApplyLogFile(const TSettingLine& line)
{
    // The word "no" is tested before the name checks and leaves the log file setting untouched, so
    // it cannot serve as a file name here.
    if (IsWord(line.value, "no")) return rcSuccess;
    if (!IsValidFileNameText(line.value)) return RefuseInvalidCharacter(line);
    return gMessenger->SetLogFileName(line.value) ? rcSuccess : RefuseInvalidValue(line);
}

[[nodiscard]] TResult ApplyInterfaceConfigFilePath(const TSettingLine& line)
{
    if (!IsValidFileNameText(line.value)) return RefuseInvalidCharacter(line);
    return gConfiguration->SetInterfaceConfigFilePath(line.value) == rcSuccess ? rcSuccess : RefuseInvalidValue(line);
}

[[nodiscard]] TResult ApplyLocalImagePath(const TSettingLine& line)
{
    if (!IsValidFileNameText(line.value)) return RefuseInvalidCharacter(line);
    // The name is opened as given: a longer one is refused, never cut.
    if (strlen(line.value) > TFirmwareImage::MaxFileNameLength) return RefuseInvalidValue(line);
    gFirmwareImage->AddFileName(line.value);
    return rcSuccess;
}

[[nodiscard]] TResult ApplyRemoteImagePath(const TSettingLine& line)
{
    return gConfiguration->SetRemoteUri(line.value) == rcSuccess ? rcSuccess : RefuseInvalidValue(line);
}

// Unlike the command line option, this refuses nothing: any word other than "qeltipmi" selects the
// system driver.
[[nodiscard]] TResult ApplyKcsDriver(const TSettingLine& line)
{
    gConfiguration->SetKcsDriverKind(IsWord(line.value, "qeltipmi") ? interfaceKcsMaker : interfaceKcsSystem);
    return rcSuccess;
}

[[nodiscard]] TResult ApplyUpdateType(const TSettingLine& line)
{
    int32_t type = UpdateUsb;
    if (IsWord(line.value, "kcs")) type = UpdateKcs;
    else if (IsWord(line.value, "remote")) type = UpdateRemote;
    gConfiguration->SetUpdateType(type);
    return rcSuccess;
}

// Records only what the file asks for. The interface actually used also depends on the update
// type, which may stand on a later line, so HandOnModes decides it.
[[nodiscard]] TResult ApplyInterface(const TSettingLine& line)
{
    if (!IsWord(line.value, "lanplus")) {
        gConfiguration->SetConfiguredInterface(interfaceKcsDefault);
        return rcSuccess;
    }
    gConfiguration->SetConfiguredInterface(interfaceRmcpPlus);
    (void)gConfiguration->SetInterfaceName("lanplus");
    return rcSuccess;
}

[[nodiscard]] TResult ApplyBmcAddress(const TSettingLine& line)
{
    return gConfiguration->SetBMCIP(line.value) == rcSuccess ? rcSuccess : RefuseInvalidValue(line);
}

// A refused name leaves the field empty, without a message.
[[nodiscard]] TResult ApplyUserName(const TSettingLine& line)
{
    (void)gConfiguration->SetBMCUserName(line.value);
    return rcSuccess;
}

// A password too long for its field stops the run: an empty one in its
// place would only fail later as a password that does not match.
[[nodiscard]] TResult ApplyPassword(const TSettingLine& line)
{
    return gConfiguration->SetBMCPassword(line.value) == rcSuccess ? rcSuccess : RefuseInvalidValue(line);
}

struct TKeyRuleEntry {
    TKeyIndex key;
    TKeyRule rule;
};

// Rows may stand in any order because FindRule compares the key in each one; if a key appeared
// twice, the first row would win.
const TKeyRuleEntry KeyRules[] = {
    {keyPhaseOneWaitingTime, ApplyNonNegative},
    {keyPhaseTwoWaitingTime, ApplyNonNegative},
    {keyFwUpdateWaitingTime, ApplyNonNegative},
    {keyFwRebootWaitingTime, ApplyNonNegative},
    {keyIPMICommandRetry, ApplyNonNegative},
    {keyUSBDeviceSearchingRetry, ApplyNonNegative},
    {keyFirmwareUpdateRetry, ApplyNonNegative},
    {keyTestFwImageFileHeader, ApplyTestImageHeader},
    {keyServerConnectionRetryCount, ApplyNonNegative},
    {keyServerConnectionRetryInterval, ApplyNonNegative},
    {keyInitialConnectionDelayTime, ApplyNonNegative},
    {keyServerContinuousTransfer, ApplyUnlessNo},
    {keyForceToRebootBMC, ApplyUnlessNo},
    {keyScratchpadFilename, ApplyScratchpadFilename},
    {keyImageType, ApplyImageType},
    {keyImageTransferWaitingTime, ApplyNonNegative},
    {keyFirmwareUpdateTimeoutValue, ApplyNonNegative},
    {keyPostFwRebootWaitingTime, ApplyPostRebootWait},
    {keyRequestDataLength, ApplyRequestDataLength},
    {keyRebootBMCAndGetVersionAgain, ApplyOnlyYes},
    {keyClearPrivateStorage, ApplyClearPrivateStorage},
    {keyLogFile, ApplyLogFile},
    {keyQuietMode, ApplyOnlyYes},
    {keyInterfaceConfigFilePath, ApplyInterfaceConfigFilePath},
    {keyFirmwareUpdateCommandVersion, ApplyCommandVersion},
    {keyShowDebugMessage, ApplyOnlyYes},
    {keyWinKCSDriver, ApplyKcsDriver},
    {keyFirmwareUpdateType, ApplyUpdateType},
    {keyDowngradeOnly, ApplyOnlyYes},
    {keyForceFirmwareUpdate, ApplyOnlyYes},
    {keyLocalFirmwareImageFilePath, ApplyLocalImagePath},
    {keyRemoteFirmwareImageFilePath, ApplyRemoteImagePath},
    {keyIPMIInterface, ApplyInterface},
    {keyBMCIP, ApplyBmcAddress},
    {keyBMCUserName, ApplyUserName},
    {keyBMCPassword, ApplyPassword},
    {keyCipherSuiteValue, ApplyCipherSuite},
};
// Stops the build when a key is added without a row. It compares counts only, not which keys are
// present.
static_assert(sizeof KeyRules / sizeof KeyRules[0] == keyCount, "one rule for every key");

// Takes a plain int so that the result of FindKey can be passed without a check; a number that
// matches no row gives a null rule.
TKeyRule FindRule(int key)
{
    for (const TKeyRuleEntry& entry : KeyRules) {
        if (entry.key == key) return entry.rule;
    }
    return nullptr;
}

struct TLineParts {
    std::string keyword;
    std::string separator;
    std::string value;
};

// Keyword, separator and value, each separated by white space; false when
// the line does not have all three.
bool SplitSettingLine(const std::string& line, TLineParts& parts)
{
    // Shared by both helpers below, each of which continues where the previous one stopped.
    // "RequestDataLength = 100" gives three parts, but "RequestDataLength=100" is one word, leaves
    // the separator empty and fails.
    size_t position = 0;
    auto skipSpace = [&]() {
        while (position < line.size() && IsWhiteSpace(line[position])) ++position;
    };
    auto takeWord = [&]() {
        const size_t start = position;
        while (position < line.size() && !IsWhiteSpace(line[position])) ++position;
        return line.substr(start, position - start);
    };
    skipSpace();
    parts.keyword = takeWord();
    skipSpace();
    parts.separator = takeWord();
    skipSpace();
    // Takes the rest of the line instead of one word, so a file name with spaces inside stays
    // whole.
    parts.value = line.substr(position);
    return !parts.keyword.empty() && !parts.separator.empty() && !parts.value.empty();
}

const char* const PasswordKey = "BMCPassword";
const char* const UriKey = "RemoteFirmwareImageFilePath";

// A text shorter than the prefix compares as different, so no length check is needed. Letter case
// matters.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// A line whose value the format warning masks, wholly or in part. A piece
// that ends inside such a keyword counts too: its next piece holds the value.
bool HasMaskedKey(const std::string& line)
{
    const std::string trimmed = TrimText(line);
    for (const char* key : {PasswordKey, UriKey}) {
        if (StartsWith(trimmed, key)) return true;
        // Finds a keyword cut by the piece limit: "BMCPass" equals the first 7 characters of the
        // password key. Empty text has to be excluded because it would match the start of any key.
        if (!trimmed.empty() && std::string(key).compare(0, trimmed.size(), trimmed) == 0) return true;
    }
    return false;
}

// A URI cut at the end of a piece may end inside its password, before the
// "@" that would show where the password ends: all after the user name goes.
std::string MaskCutUri(const std::string& line)
{
    // The caller has already made sure that "://" is present; the searches below start 3
    // characters after it to skip the scheme's own colon.
    const size_t scheme = line.find("://");
    const size_t colon = line.find(':', scheme + 3);
    const size_t slash = line.find('/', scheme + 3);
    if (colon == std::string::npos || slash < colon) return line;
    return line.substr(0, colon + 1) + "********";
}

// The warning about a malformed line repeats the line; a password in it,
// of the BMC or inside a URI, is shown as asterisks. cut: the line goes on
// in the next piece.
std::string MaskSecretsInLine(const std::string& line, bool cut)
{
    if (StartsWith(line, PasswordKey)) {
        // Steps over any mix of "=" and white space, so "BMCPassword=abc" is shown as
        // "BMCPassword=********". With nothing after the keyword there is nothing to hide, and the
        // line is returned unchanged.
        size_t valueStart = strlen(PasswordKey);
        while (valueStart < line.size() && (line[valueStart] == '=' || IsWhiteSpace(line[valueStart]))) ++valueStart;
        return valueStart < line.size() ? line.substr(0, valueStart) + "********" : line;
    }
    if (line.find("://") == std::string::npos) return line;
    const std::string masked = MaskUriPassword(line);
    // MaskCutUri is used only when the normal masking changed nothing, the piece has no line end
    // and the line starts with the URI key.
    return masked == line && cut && StartsWith(line, UriKey) ? MaskCutUri(line) : masked;
}

// One line of the file: rcSuccess to go on, rcConfigFileError when its value
// was refused. A piece that continues a line with a masked value is masked
// whole: it may be nothing but the secret's tail.
[[nodiscard]] TResult ApplyLine(const std::string& rawLine, const char* path, bool continuesMaskedLine)
{
    // fgets keeps the newline, so its absence marks a cut piece. A last line without a newline
    // counts as cut too, which can only lead to more masking.
    const bool cut = rawLine.find('\n') == std::string::npos;
    // A line may carry a password: every copy of it is wiped when it is done.
    std::string trimmed = TrimText(rawLine);
    const TStringWiper trimmedWiper(trimmed);
    std::string line = StripComment(trimmed, gConfiguration->CommentMarker());
    const TStringWiper lineWiper(line);
    // Blank lines and lines that hold only a comment end here without a warning.
    if (line.empty()) return rcSuccess;
    TLineParts parts;
    // Set up before the split fills the value, so the wipe happens on the warning path as well as
    // after a rule.
    const TStringWiper valueWiper(parts.value);
    // The separator must be exactly "="; "==" is a format error. Such a line is reported and
    // skipped, but the reading goes on.
    if (!SplitSettingLine(line, parts) || parts.separator != "=") {
        const std::string shown = continuesMaskedLine ? "********" : MaskSecretsInLine(line, cut);
        gMessenger->Print(levelNormal, "\n   Warning: Config format error: %s (hint: %s = %d)", shown.c_str(),
                          "PhaseOneWaitingTime", 30);
        return rcSuccess;
    }
    const int key = gConfiguration->FindKey(parts.keyword.c_str());
    const TKeyRule rule = FindRule(key);
    // An unknown keyword is ignored silently.
    if (!rule) return rcSuccess;
    const TSettingLine setting = {static_cast<TKeyIndex>(key), parts.keyword.c_str(), parts.value.c_str(), path};
    return rule(setting);
}

// After the last line: the interface and the modes that follow from the keys.
void HandOnModes()
{
    const bool remoteOverNetwork =
        gConfiguration->UpdateType() == UpdateRemote && gConfiguration->ConfiguredInterface() == interfaceRmcpPlus;
    gConfiguration->SetInterfaceKind(remoteOverNetwork ? static_cast<uint32_t>(interfaceRmcpPlus)
                                                       : gConfiguration->KcsDriverKind());
    if (gConfiguration->KeySlot(keyQuietMode) == 1) {
        gMessenger->SetMode(modeQuiet);
        gConfiguration->SetUpdatePolicy(PolicyQuiet);
    }
    if (gConfiguration->KeySlot(keyDowngradeOnly) == 1) gConfiguration->SetUpdatePolicy(PolicyDowngradeOnly);
    if (gConfiguration->KeySlot(keyForceFirmwareUpdate) == 1) gConfiguration->SetUpdatePolicy(PolicyForce);
    if (gConfiguration->KeySlot(keyShowDebugMessage) == 1) gMessenger->SetMode(modeDebug);
}

[[nodiscard]] TResult ReadLines(FILE* file, const char* path)
{
    // The extra byte holds the terminator that fgets adds. A line of 600 characters, newline
    // included, arrives as pieces of 574 and 26.
    char buffer[LinePieceLength + 1];
    bool continuesMaskedLine = false;
    TResult result = rcSuccess;
    // The result is tested before the next read, so nothing after a refused line is read or
    // applied.
    while (result == rcSuccess && fgets(buffer, sizeof buffer, file)) {
        std::string rawLine = buffer;
        const TStringWiper rawLineWiper(rawLine);
        result = ApplyLine(rawLine, path, continuesMaskedLine);
        const bool lineEnded = strchr(buffer, '\n') != nullptr;
        // Computed after ApplyLine because it describes the next piece. Once set, it holds through
        // all further pieces of the same line and drops at the newline; without that, a third
        // piece would be shown unmasked.
        continuesMaskedLine = !lineEnded && (continuesMaskedLine || HasMaskedKey(buffer));
    }
    WipeMemory(buffer, sizeof buffer);
    return result;
}

} // namespace

// Text that is empty or all white space gives an empty string. For " a b " the first and last hits
// are 1 and 3, so 3 characters are taken and the inner space stays.
std::string TrimText(const std::string& text)
{
    const size_t first = text.find_first_not_of(WhiteSpace);
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(WhiteSpace);
    return text.substr(first, last - first + 1);
}

// Only the first character of the marker counts, and it cuts wherever it appears, even inside a
// value: "a = 5#x" with marker "#" becomes "a = 5". A null or empty marker turns comments off.
std::string StripComment(const std::string& text, const char* marker)
{
    if (!marker || marker[0] == '\0') return text;
    const size_t position = text.find(marker[0]);
    return position == std::string::npos ? text : text.substr(0, position);
}

// Reads an optional sign and the leading digits, then keeps the low 16 bits: "12abc" gives 12,
// "40000" gives -25536 and text without digits gives 0. Callers that test for negative values
// therefore also reject some large numbers.
int16_t ConvertDecimalText(const char* text)
{
    if (!text) return 0;
    while (IsWhiteSpace(*text)) ++text;
    bool negative = false;
    // The sign is compared and stepped over in one expression; a plus is skipped without effect.
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Further digits are dropped once the value is above 0x80000000. It is then already beyond
        // the limits applied below, and the 64-bit number cannot overflow however long the text
        // is.
        if (value <= 0x80000000LL) value = value * 10 + (*text - '0');
    }
    if (negative) value = -value;
    // "9999999999" is limited to 0x7FFFFFFF, whose low 16 bits are 0xFFFF, so the function returns
    // -1.
    if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
    if (value < -0x80000000LL) value = -0x80000000LL;
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

// The default name has no directory, so it is looked up in the current one.
std::string ConfigFileToRead()
{
    if (!gConfiguration) return DefaultConfigFileName;
    return gConfiguration->ConfigFileGiven() ? gConfiguration->ConfigFilePath() : DefaultConfigFileName;
}

// The result tells the cases apart: rcInternalError when a needed object is missing, rcFailed when
// the file cannot be opened or has length 0, and rcConfigFileError when a value was refused.
[[nodiscard]] TResult ReadConfigFile()
{
    if (!gMessenger) return rcInternalError;
    if (!gConfiguration || !gFirmwareImage || !gFirmwareUpdater || !gTargetDevices) return rcInternalError;
    const std::string path = ConfigFileToRead();
    // Only a regular file: a FIFO would block the run, a directory read as empty.
    ClearSystemError();
    FILE* file = OpenRegularFileForReading(path.c_str(), false);
    if (!file) {
        // Saved before any printing, because the calls that print could change the system's last
        // error.
        const int error = LastSystemError();
        // A missing file is an error message only if the user named it; for the default name it is
        // a normal message. Both cases return rcFailed.
        if (gConfiguration->ConfigFileGiven()) {
            gMessenger->Print(levelError, "\n   Cannot find the specified config file, %s.\n", path.c_str());
        } else {
            gMessenger->Print(levelNormal, "\n   Cannot find the default config file, %s.\n", path.c_str());
        }
        gMessenger->PrintSystemReason("   ", error);
        return rcFailed;
    }
    if (GetFileLength(file) == 0) {
        gMessenger->Print(levelNormal, "\n   Cannot know the file size of %s\n", path.c_str());
        fclose(file);
        return rcFailed;
    }
    // Set before the lines are read, so it stays 1 even if a value is refused later.
    // ParseCommandLine chooses its combination rules by it.
    gConfiguration->SetConfigFileRead(1);
    const TResult result = ReadLines(file, path.c_str());
    // Skipped after a refusal, so the interface and modes are not derived from a partly read file.
    if (result == rcSuccess) HandOnModes();
    fclose(file);
    return result;
}
