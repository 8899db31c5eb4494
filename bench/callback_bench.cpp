// The master callback's own cost around the engine: the whole callback (channel maps, USB
// mix-in and send of 24 channels through the gadget card's queues, monitor routing,
// statistics) against the engine's block
// function alone, both on an empty patch, 128 samples at 48 kHz.
#include "BenchmarkMain.h"
#include "devices/AudioSlave.h"
#include "devices/DeviceTestSupport.h"

#include <chrono>
#include <thread>

namespace
{
using namespace sonavor;

void runCallback (benchmark::State& state, bool wholeCallback)
{
    test::TestHost host;
    AudioMaster master (&host);
    // The gadget's card at 24 channels each way: its queues and locks are part of the cost.
    AudioSlave slave (nullptr);
    test::StubDevice gadgetCard (48000.0, 128, 24, 24);
    slave.audioDeviceAboutToStart (&gadgetCard);
    master.setSlave (&slave);
    test::StubDevice device (48000.0, 128, 16, 8);
    master.audioDeviceAboutToStart (&device);
    while (! host.engine.workersReady())
        std::this_thread::yield();
    master.setMonitorEnabled (true);
    for (int o = 0; o < 8; ++o)
        master.setMonitorRoute (o, o, (o % 2) == 0);

    juce::AudioBuffer<float> in (16, 128), out (8, 128);
    in.clear();
    std::array<float, 128 * 24> engineIn {}, engineOut {};
    std::array<const float*, 24> engineInputs {};
    std::array<float*, 24> engineOutputs {};
    for (int c = 0; c < 24; ++c)
    {
        engineInputs[(size_t) c] = engineIn.data() + c * 128;
        engineOutputs[(size_t) c] = engineOut.data() + c * 128;
    }
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (wholeCallback)
            master.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 16, out.getArrayOfWritePointers(), 8, 128, {});
        else
            host.engine.process (0, engineInputs.data(), 24, engineOutputs.data(), 24, 128);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    master.audioDeviceStopped();
    // Wall time per block against the 2.667 ms of one 128-sample block at 48 kHz.
    state.counters["budget_share_%"] = 100.0 * elapsed.count() / (double) state.iterations() / 2.667e-3;
}

void BM_CallbackEmptyPatch (benchmark::State& state) { runCallback (state, true); }
void BM_EngineAloneEmptyPatch (benchmark::State& state) { runCallback (state, false); }
BENCHMARK (BM_CallbackEmptyPatch)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EngineAloneEmptyPatch)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv) { return sonavor::bench::runBenchmarks (argc, argv); }
