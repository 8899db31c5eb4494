// Block-wise reading of the renderer's input file.
#include "tools/render/InputFeed.h"

#include <algorithm>

namespace sonavor::render
{
InputFeed::InputFeed (int blockSize) : blockSize (blockSize)
{
    // Both pointer arrays point into the same zeroed storage, so channels() shows what read() last
    // wrote, and all inputs start out silent.
    for (size_t c = 0; c < storage.size(); ++c)
    {
        storage[c].assign ((size_t) blockSize, 0.0f);
        writePointers[c] = storage[c].data();
        pointers[c] = storage[c].data();
    }
}

bool InputFeed::open (const juce::File& file, std::string& reason)
{
    if (! file.existsAsFile())
    {
        reason = "no such file";
        return false;
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    reader.reset (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        reason = "not a readable audio file";
        return false;
    }
    position = 0;
    return true;
}

void InputFeed::readNextBlock()
{
    if (reader == nullptr)
        return;
    // Only the first min(file, 24) channels are written; the rest keep their zeros, so a stereo
    // file fills inputs 0 and 1 and leaves 2 to 23 silent.
    const int fileChannels = (int) std::min<unsigned int> (reader->numChannels, (unsigned int) kNumIoChannels);
    // The reader fills whatever lies past the file's end with zeros.
    reader->read (writePointers.data(), fileChannels, position, blockSize);
    // The position moves a whole block each call, even past the file's end.
    position += blockSize;
}
} // namespace sonavor::render
