// Writes that report every failure, short writes included, and the syncs that make them durable.
#include "presets/CheckedFileWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavor
{
namespace
{
    juce::String lastError (const char* what) { return juce::String (what) + ": " + juce::String (std::strerror (errno)); }
} // namespace

bool writeFileAndSync (const juce::File& file, const void* data, std::size_t numBytes, juce::String& error)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        error = lastError ("cannot create");
        return false;
    }

    // A write may take fewer bytes than asked (a disk filling up, a signal); the rest is
    // written again until all is in or the system reports why not.
    const auto* bytes = static_cast<const char*> (data);
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < numBytes)
    {
        const auto n = ::write (fd, bytes + written, numBytes - written);
        if (n > 0)
            written += (std::size_t) n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
        {
            error = n < 0 ? lastError ("write failed") : juce::String ("write stored nothing");
            ok = false;
        }
    }
    if (ok && ::fsync (fd) != 0)
    {
        error = lastError ("sync failed");
        ok = false;
    }
    struct stat status {};
    if (ok && (::fstat (fd, &status) != 0 || (std::size_t) status.st_size != numBytes))
    {
        error = "holds " + juce::String ((juce::int64) status.st_size) + " bytes instead of " + juce::String ((juce::int64) numBytes);
        ok = false;
    }
    // A close can report a write error that the file system deferred.
    if (::close (fd) != 0 && ok)
    {
        error = lastError ("close failed");
        ok = false;
    }
    return ok;
}

bool syncDirectory (const juce::File& directory)
{
    const int fd = ::open (directory.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync (fd) == 0;
    ::close (fd);
    return synced;
}
} // namespace sonavor
