// The copy of an answer into the entry point's buffers.
#include "AnswerCopy.h"

#include <cstdio>
#include <cstring>

// Compares sizes before it writes anything, so a refused answer leaves the caller's three outputs
// as they were and sets only reason. responseLength works both ways: on entry the room in
// responseData, on success the number of bytes copied, 0 for an answer without data.
bool CopyAnswer(const TLanAnswer& answer, uint8_t netFnLun, uint8_t command, uint8_t* completionCode,
                uint8_t* responseData, uint16_t* responseLength, std::string& reason)
{
    const size_t capacity = *responseLength;
    if (answer.data.size() > capacity) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the BMC's answer to request 0x%02X/0x%02X holds %zu data bytes, more than the %zu the caller "
                      "has room for",
                      netFnLun, command, answer.data.size(), capacity);
        reason = text;
        return false;
    }
    *completionCode = answer.completionCode;
    if (!answer.data.empty()) std::memcpy(responseData, answer.data.data(), answer.data.size());
    *responseLength = static_cast<uint16_t>(answer.data.size());
    return true;
}
