// Argument concealment: on Linux the argument vector is what other users see
// in /proc/<pid>/cmdline, so overwriting it hides the value. The Windows
// command line is a separate copy that stays as it was started.
#include "platform/ProcessArguments.h"

void ConcealArgumentText(char* text)
{
    if (!text) return;
    for (char* cursor = text; *cursor; ++cursor) *cursor = '*';
}

void ConcealArgumentCharacters(char* text, size_t count)
{
    if (!text) return;
    for (size_t index = 0; index < count && text[index]; ++index) text[index] = '*';
}

int PlatformExitCode(uint32_t result)
{
#ifdef _WIN32
    return static_cast<int>(result);
#else
    if (result != 0 && (result & 0xFFu) == 0) return 1;
    return static_cast<int>(result & 0xFFu);
#endif
}
