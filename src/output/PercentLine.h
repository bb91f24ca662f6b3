// The transfer percentage on one console line: it starts at 0 and is printed
// again only when the whole-number percent grows.
#pragma once
#include <cstdint>

class TMessenger;

class TPercentLine {
public:
    // format holds one %d for the percent, e.g. "\r   Copy file status: %d percent".
    TPercentLine(TMessenger& messenger, const char* format);
    // Clears the line and shows 0 percent.
    void Start();
    // Shows done of total bytes when that is more than the percent shown.
    void Show(uint64_t done, uint64_t total);
    int Shown() const { return shown; }

private:
    TMessenger& messenger;
    const char* format;
    int shown = 0;
};
