// The plug-in formats the instrument hosts: LV2 restricted to the plug-ins of the searched
// folders, and VST3.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace sonavor
{
// JUCE's LV2 format, except that a search finds only the plug-ins whose bundles lie in
// the searched directories or, when recursive, in any folder below them (JUCE's own search
// returns every plug-in of the system's LV2 folders as well, and does not descend).
// Everything else is the LV2 format's. Message thread.
class PluginFolderLV2Format final : public juce::AudioPluginFormat
{
public:
    PluginFolderLV2Format();
    ~PluginFolderLV2Format() override;

    juce::String getName() const override { return inner->getName(); }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String& identifier) override;
    bool fileMightContainThisPluginType (const juce::String& identifier) override;
    juce::String getNameOfPluginFromIdentifier (const juce::String& identifier) override;
    bool pluginNeedsRescanning (const juce::PluginDescription&) override;
    bool doesPluginStillExist (const juce::PluginDescription&) override;
    bool canScanForPlugins() const override { return true; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath& directories, bool recursive,
                                             bool allowAsync) override;
    // Nothing beyond the folders a scan names.
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }

private:
    void createPluginInstance (const juce::PluginDescription&, double sampleRateHz, int blockSize,
                               PluginCreationCallback) override;
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override;

    std::unique_ptr<juce::LV2PluginFormat> inner;
};

// Adds the hosted formats (LV2, VST3) to the manager. Message thread.
void addPluginFormats (juce::AudioPluginFormatManager& manager);

// A format of that name ("LV2", "VST3"), or null. Message thread.
std::unique_ptr<juce::AudioPluginFormat> createPluginFormat (const juce::String& name);
} // namespace sonavor
