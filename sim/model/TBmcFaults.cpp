// Matching of requests and image pieces against the injected faults.
#include "TBmcFaults.h"

// Collects rules that MatchRequest and MatchPiece test in the order they were added, each with its
// own counter. Request rules count matches from the start, so that after can hold the fault back;
// piece rules count only their refusals.
void TBmcFaults::AddAnswer(uint8_t netFn, int command, uint8_t completionCode, uint32_t count, uint32_t after)
{
    requestFaults.push_back(TRequestFault{false, netFn, command, completionCode, count, after, 0});
}

void TBmcFaults::AddDrop(uint8_t netFn, int command, uint32_t count, uint32_t after)
{
    requestFaults.push_back(TRequestFault{true, netFn, command, 0, count, after, 0});
}

void TBmcFaults::AddLostAnswer(uint8_t netFn, int command, uint32_t count, uint32_t after)
{
    requestFaults.push_back(TRequestFault{false, netFn, command, 0, count, after, 0, true});
}

void TBmcFaults::AddPieceRefusal(uint32_t piece, uint8_t completionCode, uint32_t count)
{
    TPieceFault fault;
    fault.piece = piece;
    fault.completionCode = completionCode;
    fault.count = count;
    pieceFaults.push_back(fault);
}

const TRequestFault* TBmcFaults::MatchRequest(uint8_t netFn, uint8_t command)
{
    const TRequestFault* chosen = nullptr;
    for (auto& fault : requestFaults) {
        if (fault.netFn != netFn || (fault.command != AnyCommand && fault.command != command)) continue;
        // Counts in each rule that matches, even when an earlier one is chosen, so overlapping
        // rules run down side by side.
        const uint32_t index = fault.matched++;
        // With after 2 and count 3, indexes 2 to 4 get the fault: the third to fifth match.
        const bool active = index >= fault.after && (fault.count == 0 || index - fault.after < fault.count);
        if (active && chosen == nullptr) chosen = &fault;
    }
    return chosen;
}

uint8_t TBmcFaults::MatchPiece(uint32_t piece)
{
    for (auto& fault : pieceFaults) {
        if (fault.piece != piece) continue;
        // A spent rule is passed over, so a later one for the same piece takes its turn.
        if (fault.count != 0 && fault.used >= fault.count) continue;
        ++fault.used;
        return fault.completionCode;
    }
    return 0;
}
