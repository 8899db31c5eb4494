// Preset switching as the audience hears it: the store loads preset B while an audio
// thread calls the block function on the block clock (128 samples at 48 kHz, 2.667 ms)
// with patch A playing. Per switch:
//   - the time from "load preset B" until the outputs carry B (manual time, ms; the load
//     goes on after that to free the old patch's objects);
//   - "skipped": blocks the block function skipped because the load held the engine;
//   - "worstBlockUs": the longest block function call in the switch, the audio thread's
//     own cost of taking the new patch in (a settled block of the same patch is reported
//     as "settledBlockUs" for comparison);
//   - "swapUs": the longest time the block function spent on the exchange itself (the
//     processors' records changing hands, the outputs silenced).
// Three pairs: the dense 64-slot reference patch; a media-heavy one whose eight sampler
// slots each name a 10 s stereo WAV file (8 x 3.8 MB of float audio decoded per load);
// and two presets of eight samplers each naming files of their own, 200 MB of float
// audio per preset (both held at the moment of the switch).
// "largestStep": the largest difference between two successive samples of output 1
// during the switches (the fades allow 0.5 / 128 = 0.0039 here).
// Each patch marks itself on output 1 with a level of its own (0.25 or 0.5).
#include "DensePatch.h"

#include "BlockClock.h"
#include "engine/Sonavor.h"
#include "media/MediaFileLoader.h"
#include "presets/PresetStore.h"
#include "presets/PresetStoreListeners.h"
#include "presets/PresetWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace sonavor::bench
{
namespace
{
    constexpr int kBlock = 128;
    constexpr double kRate = 48000.0;

    class QuietScreen final : public PresetStoreScreen, public PresetStoreOwner
    {
    public:
        void presetListChanged() override {}
        void selectPresetRow (int) override {}
        void showPresetName (const juce::String&) override {}
        void showPresetNumber (int) override {}
        void showMessage (const juce::String&, int) override {}
        void clearGridView() override {}
        void placeModuleTile (int, int, int) override {}
        void slotViewChanged (int) override {}
        void patchViewChanged() override {}
        void resetPresetState() override {}
        void slotLoaded (int) override {}
        void routesLoaded() override {}
        void clearPresetModified() override {}
    };

    // The dense patch with every DC level at 0 but slot 0's, which alone reaches output 1.
    void buildMarkedDense (Sonavor& engine, float marker)
    {
        buildDensePatch (engine);
        for (int s = 0; s < 48; ++s)
            engine.setParameter (s, "dcLevel", 0, s == 0 ? marker : 0.0);
    }

    // Eight samplers naming the files, and a DC level on output 1 as the marker.
    void buildMediaPatch (Sonavor& engine, float marker, const std::vector<juce::File>& files)
    {
        for (int s = 0; s < (int) files.size(); ++s)
        {
            engine.setType (s, ModuleType::SAM);
            engine.patch().place (s, s, 0);
            engine.processor (ModuleType::SAM).setTextParameter (s, "sample", 0, files[(size_t) s].getFullPathName().toStdString());
        }
        engine.setType (8, ModuleType::DCG);
        engine.setType (9, ModuleType::OUT);
        engine.patch().place (8, 8, 0);
        engine.patch().place (9, 9, 0);
        engine.setParameter (8, "dcLevel", 0, marker);
        connectAndRoute (engine, 8, 0, 9, catalog::targetsOfType (ModuleType::OUT)[0]);
    }

    template <typename Build>
    void writePreset (const juce::File& file, Build&& build)
    {
        auto engine = std::make_unique<Sonavor>();
        build (*engine);
        juce::MemoryOutputStream stream (256);
        PresetWriterV5 writer;
        writer.writeHeader (stream, "switch bench");
        writer.writeBody (*engine, stream);
        file.replaceWithData (stream.getData(), stream.getDataSize());
    }

    void writeWav (const juce::File& file, int frames)
    {
        juce::AudioBuffer<float> audio (2, frames);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < frames; ++k)
                audio.setSample (c, k, 0.25f * std::sin ((float) k * 0.01f * (float) (c + 1)));
        auto stream = file.createOutputStream();
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), kRate, 2, 32, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }

    // Presets 000 (marker 0.25) and 001 (marker 0.5) of one kind in a scratch store.
    struct Store
    {
        // secondsPerFile 0: the dense patch; else eight sampler files of that length,
        // shared by both presets or each preset's own.
        explicit Store (int secondsPerFile, bool filesOfTheirOwn = false)
        {
            root.createDirectory();
            presets.createDirectory();
            samples.createDirectory();
            std::array<std::vector<juce::File>, 2> files;
            if (secondsPerFile > 0)
                for (int p = 0; p < (filesOfTheirOwn ? 2 : 1); ++p)
                    for (int i = 0; i < 8; ++i)
                    {
                        files[(size_t) p].push_back (samples.getChildFile ("take" + juce::String (p) + juce::String (i) + ".wav"));
                        writeWav (files[(size_t) p].back(), (int) kRate * secondsPerFile);
                    }
            if (! filesOfTheirOwn)
                files[1] = files[0];
            for (int p = 0; p < 2; ++p)
            {
                const float marker = p == 0 ? 0.25f : 0.5f;
                writePreset (presets.getChildFile (juce::String::formatted ("%03d.lcp", p)), [&] (Sonavor& e) {
                    if (secondsPerFile > 0)
                        buildMediaPatch (e, marker, files[(size_t) p]);
                    else
                        buildMarkedDense (e, marker);
                });
            }
        }
        ~Store() { root.deleteRecursively(); }

        juce::File root = juce::File::createTempFile ("switch-bench");
        juce::File presets = root.getChildFile ("presets");
        juce::File samples = root.getChildFile ("samples");
    };


    bool waitForLevel (const BlockClock& clock, float level)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (std::abs (clock.lastSample() - level) > 0.01f)
        {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        return true;
    }

    void switchPresets (benchmark::State& state, int secondsPerFile, bool filesOfTheirOwn = false)
    {
        Store store (secondsPerFile, filesOfTheirOwn);
        auto engine = std::make_unique<Sonavor>();
        engine->setWorkerCount (0);   // one core's worth: the audio thread processes every slot
        engine->setBufferSize (kBlock, kRate);
        MediaFileLoader loader (store.samples, store.root.getChildFile ("scales"));
        QuietScreen screen;
        PresetStore presets (*engine, screen, screen, store.root, loader);
        presets.scanPresets();
        BlockClock clock (*engine);

        double skipped = 0.0, worst = 0.0, settled = 0.0, swap = 0.0, largest = 0.0, switches = 0.0;
        for (auto _ : state)
        {
            if (! presets.loadPresetSlot (0) || ! waitForLevel (clock, 0.25f))
            {
                state.SkipWithError ("preset A did not sound");
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            settled = std::max (settled, clock.takeWorstMicroseconds());
            clock.takeLargestStep();
            const auto skippedBefore = engine->getSkippedBlocks();
            const auto t0 = std::chrono::steady_clock::now();
            // The load runs on a thread of its own (it owns the store meanwhile), so that
            // the new patch's first sound is seen when it comes, before the load has freed
            // the old patch's objects and returned.
            bool loaded = false;
            std::thread loader ([&] { loaded = presets.loadPresetSlot (1); });
            const bool sounded = waitForLevel (clock, 0.5f);
            const auto sounding = std::chrono::steady_clock::now();
            loader.join();
            if (! loaded || ! sounded)
            {
                state.SkipWithError ("preset B did not sound");
                break;
            }
            state.SetIterationTime (std::chrono::duration<double> (sounding - t0).count());
            skipped += (double) (engine->getSkippedBlocks() - skippedBefore);
            worst = std::max (worst, clock.takeWorstMicroseconds());
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            largest = std::max (largest, (double) clock.takeLargestStep());
            swap = std::max (swap, 1.0e6 * juce::Time::highResolutionTicksToSeconds (engine->lastSwitchTicks()));
            switches += 1.0;
        }
        if (switches > 0)
        {
            state.counters["skipped"] = skipped / switches;
            state.counters["worstBlockUs"] = worst;
            state.counters["settledBlockUs"] = settled;
            state.counters["swapUs"] = swap;
            state.counters["largestStep"] = largest;
        }
    }
} // namespace

static void BM_SwitchDensePatch (benchmark::State& state) { switchPresets (state, 0); }
BENCHMARK (BM_SwitchDensePatch)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);

static void BM_SwitchMediaHeavyPatch (benchmark::State& state) { switchPresets (state, 10); }
BENCHMARK (BM_SwitchMediaHeavyPatch)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);

// 8 x 65 s of stereo float audio: 25 MB a file, 200 MB a preset.
static void BM_Switch200MBPresets (benchmark::State& state) { switchPresets (state, 65, true); }
BENCHMARK (BM_Switch200MBPresets)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace sonavor::bench

BENCHMARK_MAIN();
