// The renderer's file loader: resolves relative media paths against the samples directory.
#pragma once

#include "media/MediaFileLoader.h"
#include "presets/PresetFileLoader.h"

#include <juce_core/juce_core.h>

namespace sonavor::render
{
// Resolves a relative sample, wavetable, scale or plug-in path named by a preset against
// the samples directory (absolute paths stay as they are) and hands the result to the
// next loader. By default that is the media loader over the directories beside the
// executable, which resolves what is still relative there and loads the file. Message thread.
class SampleDirectoryLoader final : public PresetFileLoader
{
public:
    // An empty directory (File()) leaves every path unchanged.
    explicit SampleDirectoryLoader (const juce::File& samplesDirectory,
                                    PresetFileLoader& next = deviceMediaLoader()) noexcept
        : samplesDirectory (samplesDirectory), next (next)
    {
    }

    void loadFile (Sonavor& engine, int slot, std::string_view parameter, int index,
                   const std::string& path) override;

    // The path a preset's file name stands for: relative names under the samples directory.
    std::string resolve (const std::string& path) const;

private:
    juce::File samplesDirectory;
    PresetFileLoader& next;
};
} // namespace sonavor::render
