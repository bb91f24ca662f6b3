// The interrupt handler on Windows against real console control events: a
// child (this test program again, running only the hidden child case)
// installs the handler and counts what reaches it; the parent raises the
// event on a console of its own that the child shares. CTRL_C_EVENT goes
// to the whole console (group 0); CTRL_BREAK_EVENT to the child's own
// process group, the one event a new group cannot turn off.
#if defined(_WIN32)
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/Interrupts.h"

namespace {

const char* const ReadyEventVariable = "TARVIK_CONSOLE_CHILD_READY";
constexpr DWORD ChildLimitMs = 20000;

BOOL WINAPI SwallowControlEvent(DWORD)
{
    return TRUE;
}

bool UnderWine()
{
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The child on the parent's console, in a new process group or in the
// parent's. It sets the event readyName once its handler is installed and
// readyName + "-counted" once the handler counted an event: its exit code
// cannot tell (wine's default handler ends a process with 0).
class TChild {
public:
    TChild(bool ownGroup, const std::string& readyName)
    {
        char self[MAX_PATH];
        GetModuleFileNameA(NULL, self, sizeof self);
        std::string command = std::string("\"") + self +
                              "\" --gtest_also_run_disabled_tests "
                              "--gtest_filter=ConsoleControlChild.DISABLED_CountsTheEventThatReachesIt";
        SetEnvironmentVariableA(ReadyEventVariable, readyName.c_str());
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        started = CreateProcessA(NULL, &command[0], NULL, NULL, FALSE, ownGroup ? CREATE_NEW_PROCESS_GROUP : 0, NULL,
                                 NULL, &startup, &process) != 0;
        SetEnvironmentVariableA(ReadyEventVariable, NULL);
    }
    ~TChild()
    {
        if (!started) return;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 9);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    bool started = false;
    PROCESS_INFORMATION process = {};
    // True when the child ended after its handler counted the event.
    bool Counted(HANDLE counted) const
    {
        return WaitForSingleObject(process.hProcess, ChildLimitMs) == WAIT_OBJECT_0 &&
               WaitForSingleObject(counted, 0) == WAIT_OBJECT_0;
    }
};

class ConsoleControlEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A console of this test's own (the standard streams stay where
        // they are): the events reach nobody outside the test. The parent
        // swallows the ones meant for the whole console.
        FreeConsole();
        ASSERT_TRUE(AllocConsole()) << GetLastError();
        SetConsoleCtrlHandler(SwallowControlEvent, TRUE);
        readyName = "Local\\tarvik-console-child-" + std::to_string(GetCurrentProcessId()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ready = CreateEventA(NULL, TRUE, FALSE, readyName.c_str());
        counted = CreateEventA(NULL, TRUE, FALSE, (readyName + "-counted").c_str());
        ASSERT_NE(ready, nullptr);
        ASSERT_NE(counted, nullptr);
    }
    void TearDown() override
    {
        if (ready) CloseHandle(ready);
        if (counted) CloseHandle(counted);
        SetConsoleCtrlHandler(SwallowControlEvent, FALSE);
        FreeConsole();
    }

    std::string readyName;
    HANDLE ready = NULL;
    HANDLE counted = NULL;
};

} // namespace

TEST_F(ConsoleControlEvents, ControlCOnTheSharedConsoleReachesTheHandler)
{
    TChild child(false, readyName);
    ASSERT_TRUE(child.started) << GetLastError();
    ASSERT_EQ(WaitForSingleObject(ready, ChildLimitMs), WAIT_OBJECT_0);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    EXPECT_TRUE(child.Counted(counted));
}

TEST_F(ConsoleControlEvents, ControlBreakToTheChildsOwnGroupReachesTheHandler)
{
    TChild child(true, readyName);
    ASSERT_TRUE(child.started) << GetLastError();
    ASSERT_EQ(WaitForSingleObject(ready, ChildLimitMs), WAIT_OBJECT_0);
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.process.dwProcessId)) {
        const DWORD error = GetLastError();
        // Wine 8 delivers no CTRL_BREAK_EVENT at all; Windows always does.
        if (UnderWine()) GTEST_SKIP() << "wine refuses CTRL_BREAK_EVENT to a process group (error " << error << ")";
        FAIL() << "GenerateConsoleCtrlEvent failed: " << error;
    }
    EXPECT_TRUE(child.Counted(counted));
}

// Run only as the child of the cases above: the handler installed, the
// parent told so, then up to the limit for an event to be counted.
TEST(ConsoleControlChild, DISABLED_CountsTheEventThatReachesIt)
{
    const char* readyName = std::getenv(ReadyEventVariable);
    ASSERT_NE(readyName, nullptr);
    InstallInterruptHandler();
    const HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, readyName);
    ASSERT_NE(ready, nullptr);
    SetEvent(ready);
    CloseHandle(ready);
    for (DWORD waited = 0; InterruptCount() == 0 && waited < ChildLimitMs / 2; waited += 20) Sleep(20);
    EXPECT_GT(InterruptCount(), 0u);
    if (InterruptCount() > 0) {
        const HANDLE counted = OpenEventA(EVENT_MODIFY_STATE, FALSE, (std::string(readyName) + "-counted").c_str());
        ASSERT_NE(counted, nullptr);
        SetEvent(counted);
        CloseHandle(counted);
    }
    RemoveInterruptHandler();
}
#endif
