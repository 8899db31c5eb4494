// A private X server for a test or benchmark run: Debian's Xvfb on a display number it
// picks itself, at the panel's 1600 x 480. It is stopped when this object goes, and
// dies with the process that started it if that process dies first.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sonavor::test
{
// The screen runs inside the application, for which the framework sets up X with thread
// support and error handlers that log instead of exiting (a server without a window
// manager lacks some of the atoms it sets). A test or benchmark declares itself an
// application to get the same set-up; the function is never called. Call before the
// framework is initialised.
inline void useApplicationDisplaySetup()
{
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
}

class XvfbDisplay
{
public:
    // Starts the server and points DISPLAY at it; isRunning() tells whether that worked.
    // Without shared memory every paint is handed to the server at once, which is what a
    // benchmark of whole frames needs (with it, the next paint waits for the server's
    // completion event from the event loop).
    explicit XvfbDisplay (bool sharedMemory = true)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            // The server goes with its parent, even when the test run crashes.
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            close (fds[0]);
            dup2 (fds[1], 3);
            const int devNull = open ("/dev/null", O_RDWR);
            dup2 (devNull, 1);
            dup2 (devNull, 2);
            if (sharedMemory)
                execlp ("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x480x24", "-nolisten", "tcp", (char*) nullptr);
            else
                execlp ("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x480x24", "-nolisten", "tcp", "-extension",
                        "MIT-SHM", (char*) nullptr);
            _exit (127);
        }
        close (fds[1]);
        if (pid < 0)
        {
            close (fds[0]);
            return;
        }
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        pollfd p { fds[0], POLLIN, 0 };
        char c = 0;
        while (poll (&p, 1, 10000) > 0 && read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close (fds[0]);
        if (number.empty())
        {
            stop();
            return;
        }
        display = ":" + number;
        setenv ("DISPLAY", display.c_str(), 1);
    }

    ~XvfbDisplay() { stop(); }

    XvfbDisplay (const XvfbDisplay&) = delete;
    XvfbDisplay& operator= (const XvfbDisplay&) = delete;

    bool isRunning() const noexcept { return ! display.empty(); }
    const std::string& name() const noexcept { return display; }

private:
    void stop()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            int status = 0;
            while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
            {
            }
            pid = -1;
        }
        display.clear();
    }

    pid_t pid = -1;
    std::string display;
};
} // namespace sonavor::test
