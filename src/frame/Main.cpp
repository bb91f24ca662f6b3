// No header: the program's entry point.
// Program entry: runs the main flow and returns its result as the exit
// code; an exception that escapes the flow ends the run with rcFailed, unreported.
#include <exception>

#include "frame/MainFlow.h"
#include "platform/ProcessArguments.h"
#include "platform/ProgramFolder.h"
#include "platform/ProcessStreams.h"

int main(int argc, char** argv)
{
    // Before the first message: a console that goes away must not end the run.
    PrepareStandardStreams();
    NoteProgramInvocation(argc > 0 ? argv[0] : nullptr);
    try {
        return PlatformExitCode(RunMainFlow(argc, argv));
    } catch (...) {
        return 1;
    }
}
