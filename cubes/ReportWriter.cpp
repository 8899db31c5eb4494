// Writing one 64-byte report to a device descriptor, across partial writes.
#include "cubes/ReportWriter.h"

#include "cubes/CubeLog.h"
#include "cubes/CubeProtocol.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace sonavor::cubes
{
int writeReport (int fd, const std::uint8_t* report, int timeoutMs)
{
    int written = 0;
    while (written < kReportSize)
    {
        const auto result = ::write (fd, report + written, (size_t) (kReportSize - written));
        if (result > 0)
        {
            written += (int) result;
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            // A device that stops taking reports must not hold the pump thread forever.
            pollfd writable { fd, POLLOUT, 0 };
            const auto ready = ::poll (&writable, 1, timeoutMs);
            if (ready > 0 && (writable.revents & POLLOUT) != 0)
                continue;
            if (ready < 0 && errno == EINTR)
                continue;
        }
        cubeLog ("Cannot write report to device\n");
        return statusWriteFail;
    }
    return statusSuccess;
}
} // namespace sonavor::cubes
