// The cube driver's log: printf-style lines to standard output, or to a sink a test installs.
#include "cubes/CubeLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace sonavor::cubes
{
namespace
{
std::atomic<CubeLogSink> logSink { nullptr };
}

void cubeLog (const char* format, ...)
{
    char line[512];
    va_list args;
    va_start (args, format);
    std::vsnprintf (line, sizeof (line), format, args);
    va_end (args);

    if (auto sink = logSink.load())
        sink (line);
    else
    {
        std::fputs (line, stdout);
        std::fflush (stdout);
    }
}

void setCubeLogSink (CubeLogSink sink) noexcept
{
    logSink.store (sink);
}
} // namespace sonavor::cubes
