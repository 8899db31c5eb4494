// The audio file fed to the engine's inputs during a render.
#pragma once

#include "engine/EngineConstants.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace sonavor::render
{
// Holds 24 input channels of one block. With a file open, its channels go to inputs 1..n
// (channels beyond 24 are dropped) and every sample after its end is silence; without
// one all inputs are silent. Message thread (file I/O).
class InputFeed
{
public:
    explicit InputFeed (int blockSize);

    // Opens the file; false with the reason set when it cannot be read as audio.
    bool open (const juce::File& file, std::string& reason);

    // Fills the channels with the next block of the file (or silence).
    void readNextBlock();

    const float* const* channels() const noexcept { return pointers.data(); }
    double fileSampleRate() const noexcept { return reader != nullptr ? reader->sampleRate : 0.0; }

private:
    int blockSize;
    juce::int64 position = 0;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::array<std::vector<float>, kNumIoChannels> storage;
    std::array<float*, kNumIoChannels> writePointers {};
    std::array<const float*, kNumIoChannels> pointers {};
};
} // namespace sonavor::render
