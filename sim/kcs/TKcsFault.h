// Faults the simulated KCS interface can inject on the BMC's side: a stuck
// input buffer, an output byte that never shows, an error state, and the
// BMC abandoning the transfer. Each strikes at a byte of a transfer and
// for a number of transfers.
#pragma once
#include <cstdint>

enum class TKcsFaultKind {
    none,
    inputStuck,     // IBF stays set at this input byte for holdReads status reads (0: for good)
    outputNeverSet, // this output byte is never shown: OBF stays clear
    errorState,     // the BMC goes to the error state at this input byte
    bmcAbort,       // the BMC drops to idle at this input byte, as if it gave the transfer up
};

struct TKcsFault {
    TKcsFaultKind kind = TKcsFaultKind::none;
    // The input byte (request bytes first, then the READ codes of the read
    // phase) or, for outputNeverSet, the output byte the fault strikes at.
    unsigned atByte = 0;
    unsigned transfers = 1;    // transfers it strikes in; 0: every one
    uint8_t statusCode = 0xFF; // what GET_STATUS reports after the fault
    unsigned holdReads = 0;
};
