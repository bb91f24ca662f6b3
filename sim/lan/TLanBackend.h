// Where the simulator's LAN side sends the IPMI requests it does not answer
// itself: the BMC model, directly in tests or through bmcsim's own socket.
#pragma once
#include <cstdint>
#include <vector>

class TLanBackend {
public:
    virtual ~TLanBackend() = default;
    // False when the BMC gave no answer (it is resetting, or the answer was
    // dropped by a fault): the LAN side then stays silent.
    [[nodiscard]] virtual bool Forward(uint8_t netFnLun, uint8_t command, const std::vector<uint8_t>& request,
                                       uint8_t& completionCode, std::vector<uint8_t>& response) = 0;
    // A console sent a request again that was forwarded and answered
    // before; the LAN side gives the same answer without forwarding it, and
    // tells the BMC only so that it can keep a record of the repeat.
    virtual void NoteRepeated(uint8_t /*netFnLun*/, uint8_t /*command*/, const std::vector<uint8_t>& /*request*/,
                              uint8_t /*completionCode*/, const std::vector<uint8_t>& /*response*/)
    {
    }
};
