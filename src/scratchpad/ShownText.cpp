// Escaping of the machine's texts for the scratchpad's messages.
#include "scratchpad/ShownText.h"

#include "base/OutsideText.h"

std::string ShownName(const std::string& text)
{
    return EscapeOutsideText(text);
}

std::string ShownPath(const std::string& text)
{
    std::string shown;
    size_t start = 0;
    for (;;) {
        const size_t separator = text.find('\\', start);
        shown += EscapeOutsideText(text.substr(start, separator - start));
        if (separator == std::string::npos) return shown;
        shown += '\\';
        start = separator + 1;
    }
}
