// Seconds passed since a reading of the program's clock.
#include "platform/ElapsedSeconds.h"

#include "platform/Clock.h"

bool SecondsSince(int64_t start, int64_t* now, double* elapsed)
{
    const int64_t current = PlatformClock().NowSeconds();
    if (now) *now = current;
    if (current < 0) return false;
    const double difference = static_cast<double>(current - start);
    if (elapsed) *elapsed = difference;
    return difference >= 0;
}
