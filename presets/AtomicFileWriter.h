// Replaces a file by a complete new image or not at all.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace sonavor
{
// Writes the image to a hidden temporary file in the target's directory, syncs it to disk
// and renames it over the target, so a failed or interrupted write leaves the old file
// as it was. Message thread (file I/O).
class AtomicFileWriter
{
public:
    virtual ~AtomicFileWriter() = default;

    // True when the target holds exactly the numBytes at data. On false the target is
    // unchanged, no temporary file is left behind and the reason is logged.
    bool write (const juce::File& target, const void* data, std::size_t numBytes);

protected:
    // Creates the temporary file, writes the whole image into it and syncs it; false on
    // any failure (the caller removes whatever was written).
    virtual bool writeAndSync (const juce::File& temporary, const void* data, std::size_t numBytes);
};
} // namespace sonavor
