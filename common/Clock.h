// The one clock and sleep of the program. Every wait and every time reading
// goes through PlatformClock(), so tests can swap in a virtual clock and run
// the polling loops (1 s polls, 200 ms retry pauses) in no real time.
#pragma once
#include <cstdint>

class TClock {
public:
    virtual ~TClock() = default;
    // Seconds since the epoch; negative when the clock cannot be read.
    virtual int64_t NowSeconds() = 0;
    // Milliseconds on a monotonic scale, for measuring short spans.
    virtual uint64_t NowMilliseconds() = 0;
    virtual void SleepMilliseconds(uint32_t milliseconds) = 0;
};

// The real system clock.
class TSystemClock : public TClock {
public:
    int64_t NowSeconds() override;
    uint64_t NowMilliseconds() override;
    void SleepMilliseconds(uint32_t milliseconds) override;
};

// A clock that only moves when somebody sleeps on it (or Advance is called).
class TVirtualClock : public TClock {
public:
    explicit TVirtualClock(int64_t startSeconds = 1700000000);
    int64_t NowSeconds() override;
    uint64_t NowMilliseconds() override;
    void SleepMilliseconds(uint32_t milliseconds) override;
    void Advance(uint64_t milliseconds);
    uint64_t TotalSleptMilliseconds() const { return sleptMs; }
    uint32_t SleepCount() const { return sleeps; }

private:
    uint64_t nowMs;
    uint64_t sleptMs = 0;
    uint32_t sleeps = 0;
};

TClock& PlatformClock();
// Installs another clock (tests); nullptr restores the system clock.
void SetPlatformClock(TClock* clock);

// Local time as "Www Mmm DD hh:mm:ss YYYY\n" (English names), for the
// start and stop lines of the polling steps.
#include <string>
std::string FormatLocalTime(int64_t secondsSinceEpoch);
// UTC time as ISO 8601, "YYYY-MM-DDThh:mm:ssZ", for records other programs read.
std::string FormatUtcTime(int64_t secondsSinceEpoch);
