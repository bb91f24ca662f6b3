// System and virtual clocks behind PlatformClock().
#include "common/Clock.h"

#include <chrono>
#include <cstdio>
#include <thread>

int64_t TSystemClock::NowSeconds()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count();
}

uint64_t TSystemClock::NowMilliseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void TSystemClock::SleepMilliseconds(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TVirtualClock::TVirtualClock(int64_t startSeconds) : nowMs(static_cast<uint64_t>(startSeconds) * 1000u) {}

int64_t TVirtualClock::NowSeconds()
{
    return static_cast<int64_t>(nowMs / 1000u);
}

uint64_t TVirtualClock::NowMilliseconds()
{
    return nowMs;
}

void TVirtualClock::SleepMilliseconds(uint32_t milliseconds)
{
    nowMs += milliseconds;
    sleptMs += milliseconds;
    ++sleeps;
}

void TVirtualClock::Advance(uint64_t milliseconds)
{
    nowMs += milliseconds;
}

namespace {
TSystemClock systemClock;
TClock* currentClock = &systemClock;
} // namespace

TClock& PlatformClock()
{
    return *currentClock;
}

void SetPlatformClock(TClock* clock)
{
    currentClock = clock ? clock : &systemClock;
}

#include <ctime>

std::string FormatLocalTime(int64_t secondsSinceEpoch)
{
    static const char* const Weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    struct tm parts = {};
#ifdef _WIN32
    localtime_s(&parts, &seconds);
#else
    localtime_r(&seconds, &parts);
#endif
    char text[64];
    snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d\n", Weekdays[parts.tm_wday % 7],
             Months[parts.tm_mon % 12], parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, parts.tm_year + 1900);
    return text;
}

std::string FormatUtcTime(int64_t secondsSinceEpoch)
{
    const time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    struct tm parts = {};
#ifdef _WIN32
    gmtime_s(&parts, &seconds);
#else
    gmtime_r(&seconds, &parts);
#endif
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
             parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}
