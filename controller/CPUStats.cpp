// The CPU monitor's reading of "/proc/stat".
#include "controller/CPUStats.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavor
{
CPUStats::CPUStats (const SystemRoot& root) : statFile (root.map ("/proc/stat")) {}

CPUStats::~CPUStats() { stopTimer(); }

std::optional<CPUStats::Counters> CPUStats::readCounters (const juce::File& file)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, and the fstat check below
    // then refuses anything but a regular file before any read is tried.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    char line[512] {};
    // Stays -1 when fstat fails or the file is not regular, so the length check returns nothing
    // without a read.
    ssize_t length = -1;
    // One read of at most 511 bytes leaves room for the terminator; only the first line is parsed,
    // so the rest of the file does not matter.
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
        length = ::read (fd, line, sizeof (line) - 1);
    ::close (fd);
    if (length <= 0)
        return {};
    line[length] = 0;

    // "cpu  user nice system idle iowait irq softirq steal ..." on the first line.
    if (std::strncmp (line, "cpu", 3) != 0)
        return {};
    // Each of the seven counters must begin with a digit after spaces or tabs. A newline or the
    // terminator before the seventh number rejects the whole line, so it is never partly filled
    // with zeros.
    const char* p = line + 3;
    Counters counters {};
    for (auto& c : counters)
    {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (! (*p >= '0' && *p <= '9'))
            return {};
        errno = 0;
        char* end = nullptr;
        c = std::strtoull (p, &end, 10);
        if (errno == ERANGE)
            return {};
        p = end;
    }
    return counters;
}

float CPUStats::loadBetween (const Counters& previous, const Counters& current) noexcept
{
    std::uint64_t total = 0;
    for (size_t i = 0; i < current.size(); ++i)
    {
        // A counter that went back yields 0 rather than a huge unsigned difference.
        if (current[i] < previous[i])
            return 0.0f;
        total += current[i] - previous[i];
    }
    // Only counter 3 counts as idle, so iowait is busy time. Example deltas: user 30, system 10,
    // idle 50, iowait 10; total 100, so the load is 50 / 100 = 0.5.
    const auto idle = current[3] - previous[3];
    if (total == 0)
        return 0.0f;
    return (float) ((double) (total - idle) / (double) total);
}

void CPUStats::timerCallback()
{
    // A failed reading keeps the last good one, so the next success measures across the gap.
    // Failures and the very first reading report 0.
    const auto current = readCounters (statFile);
    float load = 0.0f;
    if (current && previous)
        load = loadBetween (*previous, *current);
    if (current)
        previous = current;
    lastLoad = load;
    if (listener != nullptr)
        listener->cpuLoadChanged (load);
}
} // namespace sonavor
