// Preloaded into tarvikw32 by bench/remote-bench.sh: adds up every sleep the
// process asks for (nanosleep and clock_nanosleep, which the C++ runtime's
// sleep_for ends in) and, at exit, writes the total and the process's wall
// time since it was loaded, in nanoseconds, to $TARVIK_BENCH_TALLY. The
// program has no other waits of its own: what the wall time holds beyond
// the sleeps is its own work and the transport's waits. With
// $TARVIK_BENCH_SLEEPS it also notes each sleep there as "start length" in
// nanoseconds of CLOCK_MONOTONIC, for a timeline of the run.
#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<long long> slept{0};
long long loadedAt = 0;

long long Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

long long Nanoseconds(const timespec* span)
{
    return span ? span->tv_sec * 1000000000LL + span->tv_nsec : 0;
}

void WriteTally()
{
    const char* path = std::getenv("TARVIK_BENCH_TALLY");
    if (!path) return;
    FILE* file = std::fopen(path, "w");
    if (!file) return;
    std::fprintf(file, "%lld %lld\n", slept.load(), Now() - loadedAt);
    std::fclose(file);
}

void NoteSleep(const timespec* span)
{
    static FILE* log = [] {
        const char* path = std::getenv("TARVIK_BENCH_SLEEPS");
        return path ? std::fopen(path, "w") : nullptr;
    }();
    if (!log) return;
    std::fprintf(log, "%lld %lld\n", Now(), Nanoseconds(span));
    std::fflush(log);
}

__attribute__((constructor)) void Load()
{
    loadedAt = Now();
    std::atexit(WriteTally);
}

} // namespace

extern "C" int nanosleep(const timespec* span, timespec* rest)
{
    using TNanosleep = int (*)(const timespec*, timespec*);
    static const auto real = reinterpret_cast<TNanosleep>(dlsym(RTLD_NEXT, "nanosleep"));
    slept += Nanoseconds(span);
    NoteSleep(span);
    return real(span, rest);
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* span, timespec* rest)
{
    using TClockNanosleep = int (*)(clockid_t, int, const timespec*, timespec*);
    static const auto real = reinterpret_cast<TClockNanosleep>(dlsym(RTLD_NEXT, "clock_nanosleep"));
    if (flags == 0) {
        slept += Nanoseconds(span);
        NoteSleep(span);
    }
    return real(clock, flags, span, rest);
}
