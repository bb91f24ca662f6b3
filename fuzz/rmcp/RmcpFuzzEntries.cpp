// What the LAN library does with a datagram it receives (every decoder, the
// integrity check and decryption under each carried suite, the replay
// window), and what the simulator's RMCP+ server does with a series of them.
#include "RmcpFuzzEntries.h"

#include "IpmiMessage.h"
#include "RakpMath.h"
#include "RmcpPacket.h"
#include "TCipherSuites.h"
#include "TLanServer.h"

#include <algorithm>

namespace {

constexpr uint8_t CarriedSuites[] = {1, 2, 3, 6, 7, 8, 11, 12, 15, 16, 17};

rmcp::TRakpContext FixedContext()
{
    rmcp::TRakpContext context;
    context.consoleSessionId = 0xA0A2A3A4;
    context.bmcSessionId = 0x01020304;
    context.role = 0x14;
    context.userName = {'a', 'd', 'm', 'i', 'n'};
    return context;
}

void OpenUnderEverySuite(const uint8_t* data, size_t size, const rmcp::TV20Header& header)
{
    const TBytes password = {'p', 'w'};
    const rmcp::TRakpContext context = FixedContext();
    for (uint8_t suite : CarriedSuites) {
        uint8_t auth = 0, integrity = 0, confidentiality = 0;
        TSuiteAlgorithms algorithms;
        if (!SuiteNumbersOf(suite, auth, integrity, confidentiality) ||
            SelectSuite(auth, integrity, confidentiality, false, algorithms) != TSuiteVerdict::carried)
            continue;
        TSessionKeys keys;
        if (!rmcp::DeriveSessionKeys(*algorithms.auth, password, context, keys)) continue;
        const rmcp::TProtection protection{algorithms.integrity, algorithms.confidentiality, &keys};
        TBytes payload;
        rmcp::TIpmiMessage message;
        if (rmcp::OpenV20Payload(data, size, header, protection, payload)) (void)rmcp::DecodeResponse(payload, message);
    }
}

class TFixedBackend : public TLanBackend {
public:
    TForwardResult Forward(uint8_t, uint8_t command, const std::vector<uint8_t>& request, uint8_t& code,
                           std::vector<uint8_t>& response) override
    {
        if (command == 0xFF) return TForwardResult::noAnswer; // as a resetting BMC
        code = 0;
        response.assign(request.begin(), request.begin() + static_cast<long>(std::min<size_t>(request.size(), 255)));
        return command == 0xFE ? TForwardResult::answerLost : TForwardResult::answered;
    }
};

} // namespace

int FuzzRmcpClient(const uint8_t* data, size_t size)
{
    rmcp::TV15Packet v15;
    rmcp::TIpmiMessage message;
    if (rmcp::DecodeV15(data, size, v15)) (void)rmcp::DecodeResponse(v15.message, message);
    rmcp::TV20Header header;
    if (!rmcp::DecodeV20Header(data, size, header)) return 0;
    TBytes payload;
    if (rmcp::OpenV20Payload(data, size, header, rmcp::TProtection{}, payload)) {
        rmcp::TOpenSessionResponse opened;
        rmcp::TRakp2 rakp2;
        rmcp::TRakp4 rakp4;
        (void)rmcp::DecodeOpenSessionResponse(payload, opened);
        (void)rmcp::DecodeRakp2(payload, rakp2);
        (void)rmcp::DecodeRakp4(payload, rakp4);
        (void)rmcp::DecodeResponse(payload, message);
    }
    OpenUnderEverySuite(data, size, header);
    TSequenceWindow window;
    (void)window.Accept(header.sequence);
    (void)window.Accept(header.sequence ^ 0x5);
    return 0;
}

int FuzzRmcpServer(const uint8_t* data, size_t size)
{
    TVirtualClock clock;
    TLanUsers users;
    users.Add("admin", "pw");
    TFixedBackend backend;
    TLanServerSettings settings;
    settings.sessionSlots = 2;
    settings.allowNoAuthentication = (size & 1) != 0; // both settings get exercised
    TLanServer server(clock, users, backend, settings);
    for (size_t at = 0; at < size;) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        TBytes reply;
        (void)server.HandleDatagram(data + at + 1, length, reply);
        at += 1 + length;
        clock.Advance(10);
    }
    return 0;
}
