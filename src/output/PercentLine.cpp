#include "output/PercentLine.h"

#include "output/TMessenger.h"

TPercentLine::TPercentLine(TMessenger& messenger, const char* format) : messenger(messenger), format(format) {}

void TPercentLine::Start()
{
    messenger.ClearLine(levelProgress);
    messenger.Print(levelProgress, format, 0);
    shown = 0;
}

void TPercentLine::Show(uint64_t done, uint64_t total)
{
    if (total == 0) return;
    const int percent = static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
    if (percent <= shown) return;
    shown = percent;
    messenger.Print(levelProgress, format, percent);
}
