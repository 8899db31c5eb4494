// WAV files into the sample holders of module slots: sampler layers, grain source and
// window, wavetable; and their unloads.
#include "media/SlotMediaLoads.h"

#include "engine/Catalog.h"
#include "engine/Sonavor.h"
#include "engine/modules/SamplerModules.h"
#include "engine/modules/SourceModules.h"
#include "engine/modules/GrainWindows.h"
#include "media/WavFileReader.h"
#include "presets/AtomicFileWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>

namespace sonavor
{
namespace
{
    // The slot's processor when the slot holds a module of that type, else nullptr.
    template <typename Processor>
    Processor* processorOfSlot (Sonavor& engine, int slot, int type)
    {
        // The processor is fetched by module type rather than by slot, and every call on it takes
        // the slot index. The type check is what makes the static_cast below valid; a slot of any
        // other type, or an empty one, yields nullptr.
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
        // This is the refusal reason shown when a load targets a slot of the wrong type. It names
        // the module the slot actually holds, or says the slot is empty or does not exist.
        return isModuleType (type) ? juce::String ("the slot holds a ") + catalog::moduleShortName (type) : "the slot is empty or does not exist";
    }

    std::string fullPath (const juce::File& file) { return file.getFullPathName().toStdString(); }

    // The steps every load shares: check the header first and refuse a file too large
    // for the budget (what the holder holds now is freed by the load, so it does not
    // count) with the holder untouched; then empty the holder (the old buffer is freed
    // here, before the new file is read), read the audio with no lock held, hand the data
    // to install, which swaps it in under the slot's lock and answers why it refused
    // (empty when accepted), and record the path on success.
    template <typename Held, typename Clear, typename Install>
    SlotMediaLoad loadHolder (Sonavor& engine, ModuleProcessor& processor, int slot, const char* parameter, int index,
                              const juce::File& file, WavChannels channels, juce::int64 budgetBytes, Held held, Clear clear,
                              Install install)
    {
        SlotMediaLoad result;
        // The limit handed to the header check is the budget, minus what all slots hold now, plus
        // what this holder holds. Example: with a 1 GiB budget, 900 MiB held in total and 100 MiB
        // in this holder, the new file may take 1024 - (900 - 100) = 224 MiB.
        auto opened = openWavFile (file, channels, budgetBytes - (slotMediaBytes (engine) - held()));
        // A size refusal returns before clear(), so the holder keeps its old content and the
        // outcome is tooLarge rather than refused.
        if (opened.tooLarge)
        {
            logRefusal (slot, parameter, file, opened.refusal);
            result.outcome = SlotMediaLoad::Outcome::tooLarge;
            result.reason = opened.refusal;
            return result;
        }
        clear();
        // From here on the old content is already gone. A read failure or an install refusal
        // leaves the holder empty and returns Outcome::refused, the default.
        auto contents = readWavFile (std::move (opened));
        if (! contents.ok())
        {
            logRefusal (slot, parameter, file, contents.refusal);
            result.reason = contents.refusal;
            return result;
        }
        // install reports a refusal as a non-empty string, so each load type can reject decoded
        // audio for its own reason.
        if (const juce::String refusal = install (std::move (contents.data)); refusal.isNotEmpty())
        {
            logRefusal (slot, parameter, file, refusal);
            result.reason = refusal;
            return result;
        }
        // The path is recorded only after install accepted the data. index is the layer for
        // sampler loads and 0 for the single-holder parameters.
        processor.setTextParameter (slot, parameter, index, fullPath (file));
        result.outcome = SlotMediaLoad::Outcome::loaded;
        return result;
    }

    SlotMediaLoad refusedLoad (int slot, const char* parameter, const juce::File& file, const juce::String& reason)
    {
        logRefusal (slot, parameter, file, reason);
        SlotMediaLoad result;
        result.reason = reason;
        return result;
    }

    constexpr juce::int64 kFloatBytes = sizeof (float);

    // The exchange functions hand back the empty holder; the flag says whether the data
    // was taken.
    juce::String acceptedOr (bool accepted, const char* refusal) { return accepted ? juce::String() : juce::String (refusal); }
} // namespace

// Sums the held media over every slot, as 32-bit floats. Only the check that matches the slot's
// type adds anything, so an empty slot adds nothing.
juce::int64 slotMediaBytes (Sonavor& engine)
{
    constexpr juce::int64 floatBytes = kFloatBytes;
    juce::int64 bytes = 0;
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        // The int64 cast comes before the multiplications so a long multichannel layer cannot
        // overflow int. Example: a stereo layer of 48000 frames counts 48000 * 2 * 4 = 384000
        // bytes.
        if (auto* sampler = processorOfSlot<Sampler> (engine, slot, ModuleType::SAM))
            for (int layer = 0; layer < Sampler::kNumLayers; ++layer)
                bytes += (juce::int64) sampler->layerLength (slot, layer) * sampler->layerChannels (slot, layer) * floatBytes;
        // The window term uses the same eightfold length as loadGrainWindow's held() measure, so
        // this total and the per-holder deduction in loadHolder agree.
        if (auto* granular = processorOfSlot<Granular> (engine, slot, ModuleType::GRA))
            bytes += ((juce::int64) granular->sourceLength (slot) * granular->sourceChannels (slot)
                      + (juce::int64) granular->loadedWindowLength (slot) * 8)
                     * floatBytes;
        // A wavetable is loaded with WavChannels::leftOnly, so it is counted as one channel.
        if (auto* oscillator = processorOfSlot<WavetableOscillator> (engine, slot, ModuleType::WTO))
            bytes += (juce::int64) oscillator->wavetableLength (slot) * floatBytes;
    }
    return bytes;
}

SlotMediaLoad loadSamplerLayer (Sonavor& engine, int slot, int layer, const juce::File& file, juce::int64 budgetBytes)
{
    auto* sampler = processorOfSlot<Sampler> (engine, slot, ModuleType::SAM);
    // The layer range is checked here, before anything is opened. An out-of-range layer is refused
    // without touching any holder.
    if (sampler == nullptr || layer < 0 || layer >= Sampler::kNumLayers)
        return refusedLoad (slot, "sample", file, sampler == nullptr ? wrongType (slot, engine) : "no layer " + juce::String (layer));
    return loadHolder (
        engine, *sampler, slot, "sample", layer, file, WavChannels::all, budgetBytes,
        [&] { return (juce::int64) sampler->layerLength (slot, layer) * sampler->layerChannels (slot, layer) * kFloatBytes; },
        [&] { sampler->clearLayer (slot, layer); },
        [&] (SampleData data) {
            bool accepted = false;
            // exchangeLayer reports through the flag whether it took the data. acceptedOr turns a
            // false flag into the refusal text.
            sampler->exchangeLayer (slot, layer, std::move (data), &accepted);
            return acceptedOr (accepted, "not playable");
        });
}

SlotMediaLoad loadGrainSource (Sonavor& engine, int slot, const juce::File& file, juce::int64 budgetBytes)
{
    auto* granular = processorOfSlot<Granular> (engine, slot, ModuleType::GRA);
    if (granular == nullptr)
        return refusedLoad (slot, "grSample", file, wrongType (slot, engine));
    return loadHolder (
        engine, *granular, slot, "grSample", 0, file, WavChannels::all, budgetBytes,
        [&] { return (juce::int64) granular->sourceLength (slot) * granular->sourceChannels (slot) * kFloatBytes; },
        [&] { granular->clearSource (slot); },
        [&] (SampleData data) {
            bool accepted = false;
            granular->exchangeSource (slot, std::move (data), &accepted);
            return acceptedOr (accepted, "not playable");
        });
}

SlotMediaLoad loadGrainWindow (Sonavor& engine, int slot, const juce::File& file, juce::int64 budgetBytes)
{
    auto* granular = processorOfSlot<Granular> (engine, slot, ModuleType::GRA);
    if (granular == nullptr)
        return refusedLoad (slot, "grWin", file, wrongType (slot, engine));
    return loadHolder (
        engine, *granular, slot, "grWin", 0, file, WavChannels::leftOnly, budgetBytes,
        [&] { return (juce::int64) granular->loadedWindowLength (slot) * 8 * kFloatBytes; },
        [&] { granular->clearWindow (slot); },
        [&] (SampleData data) {
            bool accepted = false;
            granular->exchangeWindow (slot, std::move (data), &accepted);
            // A window file must supply at least one frame for each of the eight shapes, hence
            // this refusal text.
            return acceptedOr (accepted, "fewer than eight frames");
        });
}

SlotMediaLoad loadWavetable (Sonavor& engine, int slot, const juce::File& file, juce::int64 budgetBytes)
{
    auto* oscillator = processorOfSlot<WavetableOscillator> (engine, slot, ModuleType::WTO);
    if (oscillator == nullptr)
        return refusedLoad (slot, "waveTable", file, wrongType (slot, engine));
    return loadHolder (
        engine, *oscillator, slot, "waveTable", 0, file, WavChannels::leftOnly, budgetBytes,
        [&] { return (juce::int64) oscillator->wavetableLength (slot) * kFloatBytes; },
        [&] { unloadWavetable (engine, slot); },
        [&] (SampleData data) {
            // The length is copied out first; only the audio buffer is moved into loadWavetable.
            const int length = data.lengthFrames;
            oscillator->loadWavetable (slot, std::move (data.audio), (float) data.sampleRateHz, length);
            // The wavetable install never refuses. Once the read succeeds, the load counts as
            // loaded and the path is recorded.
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
        // Only the wavetable unload clears its text parameter here, at index 0.
        oscillator->setTextParameter (slot, "waveTable", 0, {});
    }
}

juce::Result writeDefaultWindow (const juce::File& directory, juce::File& written)
{
    // juce::File::createDirectory also succeeds when the directory already exists, so an existing
    // directory is reused.
    if (! directory.createDirectory())
        return juce::Result::fail ("cannot create " + directory.getFullPathName());
    auto target = directory.getChildFile ("win.wav");
    // Probes names until one is free. Example: with win.wav and win2.wav present, the window is
    // written as win3.wav.
    for (int n = 2; target.exists(); ++n)
        target = directory.getChildFile ("win" + juce::String (n) + ".wav");

    const auto& window = GrainWindows::builtIn().buffer();
    juce::MemoryBlock image;
    {
        // The writer lives in its own block so it is destroyed, and has finished writing into
        // image, before image is handed to the file writer. The writer owns the
        // MemoryOutputStream, which overwrites rather than appends to image.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (image, false), 192000.0, 1, 32, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (window, 0, window.getNumSamples()))
            return juce::Result::fail ("cannot encode the window");
    }   // the writer completes the header as it goes
    AtomicFileWriter fileWriter;
    if (! fileWriter.write (target, image.getData(), image.getSize()))
        return juce::Result::fail ("cannot write " + target.getFullPathName());
    // written is set only on success; on any failure it keeps the caller's value.
    written = target;
    return juce::Result::ok();
}
} // namespace sonavor
