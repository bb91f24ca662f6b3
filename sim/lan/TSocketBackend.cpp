// One request frame out, one response frame back; a broken connection is
// opened again on the next request.
#include "TSocketBackend.h"
#include "SimWire.h"

#include <unistd.h>

// Sends requests over a connection that is opened on first use and kept in fd between calls, with
// -1 standing for none.
TSocketBackend::~TSocketBackend()
{
    if (fd >= 0)
        ::close(fd);
}

bool TSocketBackend::Forward(uint8_t netFnLun, uint8_t command, const std::vector<uint8_t>& request,
                             uint8_t& completionCode, std::vector<uint8_t>& response)
{
    simwire::TRequestFrame frame;
    frame.netFnLun = netFnLun;
    frame.command = command;
    frame.data = request;
    // Two tries, because a connection kept from an earlier call may have ended since.
    for (int tries = 0; tries < 2; ++tries) {
        if (fd < 0)
            fd = simwire::ConnectUnixSocket(path);
        if (fd < 0)
            return false;
        simwire::TResponseFrame answer;
        if (simwire::WriteAll(fd, simwire::EncodeRequest(frame)) && simwire::ReadResponse(fd, answer)) {
            // Any other status is still a complete reply, so the connection is kept and there is
            // no second try.
            if (answer.status != simwire::kStatusAnswered)
                return false;
            completionCode = answer.completionCode;
            response = answer.data;
            return true;
        }
        ::close(fd);
        fd = -1;
    }
    return false;
}
