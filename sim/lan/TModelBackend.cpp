// One model request per forwarded LAN request; a repeat only goes to the
// model's trace.
#include "TModelBackend.h"

// Turns a LAN request into a call on the model and the model's status into a forward result,
// holding the shared lock for the whole call. Status 0 becomes answered, AnswerLostStatus becomes
// answerLost, and other values become noAnswer with the response left as it was.
TForwardResult TModelBackend::Forward(uint8_t netFnLun, uint8_t command, const std::vector<uint8_t>& request,
                                      uint8_t& completionCode, std::vector<uint8_t>& response)
{
    uint8_t data[256];
    // Capacity on the way in, byte count on the way out; the assign below relies on the latter.
    uint16_t length = sizeof data;
    std::lock_guard<std::mutex> lock(modelGuard);
    const int32_t status = model.HandleRequest(netFnLun, command, request.data(), static_cast<uint8_t>(request.size()),
                                               completionCode, data, length);
    if (status != 0 && status != TBmcModel::AnswerLostStatus) return TForwardResult::noAnswer;
    response.assign(data, data + length);
    return status == 0 ? TForwardResult::answered : TForwardResult::answerLost;
}

void TModelBackend::NoteRepeated(uint8_t netFnLun, uint8_t command, const std::vector<uint8_t>& request,
                                 uint8_t completionCode, const std::vector<uint8_t>& response)
{
    std::lock_guard<std::mutex> lock(modelGuard);
    model.NoteRepeatedRequest(netFnLun, command, request, completionCode, response);
}
