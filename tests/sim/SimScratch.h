// A scratch folder for a board test, and presets compiled into it from the JSON form.
#pragma once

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
} // namespace sonavor::test
