// Temporary file, sync, rename: the only way files of the preset store are written.
#include "presets/AtomicFileWriter.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace sonavor
{
namespace
{
    // Makes the rename itself durable: the directory entry is synced as well.
    void syncDirectory (const juce::File& directory)
    {
        const int fd = ::open (directory.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return;
        ::fsync (fd);
        ::close (fd);
    }
} // namespace

bool AtomicFileWriter::write (const juce::File& target, const void* data, std::size_t numBytes)
{
    // The temporary file's destructor removes it unless the rename has consumed it.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    if (! writeAndSync (temporary.getFile(), data, numBytes))
    {
        juce::Logger::writeToLog ("AtomicFileWriter: could not write [" + temporary.getFile().getFullPathName() + "]");
        return false;
    }
    if (std::rename (temporary.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        juce::Logger::writeToLog ("AtomicFileWriter: could not replace [" + target.getFullPathName() + "]");
        return false;
    }
    syncDirectory (target.getParentDirectory());
    return true;
}

bool AtomicFileWriter::writeAndSync (const juce::File& temporary, const void* data, std::size_t numBytes)
{
    juce::FileOutputStream stream (temporary, 16384);
    if (! stream.openedOk())
        return false;
    if (numBytes > 0 && ! stream.write (data, numBytes))
        return false;
    // On POSIX systems the flush of a file stream ends with fsync.
    stream.flush();
    return stream.getStatus().wasOk();
}
} // namespace sonavor
