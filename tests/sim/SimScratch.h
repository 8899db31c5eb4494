// A scratch folder for a board test, presets compiled into it from the JSON form, and the
// WAV files the board recorded read back.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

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
} // namespace sonavor::test
