// Matching of a resent request against the answers a session gave.
#include "TAnswerCache.h"

namespace {

bool SameRequest(const rmcp::TIpmiMessage& a, const rmcp::TIpmiMessage& b)
{
    return a.responderAddress == b.responderAddress && a.netFnLun == b.netFnLun &&
           a.requesterAddress == b.requesterAddress && a.sequenceLun == b.sequenceLun && a.command == b.command &&
           a.data == b.data;
}

} // namespace

const rmcp::TIpmiMessage* TAnswerCache::Find(const rmcp::TIpmiMessage& request, bool& executedByBmc) const
{
    for (const TEntry& entry : entries) {
        if (!entry.used || !SameRequest(entry.request, request)) continue;
        executedByBmc = entry.executedByBmc;
        return &entry.response;
    }
    return nullptr;
}

void TAnswerCache::Remember(const rmcp::TIpmiMessage& request, const rmcp::TIpmiMessage& response, bool executedByBmc)
{
    TEntry* slot = &entries[next];
    for (TEntry& entry : entries)
        if (entry.used && entry.request.sequenceLun == request.sequenceLun &&
            entry.request.requesterAddress == request.requesterAddress)
            slot = &entry;
    if (slot == &entries[next]) next = (next + 1) % Capacity;
    *slot = TEntry{true, executedByBmc, request, response};
}

void TAnswerCache::Clear()
{
    entries = {};
    next = 0;
}
