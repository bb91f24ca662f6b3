// Fuzz target: a sequence of requests to the simulated BMC, with virtual
// time passing between them and an image fetcher that hands back bytes of
// the input. Every answer must fit the response buffer it was given.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "SimFuzzTargets.h"
#include "TBmcModel.h"

namespace {

// Hands the model an image made of the input, or fails as the input says.
class TInputFetcher : public TImageFetcher {
public:
    explicit TInputFetcher(std::vector<uint8_t> image) : image(std::move(image)) {}
    bool Fetch(const TFetchRequest& request, TFetchProgress& progress, std::vector<uint8_t>& out,
               TFetchFailure& failure, std::string& error) override
    {
        if (image.empty() || image.size() > request.maximumBytes) {
            failure = image.empty() ? TFetchFailure::fileNotFound : TFetchFailure::tooLarge;
            error = "refused";
            return false;
        }
        progress.SetTotalBytes(image.size());
        progress.SetReceivedBytes(image.size());
        out = image;
        return true;
    }

private:
    std::vector<uint8_t> image;
};

} // namespace

int FuzzSimRequests(const uint8_t* data, size_t size)
{
    TFuzzInput input(data, size);
    const uint16_t imageLength = input.Word() % 2048;
    std::vector<uint8_t> image;
    for (uint16_t index = 0; index < imageLength && !input.Empty(); ++index) image.push_back(input.Byte());
    TVirtualClock clock;
    TBmcSettings settings;
    settings.synchronousFetch = true;
    settings.readyTimeMs = 300;
    settings.flashTimeMs = 2000;
    settings.resetTimeMs = 1000;
    TInputFetcher fetcher(image);
    TBmcModel model(clock, settings, &fetcher);
    model.Trace().SetKeepInMemory(false);
    while (!input.Empty()) {
        const uint8_t netFnLun = input.Byte();
        const uint8_t command = input.Byte();
        const uint8_t length = input.Byte();
        uint8_t request[256] = {};
        for (uint16_t index = 0; index < length; ++index) request[index] = input.Byte();
        uint8_t completionCode = 0;
        uint8_t response[256 + 8];
        memset(response, 0xA5, sizeof response);
        uint16_t responseLength = 256;
        (void)model.HandleRequest(netFnLun, command, request, length, completionCode, response, responseLength);
        FuzzRequire(responseLength <= 256, "an answer fits the response buffer");
        for (size_t index = 256; index < sizeof response; ++index) {
            FuzzRequire(response[index] == 0xA5, "no byte is written past the response buffer");
        }
        clock.Advance(static_cast<uint64_t>(input.Byte()) * 50);
    }
    return 0;
}
