// POSIX signals (SIGINT, SIGTERM, SIGHUP) with SA_RESTART, so that a request
// under way is not cut by the interrupt; on Windows the console control
// handler. Either way the handler only bumps a counter.
#include "platform/Interrupts.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Lock-free, so both a signal handler and Windows' control handler thread
// may touch it.
std::atomic<uint32_t> interruptCount{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the interrupt counter must be lock-free");

#ifdef _WIN32
BOOL WINAPI ConsoleControlHandler(DWORD)
{
    NoteInterrupt();
    return TRUE;
}
#else
const int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[sizeof InterruptSignals / sizeof InterruptSignals[0]];
bool installed = false;

void SignalHandler(int)
{
    NoteInterrupt();
}
#endif

} // namespace

void NoteInterrupt()
{
    if (interruptCount.load() < 1000) ++interruptCount;
}

uint32_t InterruptCount()
{
    return interruptCount.load();
}

void InstallInterruptHandler()
{
    interruptCount = 0;
#ifdef _WIN32
    SetConsoleCtrlHandler(ConsoleControlHandler, TRUE);
#else
    if (installed) return;
    struct sigaction action = {};
    action.sa_handler = SignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t index = 0; index < sizeof InterruptSignals / sizeof InterruptSignals[0]; ++index) {
        sigaction(InterruptSignals[index], &action, &previousActions[index]);
    }
    installed = true;
#endif
}

void RemoveInterruptHandler()
{
    interruptCount = 0;
#ifdef _WIN32
    SetConsoleCtrlHandler(ConsoleControlHandler, FALSE);
#else
    if (!installed) return;
    for (size_t index = 0; index < sizeof InterruptSignals / sizeof InterruptSignals[0]; ++index) {
        sigaction(InterruptSignals[index], &previousActions[index], nullptr);
    }
    installed = false;
#endif
}
