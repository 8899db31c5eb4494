// Front-panel benchmarks: the per-block encoder work of the audio callback, with no events
// and with bursts of detents on all four encoders, read through FIFOs as on a desk.
// Figures are reported as shares of the real-time budget of one 128-sample block at
// 48 kHz (2.667 ms).
#include "bench/BenchmarkMain.h"
#include "panel/FrontPanel.h"
#include "tools/virtual-panel/VirtualPanelNodes.h"

#include <benchmark/benchmark.h>

namespace sonavor::bench
{
namespace
{
constexpr double kBudgetSeconds = 128.0 / 48000.0;

// Shares of the block budget: time per iteration over the budget, in percent.
void reportBudgetShare (benchmark::State& state)
{
    state.counters["budget_share_%"] = benchmark::Counter (kBudgetSeconds / 100.0,
                                                           benchmark::Counter::kIsIterationInvariantRate
                                                               | benchmark::Counter::kInvert);
}

struct NullListener final : EncoderListener
{
    float sum = 0.0f;
    void encoderMoved (int, float increment, bool) override { sum += increment; }
};

struct BenchRoot
{
    juce::File folder = juce::File::createTempFile ("panel-bench");
    sonavor::SystemRoot root { folder };
    virtualpanel::VirtualPanelNodes nodes;

    BenchRoot()
    {
        folder.createDirectory();
        juce::String error;
        if (! nodes.create (root, error))
            throw std::runtime_error (error.toStdString());
    }
    ~BenchRoot() { folder.deleteRecursively(); }
};
} // namespace

// An untouched panel: one failing read per encoder and block.
static void BM_PanelEncodersIdle (benchmark::State& state)
{
    BenchRoot benchRoot;
    FrontPanel panel (benchRoot.root);
    NullListener listener;
    for (auto _ : state)
        panel.processEncoders (listener);
    benchmark::DoNotOptimize (listener.sum);
    reportBudgetShare (state);
}
BENCHMARK (BM_PanelEncodersIdle);

// Every encoder turned by the given number of detents since the last block (two records
// each, with their sync reports), written outside the timed part.
static void BM_PanelEncodersBurst (benchmark::State& state)
{
    BenchRoot benchRoot;
    FrontPanel panel (benchRoot.root);
    NullListener listener;
    const int detents = (int) state.range (0);
    std::int64_t timeUs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int encoder = 0; encoder < kNumEncoders; ++encoder)
            for (int i = 0; i < detents; ++i)
            {
                timeUs += 700;
                const timeval stamp { (time_t) (timeUs / 1000000), (suseconds_t) (timeUs % 1000000) };
                benchRoot.nodes.writeDetent (encoder, encoder % 2 == 0 ? 1 : -1, stamp);
            }
        state.ResumeTiming();
        panel.processEncoders (listener);
    }
    benchmark::DoNotOptimize (listener.sum);
    reportBudgetShare (state);
    state.counters["records_per_block"] = kNumEncoders * detents * 2;
}
BENCHMARK (BM_PanelEncodersBurst)->Arg (1)->Arg (4)->Arg (16);
} // namespace sonavor::bench

int main (int argc, char** argv)
{
    return sonavor::bench::runBenchmarks (argc, argv);
}
