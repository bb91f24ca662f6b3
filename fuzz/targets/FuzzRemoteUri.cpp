// Fuzz target: the URI setter and its mask, the address validator and the
// file name check. A refused value must leave the documented state: the
// BMC address keeps its old value, the URI field holds the refused text
// within its bounds; the mask hides exactly the password of the authority.
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "output/TMessenger.h"
#include "settings/TConfiguration.h"
#include "settings/Validation.h"

namespace {

void CheckUri(const std::string& text)
{
    const TResult result = gConfiguration->SetRemoteUri(text.c_str());
    const TRemoteUri& uri = gConfiguration->RemoteUri();
    FuzzRequire(strnlen(uri.Uri, sizeof uri.Uri) < sizeof uri.Uri, "the URI stays terminated in its field");
    FuzzRequire(uri.UriLength >= 0 && static_cast<size_t>(uri.UriLength) == strlen(uri.Uri),
                "the URI length is the length of the text held");
    if (result == rcSuccess) {
        FuzzRequire(std::string(uri.Uri) == text, "an accepted URI is held as given");
        FuzzRequire(text.find("://") != std::string::npos && uri.Protocol < 3, "an accepted URI has a scheme");
    }
    size_t start = 0;
    size_t length = 0;
    const std::string masked = MaskUriPassword(text);
    if (FindUriPassword(text, &start, &length)) {
        FuzzRequire(start + length <= text.size(), "the password lies inside the URI");
        FuzzRequire(masked == text.substr(0, start) + "********" + text.substr(start + length),
                    "the mask replaces the password and nothing else");
    } else {
        FuzzRequire(masked == text, "a URI without password is shown as it is");
    }
}

void CheckAddress(const std::string& text)
{
    const TResult valid = ValidateIpAddress(text.c_str());
    FuzzRequire(valid == rcSuccess || valid == rcInvalidFormat || valid == rcOutOfRange,
                "the address validator gives 0, 10 or 11");
    const std::string before = gConfiguration->BMCIP();
    const TResult set = gConfiguration->SetBMCIP(text.c_str());
    if (set == rcSuccess) {
        FuzzRequire(gConfiguration->BMCIP() == text, "an accepted address is held as given");
    } else {
        FuzzRequire(gConfiguration->BMCIP() == before, "a refused address leaves the old one");
    }
    (void)IsValidFileNameText(text.c_str());
}

} // namespace

int FuzzRemoteUri(const uint8_t* data, size_t size)
{
    TFuzzInput input(data, size);
    TFuzzObjects objects;
    FuzzRequire(gConfiguration->SetBMCIP("10.0.0.1") == rcSuccess, "a plain address is accepted");
    while (!input.Empty()) {
        const std::string text = input.TextUntil(0, 700);
        CheckUri(text);
        CheckAddress(text);
    }
    return 0;
}
