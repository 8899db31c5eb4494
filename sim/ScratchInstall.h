// The application installed as on the board: the executable with its folders beside it
// (presets, factory, samples, scales and the settings folder), in a scratch folder.
#pragma once

#include <juce_core/juce_core.h>

namespace sonavor::sim
{
struct InstallOptions
{
    juce::File application;   // the executable to install
    juce::File media;         // folder holding "factory", "samples" and "scales" to copy
    juce::File preset;        // becomes presets/000.lcp, the preset loaded at start (optional)
};

class ScratchInstall
{
public:
    // The executable is linked (or copied) into folder, so that it finds its folders
    // beside itself; the media folders are copied. False with the reason in error.
    bool create (const juce::File& folder, const InstallOptions& options, juce::String& error);

    const juce::File& getFolder() const noexcept { return folder; }
    juce::File getExecutable() const { return executable; }
    juce::File getPresetFolder() const { return folder.getChildFile ("presets"); }
    juce::File getSettingsFile() const { return folder.getChildFile ("Contents/Resources/settings.xml"); }

private:
    juce::File folder, executable;
};
} // namespace sonavor::sim
