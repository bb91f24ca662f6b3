// Where the simulator's LAN side sends the IPMI requests it does not answer
// itself: the BMC model, directly in tests or through bmcsim's own socket.
#pragma once
#include <cstdint>
#include <vector>

// noAnswer: the BMC gave none (it is resetting, or a fault dropped the
// request); answerLost: it executed the request and answered, but the answer
// is lost on the way (a fault). The LAN side stays silent in both cases, and
// keeps a lost answer for the console's resend.
enum class TForwardResult { answered, answerLost, noAnswer };

class TLanBackend {
public:
    virtual ~TLanBackend() = default;
    [[nodiscard]] virtual TForwardResult Forward(uint8_t netFnLun, uint8_t command, const std::vector<uint8_t>& request,
                                                 uint8_t& completionCode, std::vector<uint8_t>& response) = 0;
    // A console sent a request again that was forwarded and answered
    // before; the LAN side gives the same answer without forwarding it, and
    // tells the BMC only so that it can keep a record of the repeat.
    virtual void NoteRepeated(uint8_t /*netFnLun*/, uint8_t /*command*/, const std::vector<uint8_t>& /*request*/,
                              uint8_t /*completionCode*/, const std::vector<uint8_t>& /*response*/)
    {
    }
};
