// Hands the LAN side's requests to the BMC model in the same process, under
// the lock that every other front end of the model takes too.
#pragma once
#include "TBmcModel.h"
#include "TLanBackend.h"

#include <mutex>

class TModelBackend : public TLanBackend {
public:
    TModelBackend(TBmcModel& bmc, std::mutex& guard) : model(bmc), modelGuard(guard) {}
    [[nodiscard]] TForwardResult Forward(uint8_t netFnLun, uint8_t command, const std::vector<uint8_t>& request,
                                         uint8_t& completionCode, std::vector<uint8_t>& response) override;
    void NoteRepeated(uint8_t netFnLun, uint8_t command, const std::vector<uint8_t>& request, uint8_t completionCode,
                      const std::vector<uint8_t>& response) override;

private:
    TBmcModel& model;
    std::mutex& modelGuard;
};
