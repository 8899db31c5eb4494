// Real-time factor of every factory preset and of the dense 64-slot reference patch:
// the engine started with its two workers at 48 kHz / 128 samples, rendering block after
// block as the offline renderer does. Times are the whole process's CPU time, workers
// included, so "x_real_time" is rendered audio seconds per CPU second, as the renderer
// prints it, and "budget_share_%" the CPU spent per block against its 2.667 ms.
#include "bench/BenchmarkMain.h"
#include "bench/DensePatch.h"
#include "engine/Sonavor.h"
#include "media/MediaFileLoader.h"
#include "tools/render/BlockRenderer.h"
#include "tools/render/PresetFileReader.h"

#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace sonavor::bench
{
namespace
{
    constexpr int kBlock = 128;
    constexpr double kRate = 48000.0;
    constexpr int kWarmUpBlocks = 64;

    const juce::File& deviceDirectory()
    {
        static const juce::File directory (SONAVOR_DEVICE_DIR);
        return directory;
    }

    std::unique_ptr<Sonavor> startedEngine()
    {
        auto engine = std::make_unique<Sonavor>();
        engine->setWorkerAffinity (~std::uint64_t { 0 });
        engine->setBufferSize (kBlock, kRate);
        while (! engine->workersReady())
            std::this_thread::yield();
        return engine;
    }

    void renderBlocks (benchmark::State& state, Sonavor& engine)
    {
        std::array<std::vector<float>, kNumIoChannels> silence;
        std::array<const float*, kNumIoChannels> inputs {};
        for (int c = 0; c < kNumIoChannels; ++c)
        {
            silence[(size_t) c].assign (kBlock, 0.0f);
            inputs[(size_t) c] = silence[(size_t) c].data();
        }
        render::BlockRenderer renderer (engine, kBlock, 2);
        for (int i = 0; i < kWarmUpBlocks; ++i)
            renderer.renderBlock (inputs.data());
        for (auto _ : state)
            renderer.renderBlock (inputs.data());
        const double audioSeconds = (double) state.iterations() * kBlock / kRate;
        state.counters["x_real_time"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
        state.counters["budget_share_%"] = benchmark::Counter (audioSeconds / 100.0,
                                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void renderFactoryPreset (benchmark::State& state, const juce::File& preset)
    {
        auto engine = startedEngine();
        MediaFileLoader loader (deviceDirectory().getChildFile ("samples"), deviceDirectory().getChildFile ("scales"));
        if (const auto read = render::readPresetFile (*engine, preset, loader); ! read.ok)
        {
            state.SkipWithError ((preset.getFullPathName() + ": " + read.reason).toRawUTF8());
            return;
        }
        renderBlocks (state, *engine);
    }

    // A patch built in code rather than read from a preset.
    void renderBuiltPatch (benchmark::State& state, void (*build) (Sonavor&))
    {
        auto engine = startedEngine();
        build (*engine);
        renderBlocks (state, *engine);
    }

    void registerRender (const juce::String& name, std::function<void (benchmark::State&)> render)
    {
        benchmark::RegisterBenchmark (("FactoryRender/" + name).toRawUTF8(), std::move (render))
            ->MeasureProcessCPUTime()
            ->Unit (benchmark::kMicrosecond);
    }

    // One benchmark per compiled preset, named by its file (its number in the store), then
    // the fixed cost of a block (block function, drain and waking the two workers) and the
    // dense reference patch.
    void registerBenchmarks()
    {
        auto presets = deviceDirectory().getChildFile ("factory").findChildFiles (juce::File::findFiles, false, "*.lcp");
        presets.sort();
        for (const auto& preset : presets)
            registerRender (preset.getFileName(), [preset] (benchmark::State& state) { renderFactoryPreset (state, preset); });
        registerRender ("empty-patch", [] (benchmark::State& state) { renderBuiltPatch (state, [] (Sonavor&) {}); });
        registerRender ("dense-64-slot-reference", [] (benchmark::State& state) { renderBuiltPatch (state, buildDensePatch); });
    }
} // namespace
} // namespace sonavor::bench

int main (int argc, char** argv)
{
    return sonavor::bench::runBenchmarks (argc, argv, sonavor::bench::registerBenchmarks);
}
