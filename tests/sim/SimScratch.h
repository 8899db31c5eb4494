// A scratch folder for a board test, presets compiled into it from the JSON form, and the
// WAV files the board recorded read back.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace sonavor::test
{
struct Scratch
{
    explicit Scratch (const juce::String& prefix = "sim-test") : folder (juce::File::createTempFile (prefix))
    {
        folder.createDirectory();
    }
    ~Scratch() { folder.deleteRecursively(); }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File folder;
};

// Compiles a patch written in the JSON form into a preset with the preset tool.
inline juce::File compilePatch (const Scratch& scratch, const juce::String& name, const juce::String& json)
{
    const auto source = scratch.file (name + ".json");
    const auto preset = scratch.file (name + ".lcp");
    EXPECT_TRUE (source.replaceWithText (json));
    juce::ChildProcess tool;
    EXPECT_TRUE (tool.start (juce::StringArray { SONAVOR_PRESET_BINARY, "from-json", source.getFullPathName(),
                                                 preset.getFullPathName() }));
    const auto output = tool.readAllProcessOutput();
    EXPECT_EQ (tool.getExitCode(), 0u) << output;
    return preset;
}

// A whole WAV file, every channel; empty when it cannot be read.
inline juce::AudioBuffer<float> readAll (const juce::File& file)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

// A tone's frequency from the median time between its rising zero crossings: a block
// the loaded desk lost or repeated (under a sanitizer, many) breaks the periods around it,
// not the figure. Zero if fewer than two periods are there.
inline double typicalFrequency (const float* samples, int length, double sampleRate)
{
    std::vector<int> periods;
    int lastCrossing = -1;
    for (int i = 1; i < length; ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            if (lastCrossing >= 0)
                periods.push_back (i - lastCrossing);
            lastCrossing = i;
        }
    if (periods.size() < 2)
        return 0.0;
    std::nth_element (periods.begin(), periods.begin() + (std::ptrdiff_t) periods.size() / 2, periods.end());
    return sampleRate / periods[periods.size() / 2];
}
} // namespace sonavor::test
