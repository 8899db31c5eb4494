// Reading files named by outside input (presets, samples, scales) without ever blocking on,
// or reading without end from, something that is not a regular file.
#pragma once

#include <juce_core/juce_core.h>

namespace sonavor
{
// The largest preset file read: a full patch of step sequencers with every route set
// stays below 40 MB.
inline constexpr juce::int64 kMaxPresetFileBytes = juce::int64 { 64 } << 20;

// A regular file opened for reading. The path is opened without waiting (a FIFO with no
// writer would otherwise block the open for ever) and then checked on the open
// descriptor, so what is checked is what is read. Reads end at the size the file had
// when it was opened. Message or loader thread.
class RegularFileInputStream final : public juce::InputStream
{
public:
    explicit RegularFileInputStream (const juce::File& file);
    ~RegularFileInputStream() override;

    // False when the path is missing, a directory, a FIFO, a device or a socket, or
    // cannot be opened; refusal() then says which.
    bool openedOk() const noexcept { return fd >= 0; }
    const juce::String& refusal() const noexcept { return why; }

    // This open file by a path of its own, for code that opens files by name: it names
    // the file that was checked even if the original path has been replaced since.
    juce::File descriptorPath() const;

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size; }
    int read (void* destination, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    int fd = -1;
    juce::int64 size = 0, position = 0;
    juce::String why;
};

// Reads the whole of a regular file of at most maxBytes into data. False, with the reason
// in refusal, for anything else (missing, a directory, a FIFO or device, larger than
// maxBytes, a failed read). Message or loader thread.
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data, juce::String& refusal);
} // namespace sonavor
