// The rendered audio as a 32-bit float WAV file that appears under its name only when complete.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <memory>
#include <string>

namespace sonavor::render
{
// Writes into a temporary file beside the target and renames it over the target on
// commit; destroyed without a successful commit, it removes the temporary file and the
// target stays as it was. Given a stream (standard output), it writes into a temporary
// file in the temporary folder instead, since the WAV header is completed last, and
// copies the whole file to the stream on commit. Message thread (file I/O).
class WavFileOutput
{
public:
    WavFileOutput (const juce::File& target, double sampleRateHz, int numChannels, std::FILE* stream = nullptr);
    ~WavFileOutput();

    // False with the reason set when the temporary file cannot be created.
    bool open (std::string& reason);
    // Appends numSamples of every channel; false when the write fails.
    bool write (const float* const* channels, int numSamples);
    // Finishes the file and moves it into place; false with the reason set on failure.
    bool commit (std::string& reason);

private:
    bool openFile (std::unique_ptr<juce::TemporaryFile> file, std::string& reason);
    bool copyToStream (std::string& reason);

    juce::File target;
    std::FILE* stream;
    double sampleRateHz;
    int numChannels;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
} // namespace sonavor::render
