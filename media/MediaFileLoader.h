// The file hook of the preset readers that actually loads what a preset names: samples,
// grain sources and windows, wavetables and scales.
#pragma once

#include "media/SlotMediaLoads.h"
#include "presets/PresetFileLoader.h"

#include <juce_core/juce_core.h>

namespace sonavor
{
// The device's media folders: "samples" and "scales" beside the executable file. They are
// not created here; loading only reads. Any thread.
juce::File defaultSamplesDirectory();
juce::File defaultScalesDirectory();

// Loads each file a preset names into the slot's holder, by the slot's module type:
// "sample" (SAM layer `index`), "grSample" and "grWin" (GRA), "waveTable" (WTO) resolve
// relative paths against the samples directory, "mtqScale" (MTQ) against the scales
// directory; absolute paths stay. "vstFileOrId" is only recorded (plug-ins are not hosted
// yet). A parameter that does not belong to the slot's type is ignored.
//
// A file that is missing or cannot be decoded leaves the holder empty (one log line names
// slot, parameter and file), but the slot keeps the path exactly as the preset gave it, so
// that saving the preset again while the file is away does not lose the reference.
class MediaFileLoader final : public PresetFileLoader
{
public:
    // budgetBytes: the memory all slots' media may take together (kSlotMediaBudgetBytes on
    // the board; tests pass less).
    MediaFileLoader (juce::File samplesDirectory, juce::File scalesDirectory, juce::int64 budgetBytes = kSlotMediaBudgetBytes);

    // Message or loader thread.
    void loadFile (Sonavor& engine, int slot, std::string_view parameter, int index,
                   const std::string& path) override;

    // The file a preset's path stands for, for that parameter. Any thread.
    juce::File resolve (std::string_view parameter, const std::string& path) const;

private:
    juce::File samplesDirectory, scalesDirectory;
    juce::int64 budgetBytes;
};

// A loader over the default directories beside the executable, shared by every caller
// that is given no other (it holds no state beyond the two directories).
MediaFileLoader& deviceMediaLoader();
} // namespace sonavor
