// The plug-in module type: input routing, the processing call, rate changes and the
// stored identifier and program.
#include "plugins/PluginModule.h"

#include "engine/Sonavor.h"

#include <algorithm>
#include <cmath>

namespace sonavor
{
namespace
{
    // Room for the events a plug-in may leave in the MIDI buffer before it is cleared.
    constexpr int kMidiBufferBytes = 4096;
} // namespace

// Every slot gets its record here, so record() and the records array never hold a null pointer.
// The MIDI buffer's room is reserved on this thread rather than in process.
PluginModule::PluginModule (const ModuleContext& c) : ModuleProcessor (c)
{
    for (auto& r : records)
    {
        r = std::make_unique<VST>();
        r->midiBuffer.ensureSize (kMidiBufferBytes);
    }
}

PluginModule::~PluginModule()
{
    // Each slot is emptied through swapInstance, so every instance is released and destroyed while
    // its record still exists.
    for (int slot = 0; slot < kNumSlots; ++slot)
        swapInstance (slot, nullptr, {});
}

void PluginModule::resetSlot (int slot)
{
    swapInstance (slot, nullptr, {});
}

void PluginModule::releaseResources (int slot)
{
    swapInstance (slot, nullptr, {});
}

void PluginModule::swapInstance (int slot, std::unique_ptr<juce::AudioPluginInstance> next,
                                 const juce::String& fileOrIdentifier)
{
    auto& r = record (slot);
    // The buffer always has at least the eight input channels and is widened to the instance's
    // larger side, capped at kMaxOutputs. For example, a plug-in with 2 inputs and 2 outputs gets
    // max(8, 2, 2) = 8 channels.
    int channels = kNumInputs;
    if (next != nullptr)
        channels = std::max ({ channels, next->getTotalNumInputChannels(), next->getTotalNumOutputChannels() });
    // The name is written outside the lock because the audio side reads only the instance and the
    // channel count.
    r.name = next != nullptr ? next->getName() : juce::String();
    {
        const juce::SpinLock::ScopedLockType held (r.lock);
        // After the swap, `next` holds the previous instance, or null if the slot was empty.
        std::swap (r.instance, next);
        r.numChannels = std::min (channels, kMaxOutputs);
    }
    // The previous instance goes here, on the calling thread, after the audio side has
    // let go of it.
    if (next != nullptr)
    {
        next->releaseResources();
        next.reset();
    }
    // A swap to no instance with an empty identifier forgets the kept reference. Any swap drops
    // the kept program.
    r.fileOrIdentifier = fileOrIdentifier;
    r.keptProgram = -1;
}

void PluginModule::setSampleRate (int slot, float sampleRateHz)
{
    record (slot).sampleRate = sampleRateHz;
}

void PluginModule::prepare (int slot, int blockSize)
{
    auto& r = record (slot);
    r.blockSize = blockSize;
    // The lock keeps process from running the instance while it is released and prepared again.
    const juce::SpinLock::ScopedLockType held (r.lock);
    if (r.instance != nullptr)
    {
        // The instance is released, given the rate and block size, then prepared. It uses the rate
        // stored by setSampleRate, so that call must come first.
        r.instance->releaseResources();
        r.instance->setRateAndBufferSizeDetails (r.sampleRate, blockSize);
        r.instance->prepareToPlay (r.sampleRate, blockSize);
    }
}

void PluginModule::process (SlotIo& io) noexcept
{
    auto& r = record (io.slot);
    const int n = io.numSamples;
    // Only channels that were routed this block are cleared on the silent paths. For example,
    // targets 59 and 61 fill channels 0 and 2, so channels 0..2 are zeroed.
    int highestRouted = -1;
    for (int i = 0; i < io.numModulated; ++i)
    {
        // Targets 59..66 map to channels 0..7, and any other target is skipped.
        const int channel = io.modulatedTargets[i] - kFirstInputTarget;
        if (channel < 0 || channel >= kNumInputs)
            continue;
        std::copy_n (io.modulation[io.modulatedTargets[i]], n, io.outputs[channel]);
        highestRouted = std::max (highestRouted, channel);
    }

    auto silenceInputs = [&] {
        for (int c = 0; c <= highestRouted; ++c)
            std::fill_n (io.outputs[c], n, 0.0f);
    };

    // A load, unload or program change holds the lock for a moment: this block is silent
    // rather than late, and the panel's events wait for the next one.
    const juce::SpinLock::ScopedTryLockType held (r.lock);
    if (! held.isLocked())
    {
        silenceInputs();
        return;
    }
    auto* instance = r.instance.get();
    if (instance == nullptr)
    {
        silenceInputs();
        // With no instance, the queued panel events are thrown away so they do not reach a later
        // instance.
        r.keyEvents.drain ([] (const PanelEventQueue::Event&) {});
        r.encoderEvents.drain ([] (const PanelEventQueue::Event&) {});
        return;
    }

    const auto& parameters = instance->getParameters();
    auto apply = [&] (const PanelEventQueue::Event& e) {
        // An index the instance does not have is dropped.
        if (e.parameter < 0 || e.parameter >= parameters.size())
            return;
        auto* parameter = parameters.getUnchecked (e.parameter);
        if (parameter->getValue() != e.value)
            parameter->setValue (e.value);
    };
    r.keyEvents.drain (apply);
    r.encoderEvents.drain (apply);

    // The plug-in processes the outputs in place; r.numChannels may exceed the eight routed
    // channels.
    r.channels.setDataToReferTo (io.outputs, r.numChannels, n);
    // The buffer is cleared before the call, so the plug-in gets no events, and after it, so
    // whatever it leaves is discarded.
    r.midiBuffer.clear();
    instance->processBlock (r.channels, r.midiBuffer);
    r.midiBuffer.clear();
}

bool PluginModule::setParameter (int slot, std::string_view id, int index, double value)
{
    if (! isSlot (slot) || id != "vstProgramNum")
        return false;
    auto& r = record (slot);
    // A program number from a file may be anything: only one the instance has is used.
    const int program = std::isfinite (value) && std::abs (value) < 1.0e9 ? (int) value : -1;
    {
        const juce::SpinLock::ScopedLockType held (r.lock);
        if (r.instance != nullptr)
        {
            if (program >= 0 && program < r.instance->getNumPrograms())
                r.instance->setCurrentProgram (program);
            // With an instance, the call reports success even when the program was out of range
            // and ignored.
            return true;
        }
    }
    // A program is kept only alongside a kept identifier, so a slot with no reference stays at -1.
    if (r.fileOrIdentifier.isNotEmpty())
        r.keptProgram = program;
    return true;
}

std::optional<double> PluginModule::getParameter (int slot, std::string_view id, int index) const
{
    if (! isSlot (slot) || id != "vstProgramNum")
        return {};
    auto& r = *records[(size_t) slot];
    if (r.instance != nullptr)   // the message thread is the only one that replaces it
        return (double) r.instance->getCurrentProgram();
    return (double) r.keptProgram;
}

bool PluginModule::setTextParameter (int slot, std::string_view id, int index, const std::string& value)
{
    if (! isSlot (slot) || id != "vstFileOrId")
        return false;
    auto& r = record (slot);
    // While an instance is loaded, its identifier cannot be overwritten.
    if (r.instance != nullptr)
        return false;
    r.fileOrIdentifier = juce::String::fromUTF8 (value.c_str());
    r.keptProgram = -1;
    return true;
}

std::optional<std::string> PluginModule::getTextParameter (int slot, std::string_view id, int index) const
{
    if (! isSlot (slot) || id != "vstFileOrId")
        return {};
    return records[(size_t) slot]->fileOrIdentifier.toStdString();
}

ModuleProcessorSet createModuleProcessorsWithPlugins (const ModuleContext& context)
{
    auto set = createModuleProcessors (context);
    // The VST entry of the standard registry is replaced by the hosting module.
    set[ModuleType::VST] = std::make_unique<PluginModule> (context);
    return set;
}

PluginModule* pluginModuleOf (Sonavor& engine) noexcept
{
    // The cast gives null when the VST processor is not a PluginModule.
    return dynamic_cast<PluginModule*> (&engine.processor (ModuleType::VST));
}
} // namespace sonavor
