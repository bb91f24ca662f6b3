// The simulated BMC's real image download over tftp, ftp and http through
// libcurl. It waits the initial delay, tries the server up to retry count + 1
// times with the retry interval between tries (both from the model's
// request), and resumes an interrupted transfer when continuous transfer is
// on and the protocol allows it.
#pragma once
#include "TCurlTransfer.h"
#include "model/TImageFetcher.h"
#include "common/Clock.h"

class TNetworkImageFetcher : public TImageFetcher {
public:
    // All pauses between tries go through clock; the socket waits are real
    // and bounded by timeouts. With loopbackOnly (the default) no packet
    // leaves the machine: other hosts count as unreachable.
    explicit TNetworkImageFetcher(TClock& clock, const TDownloadTimeouts& timeouts = TDownloadTimeouts(),
                                  bool loopbackOnly = true);

    bool Fetch(const TFetchRequest& request, TFetchProgress& progress, std::vector<uint8_t>& image,
               TFetchFailure& failure, std::string& error) override;

private:
    // False when a cancel came during the pause.
    bool Pause(uint32_t seconds, const TFetchProgress& progress);

    TClock& clock;
    TCurlTransfer transfer;
};
