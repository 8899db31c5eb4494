// WAV files into the sample holders of module slots: sampler layers, grain source and
// window, wavetable; and their unloads.
#include "media/SlotMediaLoads.h"

#include "engine/Catalog.h"
#include "engine/Sonavor.h"
#include "engine/modules/SamplerModules.h"
#include "engine/modules/SourceModules.h"
#include "media/WavFileReader.h"

#include <string>

namespace sonavor
{
namespace
{
    // The slot's processor when the slot holds a module of that type, else nullptr.
    template <typename Processor>
    Processor* processorOfSlot (Sonavor& engine, int slot, int type)
    {
        if (engine.getType (slot) != type)
            return nullptr;
        return static_cast<Processor*> (&engine.processor (type));
    }

    void logRefusal (int slot, const char* parameter, const juce::File& file, const juce::String& reason)
    {
        juce::Logger::writeToLog ("Sonavor: slot " + juce::String (slot) + " \"" + parameter + "\": "
                                  + file.getFullPathName() + " not loaded: " + reason);
    }

    juce::String wrongType (int slot, Sonavor& engine)
    {
        const int type = engine.getType (slot);
        return isModuleType (type) ? juce::String ("the slot holds a ") + catalog::moduleShortName (type) : "the slot is empty or does not exist";
    }

    std::string fullPath (const juce::File& file) { return file.getFullPathName().toStdString(); }

    // The steps every load shares: empty the holder (the old buffer is freed here, before
    // the new file is read), read the file with no lock held, hand the data to install,
    // which swaps it in under the slot's lock and answers why it refused (empty when
    // accepted), and record the path on success.
    template <typename Clear, typename Install>
    bool loadHolder (Sonavor& engine, ModuleProcessor& processor, int slot, const char* parameter, int index,
                     const juce::File& file, WavChannels channels, juce::int64 budgetBytes, Clear clear, Install install)
    {
        clear();
        // What the other holders take stays; the rest of the budget is this file's at most.
        auto contents = readWavFile (file, channels, budgetBytes - slotMediaBytes (engine));
        if (! contents.ok())
        {
            logRefusal (slot, parameter, file, contents.refusal);
            return false;
        }
        if (const juce::String refusal = install (std::move (contents.data)); refusal.isNotEmpty())
        {
            logRefusal (slot, parameter, file, refusal);
            return false;
        }
        processor.setTextParameter (slot, parameter, index, fullPath (file));
        return true;
    }

    // The exchange functions hand back the empty holder; the flag says whether the data
    // was taken.
    juce::String acceptedOr (bool accepted, const char* refusal) { return accepted ? juce::String() : juce::String (refusal); }
} // namespace

juce::int64 slotMediaBytes (Sonavor& engine)
{
    constexpr juce::int64 floatBytes = sizeof (float);
    juce::int64 bytes = 0;
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        if (auto* sampler = processorOfSlot<Sampler> (engine, slot, ModuleType::SAM))
            for (int layer = 0; layer < Sampler::kNumLayers; ++layer)
                bytes += (juce::int64) sampler->layerLength (slot, layer) * sampler->layerChannels (slot, layer) * floatBytes;
        if (auto* granular = processorOfSlot<Granular> (engine, slot, ModuleType::GRA))
            bytes += ((juce::int64) granular->sourceLength (slot) * granular->sourceChannels (slot)
                      + (juce::int64) granular->loadedWindowLength (slot) * 8)
                     * floatBytes;
        if (auto* oscillator = processorOfSlot<WavetableOscillator> (engine, slot, ModuleType::WTO))
            bytes += (juce::int64) oscillator->wavetableLength (slot) * floatBytes;
    }
    return bytes;
}

bool loadSamplerLayer (Sonavor& engine, int slot, int layer, const juce::File& file, juce::int64 budgetBytes)
{
    auto* sampler = processorOfSlot<Sampler> (engine, slot, ModuleType::SAM);
    if (sampler == nullptr || layer < 0 || layer >= Sampler::kNumLayers)
    {
        logRefusal (slot, "sample", file, sampler == nullptr ? wrongType (slot, engine) : "no layer " + juce::String (layer));
        return false;
    }
    return loadHolder (
        engine, *sampler, slot, "sample", layer, file, WavChannels::all, budgetBytes, [&] { sampler->clearLayer (slot, layer); },
        [&] (SampleData data) {
            bool accepted = false;
            sampler->exchangeLayer (slot, layer, std::move (data), &accepted);
            return acceptedOr (accepted, "not playable");
        });
}

bool loadGrainSource (Sonavor& engine, int slot, const juce::File& file, juce::int64 budgetBytes)
{
    auto* granular = processorOfSlot<Granular> (engine, slot, ModuleType::GRA);
    if (granular == nullptr)
    {
        logRefusal (slot, "grSample", file, wrongType (slot, engine));
        return false;
    }
    return loadHolder (
        engine, *granular, slot, "grSample", 0, file, WavChannels::all, budgetBytes, [&] { granular->clearSource (slot); },
        [&] (SampleData data) {
            bool accepted = false;
            granular->exchangeSource (slot, std::move (data), &accepted);
            return acceptedOr (accepted, "not playable");
        });
}

bool loadGrainWindow (Sonavor& engine, int slot, const juce::File& file, juce::int64 budgetBytes)
{
    auto* granular = processorOfSlot<Granular> (engine, slot, ModuleType::GRA);
    if (granular == nullptr)
    {
        logRefusal (slot, "grWin", file, wrongType (slot, engine));
        return false;
    }
    return loadHolder (
        engine, *granular, slot, "grWin", 0, file, WavChannels::leftOnly, budgetBytes, [&] { granular->clearWindow (slot); },
        [&] (SampleData data) {
            bool accepted = false;
            granular->exchangeWindow (slot, std::move (data), &accepted);
            return acceptedOr (accepted, "fewer than eight frames");
        });
}

bool loadWavetable (Sonavor& engine, int slot, const juce::File& file, juce::int64 budgetBytes)
{
    auto* oscillator = processorOfSlot<WavetableOscillator> (engine, slot, ModuleType::WTO);
    if (oscillator == nullptr)
    {
        logRefusal (slot, "waveTable", file, wrongType (slot, engine));
        return false;
    }
    return loadHolder (
        engine, *oscillator, slot, "waveTable", 0, file, WavChannels::leftOnly, budgetBytes, [&] { unloadWavetable (engine, slot); },
        [&] (SampleData data) {
            const int length = data.lengthFrames;
            oscillator->loadWavetable (slot, std::move (data.audio), (float) data.sampleRateHz, length);
            return juce::String();
        });
}

void unloadSamplerLayer (Sonavor& engine, int slot, int layer)
{
    if (auto* sampler = processorOfSlot<Sampler> (engine, slot, ModuleType::SAM))
        sampler->clearLayer (slot, layer);
}

void unloadGrainSource (Sonavor& engine, int slot)
{
    if (auto* granular = processorOfSlot<Granular> (engine, slot, ModuleType::GRA))
        granular->clearSource (slot);
}

void resetGrainWindow (Sonavor& engine, int slot)
{
    if (auto* granular = processorOfSlot<Granular> (engine, slot, ModuleType::GRA))
        granular->clearWindow (slot);
}

void unloadWavetable (Sonavor& engine, int slot)
{
    if (auto* oscillator = processorOfSlot<WavetableOscillator> (engine, slot, ModuleType::WTO))
    {
        oscillator->unloadWavetable (slot);
        oscillator->setTextParameter (slot, "waveTable", 0, {});
    }
}
} // namespace sonavor
