// A private Xvfb server.
#include "sim/VirtualDisplay.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sonavor::sim
{
VirtualDisplay::VirtualDisplay()
{
    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0)
    {
        error = "cannot create a pipe for Xvfb";
        return;
    }
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit (127);
        ::setpgid (0, 0);   // a Ctrl-C at the terminal reaches the program that started it only
        // Only async-signal-safe calls until exec: the parent may have other threads.
        ::dup2 (fds[1], 3);   // dup2 clears close-on-exec on the copy
        const int devNull = ::open ("/dev/null", O_RDWR);
        ::dup2 (devNull, 0);
        ::dup2 (devNull, 1);
        ::dup2 (devNull, 2);
        ::execlp ("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x480x24", "-nolisten", "tcp", (char*) nullptr);
        ::_exit (127);
    }
    ::close (fds[1]);
    if (pid < 0)
    {
        ::close (fds[0]);
        error = "cannot start Xvfb";
        return;
    }
    // Xvfb writes its display number once it accepts connections.
    juce::String number;
    pollfd p { fds[0], POLLIN, 0 };
    char c = 0;
    while (::poll (&p, 1, 10000) > 0 && ::read (fds[0], &c, 1) == 1 && c != '\n')
        number += juce::String::charToString (c);
    ::close (fds[0]);
    if (number.isEmpty() || ! number.containsOnly ("0123456789"))
    {
        error = "Xvfb did not start (is the xvfb package installed?)";
        stop();
        return;
    }
    name = ":" + number;
}

VirtualDisplay::~VirtualDisplay() { stop(); }

void VirtualDisplay::stop()
{
    if (pid > 0)
    {
        ::kill (pid, SIGTERM);
        int status = 0;
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        pid = -1;
    }
    name.clear();
}
} // namespace sonavor::sim
