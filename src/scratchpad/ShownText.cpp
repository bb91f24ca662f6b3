// Escaping of the machine's texts for the scratchpad's messages.
#include "scratchpad/ShownText.h"

#include "base/OutsideText.h"

std::string ShownName(const std::string& text)
{
    return EscapeOutsideText(text);
}

std::string ShownPath(const std::string& text)
{
    return EscapeOutsidePath(text);
}
