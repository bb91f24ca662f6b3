// The last answers of one session, kept so that a console's resend of an
// unanswered request (the same IPMI sequence number, command and data) gets
// the answer the BMC gave, without the BMC executing the request again.
#pragma once
#include "IpmiMessage.h"

#include <array>
#include <cstddef>

class TAnswerCache {
public:
    static constexpr size_t Capacity = 8;

    // The answer given before to this very request, or nullptr: a request
    // with the same sequence number but another command or data is new.
    // executedByBmc tells whether the BMC behind the LAN side served it.
    const rmcp::TIpmiMessage* Find(const rmcp::TIpmiMessage& request, bool& executedByBmc) const;
    // Keeps the answer in place of an older one with the same sequence
    // number, else in place of the oldest.
    void Remember(const rmcp::TIpmiMessage& request, const rmcp::TIpmiMessage& response, bool executedByBmc);
    void Clear();

private:
    struct TEntry {
        bool used = false;
        bool executedByBmc = false;
        rmcp::TIpmiMessage request;
        rmcp::TIpmiMessage response;
    };

    std::array<TEntry, Capacity> entries;
    size_t next = 0; // the oldest entry, replaced next
};
