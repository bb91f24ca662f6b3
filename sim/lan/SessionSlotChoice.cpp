// The slot choice for Open Session: ranks the half-open sessions a sender
// may take and picks the first, the oldest among equals.
#include "SessionSlotChoice.h"

#include <algorithm>
#include <tuple>

namespace {

size_t HalfOpenOf(const std::vector<TSlotUse>& slots, std::string_view sender)
{
    return static_cast<size_t>(std::count_if(slots.begin(), slots.end(), [sender](const TSlotUse& slot) {
        return slot.kind == TSlotUse::TKind::halfOpen && slot.sender == sender;
    }));
}

} // namespace

int ChooseSlotForOpenSession(const std::vector<TSlotUse>& slots, std::string_view sender, uint64_t nowMs,
                             uint64_t staleAfterMs)
{
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].kind == TSlotUse::TKind::free) return static_cast<int>(i);
    const size_t mine = HalfOpenOf(slots, sender);
    // Rank 0: another sender's stale session; 1: one of a sender far above
    // this one's share (more sessions first); 2: this sender's own.
    using TRank = std::tuple<int, size_t, uint64_t>;
    int chosen = -1;
    TRank best{};
    for (size_t i = 0; i < slots.size(); ++i) {
        const TSlotUse& slot = slots[i];
        if (slot.kind != TSlotUse::TKind::halfOpen) continue;
        const size_t held = HalfOpenOf(slots, slot.sender);
        int rank = 2;
        if (slot.sender != sender) {
            if (nowMs > slot.lastUsedMs + staleAfterMs) rank = 0;
            else if (held >= mine + 2) rank = 1;
            else continue;
        }
        const TRank candidate{rank, rank == 1 ? slots.size() - held : 0, slot.lastUsedMs};
        if (chosen < 0 || candidate < best) {
            chosen = static_cast<int>(i);
            best = candidate;
        }
    }
    return chosen;
}
