// Request and response messages of the KCS interface to and from the
// model's one request entry.
#include "TKcsModelResponder.h"

bool TKcsModelResponder::Respond(const TKcsBytes& request, TKcsBytes& response)
{
    if (request.size() < 2 || request.size() > 2 + 255) return false;
    uint8_t completionCode = 0xFF;
    uint8_t data[256];
    uint16_t length = sizeof data;
    const uint8_t netFnLun = request[0];
    if (model.HandleRequest(netFnLun, request[1], request.data() + 2, static_cast<uint8_t>(request.size() - 2),
                            completionCode, data, length) != 0)
        return false;
    if (length > sizeof data) length = sizeof data;
    const uint8_t answerNetFnLun = static_cast<uint8_t>((((netFnLun >> 2) | 1) << 2) | (netFnLun & 0x03));
    response = {answerNetFnLun, request[1], completionCode};
    response.insert(response.end(), data, data + length);
    return true;
}
