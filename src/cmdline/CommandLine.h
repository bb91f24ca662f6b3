// The command line: the -cfg pre-pass, parsing and applying every option,
// the combination rules and the warning about options that a run ignored.
#pragma once
#include <cstdint>
#include <string>

#include "base/ResultCodes.h"

// Option error kinds; OptionErrorName gives the text the messages print.
enum TOptionError : uint32_t {
    optionValid = 0,
    optionInvalid = 1,
    optionDuplicate = 3,
    optionConflict = 4,
    optionNeedsDependency = 5,
    optionInsufficient = 6,
    propertyCharacterInvalid = 8,
    propertyInvalidFormat = 9,
    propertyValueInvalid = 10,
    propertyOutOfRange = 11,
    propertyUnallowable = 12,
    propertyValueRequired = 13,
    optionInputAccepted = 14,
    updateModeArgumentInvalid = 15,
    updateModeUnknown = 16,
};

// The program name that usage and "Try" lines print.
extern const char* const ProgramName;

// Looks only for -cfg: rcSuccess, or rcCommandLineError after its own error message.
[[nodiscard]] TResult PrescanConfigOption(int argumentCount, const char* const* arguments);
// rcSuccess to go on, rcHelpShown after help or version text, rcCommandLineError after an error message.
[[nodiscard]] TResult ParseCommandLine(int argumentCount, const char* const* arguments);
// Parses and applies one argument. The text is cut at its first "=" so that
// it then holds only the option name. Returns an option error kind.
[[nodiscard]] TOptionError ParseOption(std::string& argument);
// Acts on the options that concern the whole run and prints the start-up
// text: rcSuccess to go on, rcHelpShown after help or version text.
[[nodiscard]] TResult ApplyOptions(int argumentCount, const char* const* arguments);
// Any number: one that names no error kind gives "Unknown Option Error".
const char* OptionErrorName(uint32_t kind);
// A setter's rcInvalidFormat becomes "Property Invalid Format", 11 "Property Out of
// Range", anything else "Option Valid".
TOptionError MapSetterResult(TResult result);

// Combination rules; on failure the text names the offending option(s).
[[nodiscard]] TOptionError CheckOptionRulesNoConfig(std::string& text);
[[nodiscard]] TOptionError CheckOptionRulesWithConfig(std::string& text);
// Prints the warning about given options that the chosen mode ignores.
void ReportIgnoredOptions();
