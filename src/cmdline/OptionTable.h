// The option table and the record of which options a run was given. The
// parser fills the record once; the combination rules, the start-up
// actions, the settings dump and the ignored-option warning read it.
#pragma once
#include <cstdint>

enum TOptionId : uint32_t {
    optionAdvancedHelp = 0,
    optionClear = 1,
    optionDebugMessages = 2,
    optionDowngrade = 3,
    optionForce = 4,
    optionForceReboot = 5, // -F
    optionHelp = 6,
    optionKcsDriver = 7,
    optionInput = 8,
    optionMode = 9,
    optionLog = 10,
    optionQuiet = 11,
    optionRevision = 12,
    optionVersion = 13,
    optionTest = 14,
    optionUri = 15,
    optionCipherSuite = 16,   // -C
    optionNetwork = 17,       // -n
    optionHost = 18,          // -H
    optionUser = 19,          // -U
    optionPassword = 20,      // -P
    optionContinuous = 21,    // -T
    optionRetryCount = 22,    // -R
    optionRetryInterval = 23, // -I
    optionDelay = 24,         // -D
    optionConfigFile = 25,
    optionCommandVersion = 27,
    optionIdCount = 28,
};

enum TArgumentKind : uint32_t {
    argumentRequired = 1,
    argumentOptional = 2,
    argumentNone = 3,
};

struct TOptionRow {
    char Name[128];
    uint32_t Id;
    uint32_t ArgumentKind;
};

struct TOptionSeen {
    uint8_t Given;
    uint8_t HasValue;
};

// Rows in table order, ended by a row with an empty name.
extern const TOptionRow OptionTable[];
// The row whose name equals the text (matched with case), or null.
const TOptionRow* FindOptionRow(const char* name);

// Clears every flag; the parser does this before it reads the arguments.
void ResetOptionSeen();
TOptionSeen& OptionSeen(TOptionId id);
bool IsOptionGiven(TOptionId id);
bool OptionHasValue(TOptionId id);
// Whether -t was given "yes" or "y"; the settings dump shows it.
void SetTestOptionAccepted(bool accepted);
bool TestOptionAccepted();
