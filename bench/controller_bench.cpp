// Controller benchmarks: the cost the per-slot processing clock adds to a block, and the
// cost and size of one undo step (the patch image) for the dense 64-slot patch. Figures
// are shares of the real-time budget of one 128-sample block at 48 kHz (2.667 ms).
#include "bench/BenchmarkMain.h"
#include "bench/DensePatch.h"
#include "engine/Sonavor.h"
#include "presets/PresetWriter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>

namespace sonavor::bench
{
namespace
{
    constexpr double kBudgetSeconds = 128.0 / 48000.0;
}

// Exactly what the engine adds per block with every slot processed: one clock read per
// slot plus the first, and one relaxed read-modify-store of the slot's tick sum.
static void BM_SlotClockPerBlock (benchmark::State& state)
{
    std::array<std::atomic<std::int64_t>, kNumSlots> ticks {};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        auto last = juce::Time::getHighResolutionTicks();
        for (int slot = 0; slot < kNumSlots; ++slot)
        {
            const auto now = juce::Time::getHighResolutionTicks();
            auto& t = ticks[(size_t) slot];
            t.store (t.load (std::memory_order_relaxed) + (now - last), std::memory_order_relaxed);
            last = now;
        }
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize (ticks[0].load());
    state.counters["budget_share_%"] = 100.0 * elapsed.count() / (double) state.iterations() / kBudgetSeconds;
}
BENCHMARK (BM_SlotClockPerBlock)->Unit (benchmark::kNanosecond);

// One undo step: the dense patch encoded as the preset writer stores it, and compressed
// as the history keeps it.
static void BM_UndoStepImage (benchmark::State& state)
{
    auto engine = std::make_unique<Sonavor>();
    buildDensePatch (*engine);
    PresetWriterV5 writer;
    std::size_t size = 0, packedSize = 0;
    for (auto _ : state)
    {
        juce::MemoryOutputStream image (4096);
        writer.writeHeader (image, {});
        writer.writeBody (*engine, image);
        size = image.getDataSize();
        juce::MemoryOutputStream packed;
        {
            juce::GZIPCompressorOutputStream zip (packed, 1);
            zip.write (image.getData(), image.getDataSize());
        }
        packedSize = packed.getDataSize();
        benchmark::DoNotOptimize (packed.getData());
    }
    state.counters["image_bytes"] = (double) size;
    state.counters["kept_bytes"] = (double) packedSize;
}
BENCHMARK (BM_UndoStepImage)->Unit (benchmark::kMicrosecond);
} // namespace sonavor::bench

int main (int argc, char** argv)
{
    return sonavor::bench::runBenchmarks (argc, argv);
}
