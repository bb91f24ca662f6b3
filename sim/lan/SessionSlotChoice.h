// Which slot of the RMCP+ session table a new Open Session takes. Half-open
// sessions give way, so logins that are never finished cannot keep the
// table full, but a sender's flood of Open Sessions wears out its own
// half-open sessions, not those of other senders.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

struct TSlotUse {
    enum class TKind { free, halfOpen, established };
    TKind kind = TKind::free;
    std::string_view sender; // who opened the session in it
    uint64_t lastUsedMs = 0; // its last handshake message
};

// The index of the slot to take, or -1 (no resources). A free slot first;
// else a half-open one: another sender's that waited longer than
// staleAfterMs for its next message, or one of a sender holding at least
// two half-open sessions more than this one (the biggest holder first),
// else this sender's own oldest. Established sessions are never taken.
[[nodiscard]] int ChooseSlotForOpenSession(const std::vector<TSlotUse>& slots, std::string_view sender, uint64_t nowMs,
                                           uint64_t staleAfterMs);
