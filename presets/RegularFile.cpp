// Reading files named by outside input without blocking on, or reading without end from,
// something that is not a regular file.
#include "presets/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavor
{
namespace
{
    juce::String kindOf (mode_t mode)
    {
        if (S_ISDIR (mode))
            return "is a directory";
        if (S_ISFIFO (mode))
            return "is a FIFO, not a file";
        if (S_ISCHR (mode) || S_ISBLK (mode))
            return "is a device, not a file";
        if (S_ISSOCK (mode))
            return "is a socket, not a file";
        return "is not a regular file";
    }
} // namespace

RegularFileInputStream::RegularFileInputStream (const juce::File& file)
{
    // O_NONBLOCK only matters for the open itself (a FIFO without a writer); it is cleared
    // again once the descriptor is known to be a regular file.
    const int opened = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (opened < 0)
    {
        why = errno == ENOENT ? juce::String ("no such file") : "cannot open: " + juce::String (std::strerror (errno));
        return;
    }
    struct stat status {};
    if (::fstat (opened, &status) != 0 || ! S_ISREG (status.st_mode))
    {
        why = S_ISREG (status.st_mode) ? juce::String ("cannot be examined") : kindOf (status.st_mode);
        ::close (opened);
        return;
    }
    const int flags = ::fcntl (opened, F_GETFL);
    if (flags >= 0)
        ::fcntl (opened, F_SETFL, flags & ~O_NONBLOCK);
    fd = opened;
    size = (juce::int64) status.st_size;
}

RegularFileInputStream::~RegularFileInputStream()
{
    if (fd >= 0)
        ::close (fd);
}

juce::File RegularFileInputStream::descriptorPath() const
{
    return juce::File ("/proc/self/fd/" + juce::String (fd));
}

int RegularFileInputStream::read (void* destination, int maxBytesToRead)
{
    if (fd < 0 || maxBytesToRead <= 0)
        return 0;
    const auto wanted = (size_t) std::min ((juce::int64) maxBytesToRead, size - position);
    size_t done = 0;
    while (done < wanted)
    {
        const auto n = ::pread (fd, static_cast<char*> (destination) + done, wanted - done, (off_t) (position + (juce::int64) done));
        if (n > 0)
            done += (size_t) n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;  // the file shrank, or a read error: what was read is returned
    }
    position += (juce::int64) done;
    return (int) done;
}

bool RegularFileInputStream::setPosition (juce::int64 newPosition)
{
    // As for a stream in memory: a position past the end is the end.
    position = juce::jlimit (juce::int64 { 0 }, size, newPosition);
    return true;
}

bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data, juce::String& refusal)
{
    RegularFileInputStream stream (file);
    if (! stream.openedOk())
    {
        refusal = stream.refusal();
        return false;
    }
    const auto size = stream.getTotalLength();
    if (size > maxBytes)
    {
        refusal = "larger than " + juce::String (maxBytes) + " bytes";
        return false;
    }
    data.setSize ((size_t) size);
    if (size > 0 && stream.read (data.getData(), (int) size) != (int) size)
    {
        refusal = "read failed";
        data.reset();
        return false;
    }
    return true;
}
} // namespace sonavor
