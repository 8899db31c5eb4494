// The application's logger.
#include "app/MainLogger.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavor
{
namespace
{
juce::String destinationFromEnvironment()
{
    const char* value = std::getenv (MainLogger::environmentVariable);
    // Unset gives an empty destination, which discards every line.
    return value != nullptr ? juce::String (juce::CharPointer_UTF8 (value)) : juce::String();
}

void complain (const juce::String& path, const juce::String& reason)
{
    std::fprintf (stderr, "%s: cannot log to %s: %s; the log is discarded\n", MainLogger::environmentVariable,
                  path.toRawUTF8(), reason.toRawUTF8());
}
} // namespace

MainLogger::MainLogger() : MainLogger (destinationFromEnvironment()) {}

MainLogger::MainLogger (const juce::String& destination)
{
    if (destination.isEmpty())
        return;
    // Standard error is borrowed, not owned, so the destructor leaves it open.
    if (destination == "stderr" || destination == "-")
    {
        fd = STDERR_FILENO;
        return;
    }
    // Opened without blocking, so a FIFO with no reader cannot hang start-up; anything
    // but a regular file is refused before a byte is written.
    const int opened = ::open (destination.toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (opened < 0)
    {
        complain (destination, std::strerror (errno));
        return;
    }
    struct stat info {};
    // Checked on the opened descriptor rather than the path, so the file tested is the one written
    // to.
    if (::fstat (opened, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (opened);
        complain (destination, "not a regular file");
        return;
    }
    // Only a file opened here is owned and closed by the destructor.
    fd = opened;
    ownsFd = true;
}

MainLogger::~MainLogger()
{
    if (ownsFd)
        ::close (fd);
}

void MainLogger::logMessage (const juce::String& message)
{
    if (fd < 0)
        return;
    // Built whole first, newline included, so one write normally carries the full line.
    const auto line = (message + "\n").toStdString();
    const char* data = line.data();
    auto remaining = line.size();
    while (remaining > 0)
    {
        const auto written = ::write (fd, data, remaining);
        // A write interrupted by a signal before writing anything is retried.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;   // a full disk loses log lines, never the instrument
        // A partial write advances past the bytes taken and writes the rest; e.g. 40 bytes with 25
        // written leaves 15 for the next call.
        data += written;
        remaining -= (size_t) written;
    }
}
} // namespace sonavor
