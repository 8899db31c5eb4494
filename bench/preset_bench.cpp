// Preset benchmarks: writing and reading a full 64-slot preset in memory, as the preset
// store does. The few step sequencers (4096 steps of three chunks each) dominate the size.
// Figures in milliseconds per preset and the file size in bytes; the aim is 20 ms or less.
#include "engine/Catalog.h"
#include "engine/Sonavor.h"
#include "presets/PatchReset.h"
#include "presets/PresetReaderV5.h"
#include "presets/PresetWriter.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace sonavor::bench
{
namespace
{
    // Every slot filled, cycling through the types (the plug-in type, which stores nothing
    // without a loaded plug-in, left out): three step sequencers among them. Neighbours
    // are connected and each slot sends its first output to a target of the next one.
    void buildFullPatch (Sonavor& engine)
    {
        auto& patch = engine.patch();
        int type = 0;
        for (int s = 0; s < kNumSlots; ++s, type = (type + 1) % kNumModuleTypes)
        {
            if (type == ModuleType::VST)
                type = (type + 1) % kNumModuleTypes;
            engine.setType (s, type);
            patch.place (s, s / 2, s % 2);
            for (const auto& p : catalog::storedParameters (type))
                for (int i = 0; i < p.count1 * p.count2; ++i)
                    if (p.kind != ValueKind::text)
                        engine.setParameter (s, p.id, i, p.kind == ValueKind::flag ? (i % 2) : (p.editorMin + p.editorMax) * 0.5);
        }
        for (int s = 0; s + 1 < kNumSlots; ++s)
        {
            patch.setConnected (s, s + 1, true);
            const auto targets = catalog::targetsOfType (engine.getType (s + 1));
            if (! targets.empty())
            {
                patch.setSend (s, 0, targets[0], true, 0.5f);
                patch.setReceive (s + 1, targets[0], true, 0.5f);
            }
        }
    }

    juce::MemoryBlock writePreset (Sonavor& engine, PresetWriterV5& writer)
    {
        juce::MemoryOutputStream stream (256);
        writer.zeroStatistics();
        writer.writeHeader (stream, "benchmark preset");
        writer.writeBody (engine, stream);
        return stream.getMemoryBlock();
    }

    void setCounters (benchmark::State& state, const juce::MemoryBlock& file)
    {
        state.counters["fileBytes"] = (double) file.getSize();
        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) file.getSize());
    }
} // namespace

static void BM_WriteFullPreset (benchmark::State& state)
{
    auto engine = std::make_unique<Sonavor>();
    buildFullPatch (*engine);
    PresetWriterV5 writer;
    juce::MemoryBlock file;
    for (auto _ : state)
    {
        file = writePreset (*engine, writer);
        benchmark::DoNotOptimize (file.getData());
    }
    setCounters (state, file);
}
BENCHMARK (BM_WriteFullPreset)->Unit (benchmark::kMillisecond);

// The load as the store does it: header, patch reset, body.
static void BM_ReadFullPreset (benchmark::State& state)
{
    auto source = std::make_unique<Sonavor>();
    buildFullPatch (*source);
    PresetWriterV5 writer;
    const auto file = writePreset (*source, writer);
    auto engine = std::make_unique<Sonavor>();
    PresetReaderV5 reader;
    for (auto _ : state)
    {
        juce::MemoryInputStream stream (file, false);
        juce::String name;
        const bool header = reader.readHeader (stream, name);
        resetPatchForLoad (*engine);
        const bool body = reader.readBody (*engine, stream, stream.getPosition());
        if (! header || ! body)
            state.SkipWithError ("the preset did not read back");
    }
    setCounters (state, file);
}
BENCHMARK (BM_ReadFullPreset)->Unit (benchmark::kMillisecond);
} // namespace sonavor::bench

BENCHMARK_MAIN();
