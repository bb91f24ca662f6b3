// Error numbers and texts of the C runtime, which both platforms' file calls
// set.
#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

void ClearSystemError()
{
    errno = 0;
}

int LastSystemError()
{
    return errno;
}

std::string SystemReasonText(int errorNumber)
{
    if (errorNumber == 0) return "";
    const char* text = std::strerror(errorNumber);
    return text ? text : "";
}
