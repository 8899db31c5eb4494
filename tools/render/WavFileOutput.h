// The rendered audio as a 32-bit float WAV file that appears under its name only when complete.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>

namespace sonavor::render
{
// Writes into a temporary file beside the target and renames it over the target on
// commit; destroyed without a successful commit, it removes the temporary file and the
// target stays as it was. Message thread (file I/O).
class WavFileOutput
{
public:
    WavFileOutput (const juce::File& target, double sampleRateHz, int numChannels);
    ~WavFileOutput();

    // False with the reason set when the temporary file cannot be created.
    bool open (std::string& reason);
    // Appends numSamples of every channel; false when the write fails.
    bool write (const float* const* channels, int numSamples);
    // Finishes the file and moves it into place; false with the reason set on failure.
    bool commit (std::string& reason);

private:
    juce::File target;
    double sampleRateHz;
    int numChannels;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
} // namespace sonavor::render
