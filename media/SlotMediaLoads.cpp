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
} // namespace

bool loadSamplerLayer (Sonavor& engine, int slot, int layer, const juce::File& file)
{
    auto* sampler = processorOfSlot<Sampler> (engine, slot, ModuleType::SAM);
    if (sampler == nullptr || layer < 0 || layer >= Sampler::kNumLayers)
    {
        logRefusal (slot, "sample", file, sampler == nullptr ? wrongType (slot, engine) : "no layer " + juce::String (layer));
        return false;
    }
    sampler->clearLayer (slot, layer);

    auto contents = readWavFile (file, WavChannels::all);
    if (! contents.ok())
    {
        logRefusal (slot, "sample", file, contents.refusal);
        return false;
    }
    bool accepted = false;
    sampler->exchangeLayer (slot, layer, std::move (contents.data), &accepted);   // the empty holder comes back
    if (accepted)
        sampler->setTextParameter (slot, "sample", layer, fullPath (file));
    return accepted;
}

bool loadGrainSource (Sonavor& engine, int slot, const juce::File& file)
{
    auto* granular = processorOfSlot<Granular> (engine, slot, ModuleType::GRA);
    if (granular == nullptr)
    {
        logRefusal (slot, "grSample", file, wrongType (slot, engine));
        return false;
    }
    granular->clearSource (slot);

    auto contents = readWavFile (file, WavChannels::all);
    if (! contents.ok())
    {
        logRefusal (slot, "grSample", file, contents.refusal);
        return false;
    }
    bool accepted = false;
    granular->exchangeSource (slot, std::move (contents.data), &accepted);
    if (accepted)
        granular->setTextParameter (slot, "grSample", 0, fullPath (file));
    return accepted;
}

bool loadGrainWindow (Sonavor& engine, int slot, const juce::File& file)
{
    auto* granular = processorOfSlot<Granular> (engine, slot, ModuleType::GRA);
    if (granular == nullptr)
    {
        logRefusal (slot, "grWin", file, wrongType (slot, engine));
        return false;
    }
    granular->clearWindow (slot);

    auto contents = readWavFile (file, WavChannels::all);
    if (! contents.ok())
    {
        logRefusal (slot, "grWin", file, contents.refusal);
        return false;
    }
    bool accepted = false;
    granular->exchangeWindow (slot, std::move (contents.data), &accepted);
    if (! accepted)
    {
        logRefusal (slot, "grWin", file, "fewer than eight frames");
        return false;
    }
    granular->setTextParameter (slot, "grWin", 0, fullPath (file));
    return true;
}

bool loadWavetable (Sonavor& engine, int slot, const juce::File& file)
{
    auto* oscillator = processorOfSlot<WavetableOscillator> (engine, slot, ModuleType::WTO);
    if (oscillator == nullptr)
    {
        logRefusal (slot, "waveTable", file, wrongType (slot, engine));
        return false;
    }
    unloadWavetable (engine, slot);

    auto contents = readWavFile (file, WavChannels::leftOnly);
    if (! contents.ok())
    {
        logRefusal (slot, "waveTable", file, contents.refusal);
        return false;
    }
    const int length = contents.data.lengthFrames;
    oscillator->loadWavetable (slot, std::move (contents.data.audio), (float) contents.data.sampleRateHz, length);
    oscillator->setTextParameter (slot, "waveTable", 0, fullPath (file));
    return true;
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
