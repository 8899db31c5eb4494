// Engine benchmarks: the route rebuild and the whole block function on a dense patch,
// one row per module type for the per-slot path, the reference patches of the comparison
// with other patching systems, and the engine's resident memory.
// Figures are reported as shares of the real-time budget of one 128-sample block at
// 48 kHz (2.667 ms).
#include "bench/BenchmarkMain.h"
#include "bench/DensePatch.h"
#include "bench/ReferencePatches.h"
#include "engine/Catalog.h"
#include "engine/Sonavor.h"
#include "engine/modules/SamplerModules.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <cmath>
#include <memory>
#include <vector>

namespace sonavor::bench
{
namespace
{
    constexpr int kBlock = 128;
    constexpr double kRate = 48000.0;
    constexpr double kBudgetSeconds = kBlock / kRate;

    // Device-side channel buffers for the block function.
    struct DeviceBuffers
    {
        explicit DeviceBuffers (int n)
        {
            for (int c = 0; c < kNumIoChannels; ++c)
            {
                storage[(size_t) c].assign ((size_t) n, 0.0f);
                ins[(size_t) c] = storage[(size_t) c].data();
                outs[(size_t) c] = storage[(size_t) c].data();
            }
        }
        std::array<std::vector<float>, kNumIoChannels> storage;
        std::array<const float*, kNumIoChannels> ins {};
        std::array<float*, kNumIoChannels> outs {};
    };

    // The targets a type's benchmark modulates: all of them, except for the step
    // sequencer, whose range, position and transport inputs are edge-triggered controls
    // that no patch drives with audio; there tempo, step length and clock are the typical set.
    std::vector<int> benchmarkTargets (int type)
    {
        if (type == ModuleType::STE)
            return { 40, 41, 42 };   // "STE: StLen", "STE: Tem", "STE: Clock"
        const auto all = catalog::targetsOfType (type);
        return { all.begin(), all.end() };
    }

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1e-9;
    }

    void reportBudgetShare (benchmark::State& state, double secondsPerBlock)
    {
        state.counters["budget_share_%"] = 100.0 * secondsPerBlock / kBudgetSeconds;
    }
} // namespace

// Resident memory of one engine after setBufferSize at 256 samples.
static void BM_EngineMemory (benchmark::State& state)
{
    auto residentBytes = [] {
        std::ifstream statm ("/proc/self/statm");
        long pages = 0, resident = 0;
        statm >> pages >> resident;
        return (double) resident * 4096.0;
    };
    double megabytes = 0.0;
    for (auto _ : state)
    {
        const double before = residentBytes();
        auto engine = std::make_unique<Sonavor>();
        engine->setBufferSize (256, kRate);
        megabytes = (residentBytes() - before) / (1024.0 * 1024.0);
        benchmark::DoNotOptimize (engine.get());
    }
    state.counters["resident_MB"] = megabytes;
}
BENCHMARK (BM_EngineMemory)->Iterations (1)->Unit (benchmark::kMillisecond);

static void BM_RouteRebuild (benchmark::State& state)
{
    auto engine = std::make_unique<Sonavor>();
    engine->setBufferSize (kBlock, kRate);
    engine->stopWorkers();
    buildDensePatch (*engine);
    engine->rebuildRoutes();
    const double start = threadCpuSeconds();
    for (auto _ : state)
        engine->rebuildRoutes();
    const double elapsed = threadCpuSeconds() - start;
    state.counters["routes"] = engine->routeCount();
    reportBudgetShare (state, elapsed / (double) state.iterations());
}
BENCHMARK (BM_RouteRebuild)->Unit (benchmark::kMicrosecond);

// The block function with its drain and the two workers: each iteration is one whole
// cycle, since a block waits for the slots the previous one handed out.
static void BM_DenseBlock (benchmark::State& state)
{
    auto engine = std::make_unique<Sonavor>();
    engine->setBufferSize (kBlock, kRate);
    buildDensePatch (*engine);
    DeviceBuffers device (kBlock);
    for (int i = 0; i < 16; ++i)
        engine->process (64, device.ins.data(), kNumIoChannels, device.outs.data(), kNumIoChannels, kBlock);
    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        engine->process (64, device.ins.data(), kNumIoChannels, device.outs.data(), kNumIoChannels, kBlock);
        while (engine->cycleInFlight())
            ;
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime (elapsed.count());
        total += elapsed.count();
    }
    state.counters["routes"] = engine->routeCount();
    reportBudgetShare (state, total / (double) state.iterations());
}
BENCHMARK (BM_DenseBlock)->UseManualTime()->Unit (benchmark::kMicrosecond);

// The reference patches with every slot on this thread, as the offline renderer runs
// them by default: thread CPU time per block, per unit-sample (oscillator, voice, chain;
// for the empty patch, per sample of the block function alone).
static void runReferencePatch (benchmark::State& state, const ReferencePatch& patch)
{
    auto engine = std::make_unique<Sonavor>();
    engine->setWorkerCount (0);
    engine->setBufferSize (kBlock, kRate);
    patch.build (*engine);
    DeviceBuffers device (kBlock);
    for (int i = 0; i < 64; ++i)
        engine->process (64, device.ins.data(), kNumIoChannels, device.outs.data(), kNumIoChannels, kBlock);
    const double start = threadCpuSeconds();
    for (auto _ : state)
        engine->process (64, device.ins.data(), kNumIoChannels, device.outs.data(), kNumIoChannels, kBlock);
    const double secondsPerBlock = (threadCpuSeconds() - start) / (double) state.iterations();
    state.counters["ns_per_unit_sample"] = secondsPerBlock * 1e9 / kBlock / patch.units;
    reportBudgetShare (state, secondsPerBlock);
}

// One module type in the engine's per-slot path: kInstances slots of the type, its
// targets modulated by a DCG and an LFO, processed on this thread (workers stopped).
struct ModuleCase
{
    std::string name;
    int type;
    std::vector<int> targets;
    std::function<void (Sonavor&, int slot)> setUp;
    double activeGrains = 0.0;   // for GRA: grains sounding per sample
};

static void runModuleCase (benchmark::State& state, const ModuleCase& c)
{
    constexpr int kInstances = 8;
    auto engine = std::make_unique<Sonavor>();
    engine->setBufferSize (kBlock, kRate);
    // Nothing reads the slots here: every output computed, as when routes read them all.
    engine->setComputeAllOutputs (true);
    engine->resetSlot (60);
    engine->setType (60, ModuleType::DCG);
    engine->setParameter (60, "dcLevel", 0, 0.25);
    engine->resetSlot (61);
    engine->setType (61, ModuleType::LFO);
    engine->setParameter (61, "freq", 0, 3.0);
    for (int s = 0; s < kInstances; ++s)
    {
        engine->resetSlot (s);
        engine->setType (s, c.type);
        if (c.setUp)
            c.setUp (*engine, s);
        for (int t : c.targets)
        {
            connectAndRoute (*engine, 60, 0, s, t);
            connectAndRoute (*engine, 61, 0, s, t);
        }
        if (c.targets.empty())
            engine->patch().toggleConnection (s, 60);   // active without modulation
    }
    DeviceBuffers device (kBlock);
    for (int i = 0; i < 8; ++i)
        engine->process (64, device.ins.data(), kNumIoChannels, device.outs.data(), kNumIoChannels, kBlock);
    while (engine->cycleInFlight())
        ;
    engine->stopWorkers();
    engine->process (64, device.ins.data(), kNumIoChannels, device.outs.data(), kNumIoChannels, kBlock);
    for (int i = 0; i < 200; ++i)   // let grain clouds and envelopes reach their steady state
        for (int s = 0; s < kInstances; ++s)
            engine->processSlot (s, kBlock);

    // Thread CPU time: the figure a core spends, whatever else the machine is doing.
    const double start = threadCpuSeconds();
    for (auto _ : state)
        for (int s = 0; s < kInstances; ++s)
            engine->processSlot (s, kBlock);
    const double elapsed = threadCpuSeconds() - start;

    const double secondsPerInstanceBlock = elapsed / (double) state.iterations() / kInstances;
    const double nsPerModuleSample = secondsPerInstanceBlock * 1e9 / kBlock;
    state.counters["ns_per_module_sample"] = nsPerModuleSample;
    state.counters["instances_per_core"] = kBudgetSeconds / secondsPerInstanceBlock;
    if (c.activeGrains > 0.0)
        state.counters["ns_per_grain_sample"] = nsPerModuleSample / c.activeGrains;
}

namespace
{
    // A looping stereo test tone of two seconds, built on this thread.
    SampleData testTone (double rateHz)
    {
        SampleData data;
        const int frames = (int) (2.0 * rateHz);
        data.audio = std::make_unique<SampleBuffer> (2, frames);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                data.audio->setSample (ch, i, 0.5f * std::sin (2.0f * 3.14159265f * (220.0f + 110.0f * (float) ch) * (float) i / (float) rateHz));
        data.sampleRateHz = rateHz;
        data.lengthFrames = frames;
        return data;
    }

    std::vector<int> namedTargets (std::initializer_list<const char*> names)
    {
        std::vector<int> ids;
        for (const char* n : names)
            for (int t = 0; t < kNumTargets; ++t)
                if (std::string (catalog::targetName (t)) == n)
                    ids.push_back (t);
        return ids;
    }

    std::vector<ModuleCase> moduleCases()
    {
        std::vector<ModuleCase> cases;
        for (int type = 0; type < kNumModuleTypes; ++type)
            cases.push_back ({ catalog::moduleShortName (type), type, benchmarkTargets (type), {} });

        auto samplerLayers = [] (Sonavor& engine, int slot) {
            auto& sampler = dynamic_cast<Sampler&> (engine.processor (ModuleType::SAM));
            for (int layer = 0; layer < Sampler::kNumLayers; ++layer)
            {
                sampler.loadLayer (slot, layer, testTone (44100.0));
                engine.setParameter (slot, "msampStart", layer, 0.1);
                engine.setParameter (slot, "msampLength", layer, 0.8);
                engine.setParameter (slot, "msampXfade", layer, 0.2);
                engine.setParameter (slot, "msampLoop", layer, 1.0);
            }
        };
        cases.push_back ({ "SAM 8 layers looped", ModuleType::SAM,
                           namedTargets ({ "SAM: Pitch1", "SAM: Amp1", "SAM: Pitch2", "SAM: Amp2" }), samplerLayers });

        auto grainCloud = [] (double grainsPerSecond) {
            return [grainsPerSecond] (Sonavor& engine, int slot) {
                dynamic_cast<Granular&> (engine.processor (ModuleType::GRA)).loadSource (slot, testTone (44100.0));
                engine.setParameter (slot, "grGrainDur", 0, 200.0);
                engine.setParameter (slot, "grNrGrains", 0, 1000.0);
                engine.setParameter (slot, "grfreq", 0, grainsPerSecond);
                engine.setParameter (slot, "grRandom", 0, 0.3);
            };
        };
        // A grain lasts 200 ms, so the grain rate times 0.2 s grains sound at once.
        cases.push_back ({ "GRA 200 grains", ModuleType::GRA, namedTargets ({ "GRA: Pitch", "GRA: Start" }),
                           grainCloud (1000.0), 200.0 });
        cases.push_back ({ "GRA 1000 grains", ModuleType::GRA, namedTargets ({ "GRA: Pitch", "GRA: Start" }),
                           grainCloud (5000.0), 1000.0 });
        return cases;
    }

    const bool moduleCasesRegistered = [] {
        for (auto& c : moduleCases())
            benchmark::RegisterBenchmark (("BM_Module/" + c.name).c_str(),
                                          [c] (benchmark::State& state) { runModuleCase (state, c); })
                ->Unit (benchmark::kMicrosecond);
        for (auto& p : referencePatches())
            benchmark::RegisterBenchmark (("BM_ReferencePatch/" + p.name).c_str(),
                                          [p] (benchmark::State& state) { runReferencePatch (state, p); })
                ->Unit (benchmark::kMicrosecond);
        return true;
    }();
} // namespace

} // namespace sonavor::bench

int main (int argc, char** argv)
{
    return sonavor::bench::runBenchmarks (argc, argv);
}
