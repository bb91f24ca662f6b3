// Hands the LAN side's requests to the BMC model through bmcsim's own Unix
// socket, as one more client of it, so the model stays single-threaded.
#pragma once
#include "TLanBackend.h"

#include <string>

class TSocketBackend : public TLanBackend {
public:
    explicit TSocketBackend(std::string socketPath) : path(std::move(socketPath)) {}
    ~TSocketBackend() override;
    [[nodiscard]] bool Forward(uint8_t netFnLun, uint8_t command, const std::vector<uint8_t>& request,
                               uint8_t& completionCode, std::vector<uint8_t>& response) override;

private:
    std::string path;
    int fd = -1;
};
