// The EXIT STATUS section: the messages come from the program's result
// table, the meanings from the table below, one row per code.
#include "ExitStatusPage.h"

#include <cstdio>

#include "Roff.h"
#include "base/ResultCodes.h"

namespace {

struct TCodeMeaning {
    TResult code;
    const char* meaning;
};

// When a run ends with each code; a code with an empty message says why the
// final report prints a line of blanks for it.
const TCodeMeaning CodeMeanings[] = {
    {rcSuccess, "The update, the revision display or the version check went through."},
    {rcFailed, "A general failure: no transport, a file error while sending the image, the versions still "
               "different after an update, an internal fault."},
    {rcFileNotFound, "No image file name, or an image without records."},
    {rcOutOfMemory, "Memory ran out."},
    {rcErrorInFile, "The image file failed its checks (header, CRC\\-32, sizes, board type)."},
    {rcConfigFileError, "The configuration file holds a line or value the program refuses."},
    {rcBadData, "No image record fits the BMC."},
    {rcDeviceNotFound, "The BMC did not answer the device search."},
    {rcHelpShown, "The help (\\fB\\-h\\fR, \\fB\\-advhelp\\fR) or the version (\\fB\\-v\\fR) was shown; nothing "
                  "was updated. The final report prints a line of blanks."},
    {rcCommandLineError, "A usage error: an unknown option, a missing or refused value, a forbidden "
                         "combination. The error was printed before the final report's line of blanks."},
    {rcPlatformNotSupported, "Not returned by this version."},
    {rcLoadLibraryFailed, "The transport library did not load or open: no IPMI device, no permission, the KCS "
                          "ports claimed or unanswered, no RMCP+ session; the line before the final report says why."},
    {rcRemoteConnectionFailed, "Not returned by this version."},
    {rcUpdateInProgress, "The BMC runs an update already."},
    {rcInsufficientMemory, "The BMC has no room for the image."},
    {rcVMediaAttachFailed, "The BMC could not present its virtual USB disk."},
    {rcVMediaDetachFailed, "Not returned by this version."},
    {rcInvalidImageSignature, "The BMC refused the image's signature."},
    {rcUpdateNotInitiated, "The BMC has no update open for the command sent."},
    {rcInternalUpdateError, "The BMC reported an internal update error."},
    {rcGetUpdateStatusFailed, "The update status could not be read."},
    {rcDetectUsbFailed, "The BMC's virtual USB disk was not found (usb update)."},
    {rcCopyImageFailed, "The image could not be copied onto the scratchpad disk or fetched by the BMC."},
    {rcPhaseOneFailed, "The BMC refused to open the update."},
    {rcPhaseTwoFailed, "Sending the image to the BMC failed."},
    {rcPhaseThreeFailed, "The BMC refused to start flashing."},
    {rcUpdateStandbyFailed, "Flashing the standby image failed."},
    {rcGetVersionFailed, "The BMC's firmware version could not be read."},
    {rcResetFailed, "The BMC did not take the graceful reset."},
    {rcSetImageStatusFailed, "Clearing the private storage (\\fB\\-c\\fR) failed."},
    {rcVersionNotSupported, "The BMC does not know the command version."},
    {rcParameterNotSupported, "The BMC does not know a remote update parameter."},
    {rcInvalidTaskId, "The BMC refused the update's task ID."},
    {rcRetrieveInProgress, "The BMC still fetches the image."},
    {rcCancelFailed, "The BMC refused to cancel the update."},
    {rcInitRemoteFailed, "The BMC refused to open a remote update."},
    {rcSetRemoteConfigFailed, "The BMC refused the remote update's settings (URI, retries)."},
    {rcRetrieveImageFailed, "The BMC could not fetch or take the image."},
    {rcColdResetFailed, "Not returned by this version."},
    {rcBoardTypeNotSupported, "The BMC cannot be asked its board type; the board check is left out. Never ends a "
                              "run."},
    {rcAcquiringScratchpad, "The BMC is still reserving memory for the image."},
    {rcRequestLengthInvalid, "The BMC refused a request's length."},
    {rcParameterOutOfRange, "The BMC refused a value as out of range."},
    {rcInvalidUri, "The BMC refused the URI."},
    {rcInvalidDataField, "The BMC refused a field of a request."},
    {rcCommandNotSupported, "The BMC does not support the command."},
    {rcTimeoutNotSupported, "The BMC does not support its time\\-out commands. Never ends a run."},
    {rcTimeoutValueFailed50, "Reading the BMC's time\\-out value failed. Never ends a run."},
    {rcTimeoutValueFailed51, "Setting the BMC's time\\-out value failed. Never ends a run."},
    {rcOpenInputFileFailed, "The image file could not be opened."},
    {rcScratchpadSearch53, "The search for the scratchpad disk failed (usb update); the final report prints a "
                           "line of blanks, \\fB\\-debugmsg\\fR the reason."},
    {rcComWmiFailed, "The system's disk information could not be read for the scratchpad search (usb update); "
                     "the final report prints a line of blanks, \\fB\\-debugmsg\\fR the reason."},
    {rcScratchpadNotFound, "No disk labelled scrtch was found (usb update); the final report prints a line of "
                           "blanks."},
    {rcUnused56, "Not returned by this version."},
    {rcInternalError, "An object or handler of the program itself was missing."},
    {rcInterrupted, "Ctrl\\-C, SIGTERM or SIGHUP ended the update (an update not yet flashing was cancelled "
                    "first)."},
    {rcWmiBufferTooSmall, "A disk property did not fit its buffer; handled inside the scratchpad search. Never "
                          "ends a run."},
    {rcUnused60, "Not returned by this version."},
    {rcUnused61, "Not returned by this version."},
    {rcScratchpadCopyFailed, "Copying the image onto the scratchpad disk failed (usb update); the final report "
                             "prints a line of blanks, after the system's reason when it gave one."},
    {rcSameVersion, "The image holds the running version; \\fB\\-f\\fR updates anyway."},
    {rcImageOlder, "The image is older than the running firmware; \\fB\\-d\\fR or \\fB\\-f\\fR updates anyway."},
    {rcImageNewer, "A downgrade (\\fB\\-d\\fR) was asked for, but the image is newer."},
    {rcRetryLimitFlag, "Added to a base code: a request or step used up its retries."},
    {rcTimeoutFlag, "Added to a base code: a wait or polling step ran out of time."},
};

const char* MeaningOf(TResult code)
{
    for (const TCodeMeaning& row : CodeMeanings) {
        if (row.code == code) return row.meaning;
    }
    return nullptr;
}

// One code: its number, its message in quotes (when it has one), its
// meaning. Returns false when no meaning is written for it.
bool PrintCode(TResult code)
{
    const char* message = ResultMessage(code);
    const char* meaning = MeaningOf(code);
    if (!meaning) {
        fprintf(stderr, "tarvikmanpage: result %u has no meaning in the manual page\n", code);
        return false;
    }
    printf(".TP\n.B %u\n", code);
    if (message && message[0]) printf("\"%s\"\n.br\n", Roff(message).c_str());
    printf("%s\n", meaning);
    return true;
}

} // namespace

bool PrintExitStatus()
{
    printf(".SH EXIT STATUS\n");
    printf("Every run ends with one result code, printed by the final report on standard error (and in the log) "
           "and returned as the exit status. Bits 0 to 7 are the base code, bits 8 to 15 a flag. "
           "Each code below shows the final report's line in quotes, then when a run ends with it.\n");
    bool complete = true;
    for (TResult code = 0; code <= rcImageNewer; ++code) {
        if (ResultMessage(code)) complete = PrintCode(code) && complete;
    }
    printf(".PP\nFlags added to a base code:\n");
    for (TResult flag : {rcRetryLimitFlag, rcTimeoutFlag}) complete = PrintCode(flag) && complete;
    printf(".PP\nOn Windows the exit code is the whole value (280 is \"%s\" with \"%s\"). "
           "POSIX keeps only the low 8 bits of an exit status, so there the flags are dropped (280 exits as 24); "
           "a non\\-zero result whose low 8 bits are 0 exits as 1, never as success. "
           "The final report, and the result record of \\fBTARVIK_RESULT_FILE\\fR, always name the full result.\n",
           Roff(ResultMessage(rcCopyImageFailed)).c_str(), Roff(ResultMessage(rcRetryLimitFlag)).c_str());
    return complete;
}
