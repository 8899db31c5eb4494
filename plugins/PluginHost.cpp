// Loading, program selection and unloading of a slot's plug-in, and what the page shows.
#include "plugins/PluginHost.h"

#include "engine/EngineConstants.h"

namespace sonavor
{
bool PluginHost::load (int slot, const juce::PluginDescription* description, const juce::String& fileOrIdentifier,
                       juce::String& error)
{
    // The slot's record supplies the rate and block size the instance is prepared with.
    auto& r = module.record (slot);
    std::unique_ptr<juce::AudioPluginInstance> instance;
    if (description == nullptr)
    {
        error = "\"" + fileOrIdentifier + "\" is not among the plug-ins found in the plugins folder";
    }
    else
    {
        const double rate = r.sampleRate;
        // A block size of 0 or less in the record is replaced by kBlockSizeBeforeStart.
        const int blockSize = r.blockSize > 0 ? r.blockSize : kBlockSizeBeforeStart;
        instance = VST::pluginFormatMgr.createPluginInstance (*description, rate, blockSize, error);
        if (instance != nullptr)
        {
            // The wider of input and output decides: a plug-in with 2 inputs and 10 outputs needs
            // 10 channels and is refused when that exceeds kMaxOutputs.
            const int channels = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
            if (channels > kMaxOutputs)
            {
                error = juce::String (channels) + " channels, a slot has " + juce::String (kMaxOutputs);
                instance.reset();
            }
            else
            {
                // Rate and block size are set before prepareToPlay, so the instance is ready
                // before swapInstance hands it to the slot.
                instance->setRateAndBufferSizeDetails (rate, blockSize);
                instance->prepareToPlay (rate, blockSize);
            }
        }
        else if (error.isEmpty())
        {
            error = "the plug-in could not be created";
        }
    }
    // A failed load leaves the slot without an instance, like an unload.
    const bool loaded = instance != nullptr;
    // The slot gets the new instance or null in a single swap; the identifier is stored only when
    // the load succeeded.
    module.swapInstance (slot, std::move (instance), loaded ? description->fileOrIdentifier : juce::String());
    return loaded;
}

bool PluginHost::loadSelectedPlugin (int slot, int row)
{
    if (! isSlot (slot))
        return false;
    // Row indexes this copy of the known-plug-in list, so a scan between the check and the load
    // cannot shift it.
    const auto types = VST::listToAddTo.getTypes();
    if (row < 0 || row >= types.size())
        return false;
    juce::String error;
    const bool loaded = load (slot, &types.getReference (row), types.getReference (row).fileOrIdentifier, error);
    if (! loaded && listener != nullptr)
        listener->showPluginMessage ("Failed to load VST: " + error, kMessageMs);
    // Listeners hear of the slot even after a failed load, since load then emptied it.
    changed (slot);
    return loaded;
}

bool PluginHost::loadPluginByIdentifier (int slot, const juce::String& fileOrIdentifier)
{
    if (! isSlot (slot) || fileOrIdentifier.isEmpty())
        return false;
    const auto description = VST::listToAddTo.getTypeForFile (fileOrIdentifier);
    juce::String error;
    const bool loaded = load (slot, description.get(), fileOrIdentifier, error);
    if (! loaded)
    {
        // On failure the requested identifier is written back to the slot's text parameter, so the
        // slot still names the plug-in it could not load.
        module.setTextParameter (slot, "vstFileOrId", 0, fileOrIdentifier.toStdString());
        juce::Logger::writeToLog ("loadPluginByIdentifier: slot " + juce::String (slot) + ": " + error);
        if (listener != nullptr)
            listener->showPluginMessage ("Error loading VST: " + error, kMessageMs);
    }
    changed (slot);
    return loaded;
}

void PluginHost::selectPluginProgram (int slot, int program)
{
    if (! isSlot (slot) || program < 0)
        return;
    auto& r = module.record (slot);
    {
        // The count check and the program change happen under the record's spin lock; an unknown
        // program returns before changed, so no listener is told.
        const juce::SpinLock::ScopedLockType held (r.lock);
        if (r.instance == nullptr || program >= r.instance->getNumPrograms())
            return;
        r.instance->setCurrentProgram (program);
    }
    changed (slot);
}

void PluginHost::unloadPlugin (int slot)
{
    if (! isSlot (slot))
        return;
    module.swapInstance (slot, nullptr, {});
    changed (slot);
}

bool PluginHost::hasInstance (int slot) const noexcept
{
    return isSlot (slot) && module.record (slot).instance != nullptr;
}

juce::String PluginHost::getPluginName (int slot) const
{
    return hasInstance (slot) ? module.record (slot).name : juce::String();
}

juce::StringArray PluginHost::getProgramNames (int slot) const
{
    juce::StringArray names;
    if (! hasInstance (slot))
        return names;
    // Only the message thread replaces the instance, so it stays while it is asked here.
    auto& instance = *module.record (slot).instance;
    for (int p = 0; p < instance.getNumPrograms(); ++p)
        names.add (instance.getProgramName (p));
    return names;
}

juce::String PluginHost::getDescriptionText (int slot) const
{
    if (! hasInstance (slot))
        return {};
    return describePlugin (module.record (slot).instance->getPluginDescription());
}

void PluginHost::pluginEncoder (int slot, int encoder, float increment) noexcept
{
    // Encoders 0..3 go to the slot's encoder queue; when it is full, push drops the step.
    if (isSlot (slot) && encoder >= 0 && encoder < 4)
        module.record (slot).encoderEvents.push (encoder, increment);
}

void PluginHost::pluginKey (int slot, int parameterIndex, bool pressed) noexcept
{
    // Only indices 4..21 are keys; a press is queued as 1.0 and a release as 0.0.
    if (isSlot (slot) && parameterIndex >= 4 && parameterIndex < PanelEventQueue::kNumParameters)
        module.record (slot).keyEvents.push (parameterIndex, pressed ? 1.0f : 0.0f);
}

void PluginHost::changed (int slot)
{
    // Both public loads, the unload and a successful program change end here; with no listener set
    // nothing is reported.
    if (listener != nullptr)
        listener->pluginChanged (slot);
}
} // namespace sonavor
