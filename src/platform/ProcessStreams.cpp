// POSIX: SIGPIPE ignored and descriptors 0 to 2 kept open. Windows raises no
// signal for a closed pipe and gives a missing stream no descriptor to
// reuse, so there is nothing to do.
#include "platform/ProcessStreams.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

void PrepareStandardStreams()
{
#ifndef _WIN32
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        // open takes the lowest free descriptor: this one, as the earlier ones are open.
        if (opened >= 0 && opened != descriptor) close(opened);
    }
#endif
}
