// What every command shares: its row of data (where it goes, its heading and
// OK lines, how its failures map), the layouts put into and taken out of the
// record, and the one send path from the heading to the mapped outcome.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/ByteOrder.h"
#include "base/CompletionCodes.h"
#include "base/ResultCodes.h"
#include "commands/CommandLayouts.h"
#include "commands/CompletionCodeMaps.h"
#include "transport/TIpmiRequest.h"

// How a command turns a send that did not succeed into its result.
enum TFailureForm : uint8_t {
    failureKeepsOthers, // rcFailed becomes the failure code; rcInternalError stays
    failureAlways,      // everything but the retry limit becomes the failure code
};

// Whether executing a command twice is the same as once.
enum TBmcEffect : uint8_t {
    // Reads, and settings that store the same value again (the image status,
    // a piece of the remote configuration): retried whatever became of an
    // attempt.
    effectSafeToRepeat,
    // Not sent again after an attempt that may have been executed.
    effectChangesBmc,
};

// One command as data.
struct TCommandRow {
    uint8_t netFnLun;
    uint8_t command;
    const char* heading; // detail level; "%s" takes the interface name
    const char* okLine;  // detail level after success; nullptr for none
    const TCompletionCodeMap* map;
    TResult failureCode;
    TFailureForm failureForm;
    TBmcEffect effect;
};

class TCommandChannel;

// Every operation below goes through the channel it is given and through no
// other.

// Clears a record for one command: the channel's retries, 200 ms pause,
// response capacity 256.
void PrepareChannelRequest(const TCommandChannel& channel, TIpmiRequest* request);
// The one way to the transport: rcSuccess, rcRetryLimitFlag, rcInternalError
// or rcFailed.
[[nodiscard]] TResult SendOverChannel(const TCommandChannel& channel, uint8_t slaveAddress, uint8_t netFnLun,
                                      uint8_t command, TIpmiRequest* request);

// The display name of the configured interface ("KCS", "RMCP+", ...).
const char* CommandInterfaceName(const TCommandChannel& channel);

// Sets the awaited completion code on the transport and sends the record to
// the BMC's slave address: rcSuccess, rcRetryLimitFlag, rcInternalError or
// rcFailed.
[[nodiscard]] TResult ExchangeRequest(const TCommandChannel& channel, uint8_t netFnLun, uint8_t command,
                                      TIpmiRequest* request, uint8_t awaitedCompletionCode);

// rcRetryLimitFlag → rcRetryLimitFlag + the mapped code; rcFailed →
// failureCode; anything else unchanged.
[[nodiscard]] TResult CommandOutcome(TResult sent, const TCompletionCodeMap& map, const TIpmiRequest& request,
                                     TResult failureCode);

// Copies a request layout to the front of the request data and makes its
// size the request length.
void PutRequestLayout(TIpmiRequest* request, const void* layout, size_t size);
// Copies the leading response bytes (from the response offset) into a layout.
void GetResponseLayout(const TIpmiRequest& request, void* layout, size_t size);

void PrintCommandHeading(const TCommandChannel& channel, const TCommandRow& row);
// Sends a filled record as the row says, prints the OK line on success and
// maps a failure by the row's map, failure code and form.
[[nodiscard]] TResult SendCommandRow(const TCommandChannel& channel, const TCommandRow& row, TIpmiRequest* request,
                                     uint8_t awaitedCompletionCode);
// The heading, then SendCommandRow.
[[nodiscard]] TResult RunCommand(const TCommandChannel& channel, const TCommandRow& row, TIpmiRequest* request,
                                 uint8_t awaitedCompletionCode);

// The rows of the command set.
extern const TCommandRow PhaseOneRow;
extern const TCommandRow LegacyPhaseOneRow;
extern const TCommandRow PhaseTwoRow;
extern const TCommandRow PhaseTwoDataRow;
extern const TCommandRow PhaseThreeRow;
extern const TCommandRow GetUpdateStatusRow;
extern const TCommandRow GetFirmwareVersionRow;
extern const TCommandRow SetImageStatusRow;
extern const TCommandRow GracefulResetRow;
extern const TCommandRow CancelUpdateRow;
extern const TCommandRow InitRemoteUpdateRow;
extern const TCommandRow SetRemoteConfigRow;
extern const TCommandRow RetrieveImageRow;
extern const TCommandRow UpdateFirmwareRow;
extern const TCommandRow GetUpdateTimeoutRow;
extern const TCommandRow SetUpdateTimeoutRow;
