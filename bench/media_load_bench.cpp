// A sample loaded from a module page while the audio plays: a 100 MB WAV file (stereo,
// 32-bit float, about 4.5 minutes at 48 kHz) read into a sampler layer on the calling
// thread while an audio thread calls the block function on the block clock (128 samples
// at 48 kHz) with the sampler's other layer playing. Per load:
//   - the time the load takes (manual time, ms);
//   - "skipped": blocks the block function skipped because something held the engine
//     (the target is 0: only the swap into the slot takes the slot's lock);
//   - "lateBlocks": block calls that took longer than the block's budget (2.667 ms);
//   - "worstBlockUs": the longest block function call during the load.
#include "BlockClock.h"
#include "engine/Sonavor.h"
#include "engine/modules/SamplerModules.h"
#include "media/SlotMediaLoads.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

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

    // Writes `frames` stereo float frames in pieces, so the file never sits in memory whole.
    bool writeWav (const juce::File& file, int frames)
    {
        file.deleteFile();
        auto stream = file.createOutputStream();
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? format.createWriterFor (stream.get(), kRate, 2, 32, {}, 0) : nullptr);
        if (writer == nullptr)
            return false;
        stream.release();
        juce::AudioBuffer<float> piece (2, 65536);
        for (int done = 0; done < frames;)
        {
            const int n = std::min (piece.getNumSamples(), frames - done);
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < n; ++k)
                    piece.setSample (c, k, 0.25f * std::sin ((float) (done + k) * 0.01f * (float) (c + 1)));
            if (! writer->writeFromAudioSampleBuffer (piece, 0, n))
                return false;
            done += n;
        }
        return true;
    }

} // namespace

static void BM_LoadHundredMegabyteSample (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("media-load-bench");
    folder.createDirectory();
    const auto big = folder.getChildFile ("big.wav"), small = folder.getChildFile ("small.wav");
    // 100 MB of audio: 12.5 M stereo frames of 8 bytes.
    if (! writeWav (big, 12'500'000) || ! writeWav (small, (int) kRate))
    {
        state.SkipWithError ("cannot write the files");
        folder.deleteRecursively();
        return;
    }

    auto engine = std::make_unique<Sonavor>();
    engine->setWorkerCount (0);
    engine->setBufferSize (kBlock, kRate);
    engine->setType (0, ModuleType::SAM);
    engine->patch().place (0, 0, 0);
    engine->setParameter (0, "msampLoop", 0, 1.0);
    loadSamplerLayer (*engine, 0, 0, small);   // layer 0 plays throughout
    BlockClock clock (*engine);

    double skipped = 0.0, late = 0.0, worst = 0.0, loads = 0.0;
    for (auto _ : state)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        clock.takeWorstMicroseconds();
        clock.takeLateBlocks();
        const auto skippedBefore = engine->getSkippedBlocks();
        const auto t0 = std::chrono::steady_clock::now();
        const bool loaded = loadSamplerLayer (*engine, 0, 1, big);
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count());
        if (! loaded)
        {
            state.SkipWithError ("the file did not load");
            break;
        }
        skipped += (double) (engine->getSkippedBlocks() - skippedBefore);
        late += (double) clock.takeLateBlocks();
        worst = std::max (worst, clock.takeWorstMicroseconds());
        loads += 1.0;
        unloadSamplerLayer (*engine, 0, 1);
    }
    if (loads > 0)
    {
        state.counters["skipped"] = skipped / loads;
        state.counters["lateBlocks"] = late / loads;
        state.counters["worstBlockUs"] = worst;
    }
    folder.deleteRecursively();
}
BENCHMARK (BM_LoadHundredMegabyteSample)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace sonavor::bench

BENCHMARK_MAIN();
