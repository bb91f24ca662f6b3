// No header of its own: part of TMessenger (output/TMessenger.h).
// The start-up banner, the version text and the one-line spinner.
#include <string>

#include "output/TMessenger.h"

namespace {
const char* const ProductName = "Velmora";
const char* const ProductTitle = "Firmware Update Utility";
const char* const ProductVersion = "1.8.11";
const size_t BannerWidth = 78;
} // namespace

void TMessenger::ShowBanner()
{
    if (bannerShown) return;
    const std::string rule(BannerWidth, '-');
    Print(levelNormal, "\n%s\n", rule.c_str());
    std::string title = std::string(ProductName) + " " + ProductTitle + "\n";
    if (title.size() < BannerWidth) title.insert(0, (BannerWidth - title.size()) / 2, ' ');
    Print(levelNormal, "%s", title.c_str());
    Print(levelNormal, "%s\n", rule.c_str());
    bannerShown = true;
}

void TMessenger::ShowVersion()
{
    if (bannerShown) return;
    ShowBanner();
    Print(levelNormal, "Version:  %s\n", ProductVersion);
    bannerShown = true;
}

void TMessenger::ShowSpinner(int counter, const char* label)
{
    if (counter <= 0) {
        ClearLine(levelStatus);
        return;
    }
    static const char* const Steps[] = {"\r %s -", "\r %s \\", "\r %s |", "\r %s /"};
    Print(levelStatus, Steps[counter % 4], label ? label : "");
}
