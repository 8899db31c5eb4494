// Temporary file, sync, rename: the only way files of the preset store are written.
#include "presets/AtomicFileWriter.h"

#include "presets/CheckedFileWrite.h"

#include <cstdio>

namespace sonavor
{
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
    // Makes the rename itself durable.
    if (! syncDirectory (target.getParentDirectory()))
        juce::Logger::writeToLog ("AtomicFileWriter: could not sync [" + target.getParentDirectory().getFullPathName() + "]");
    return true;
}

bool AtomicFileWriter::writeAndSync (const juce::File& temporary, const void* data, std::size_t numBytes)
{
    juce::String error;
    if (writeFileAndSync (temporary, data, numBytes, error))
        return true;
    juce::Logger::writeToLog ("AtomicFileWriter: [" + temporary.getFullPathName() + "] " + error);
    return false;
}
} // namespace sonavor
