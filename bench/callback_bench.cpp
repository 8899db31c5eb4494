// The master callback's own cost around the engine: the whole callback (channel maps, USB
// mix-in and send of 24 channels, monitor routing, statistics) against the engine's block
// function alone, both on an empty patch, 128 samples at 48 kHz.
#include "BenchmarkMain.h"
#include "devices/AudioMaster.h"

#include <chrono>
#include <thread>

namespace
{
using namespace sonavor;

struct BenchHost : AudioMasterHost
{
    Sonavor& getEngine() noexcept override { return engine; }
    int getSelectedSlot() const noexcept override { return 0; }
    AudioRecorder* getActiveRecorder() noexcept override { return nullptr; }
    AudioRecorder* getInputRecorder() noexcept override { return nullptr; }
    AudioRecorder* getOutputRecorder() noexcept override { return nullptr; }
    void processEncoders() noexcept override {}
    int getHardwareVariant() const noexcept override { return 1; }
    ScopeData& getScopeData() noexcept override { return scope; }
    void masterDeviceStarted (juce::AudioIODevice&) override {}
    void slaveDeviceStarted (juce::AudioIODevice&) override {}
    Sonavor engine;
    ScopeData scope;
};

// A USB host that sends and receives 24 channels.
struct Endpoint : UsbAudioEndpoint
{
    Endpoint() : fromHost (24, 128), toHost (24, 128) { fromHost.clear(); }
    void mixHostAudioInto (float* const* inputs, int numChannels, int numSamples) noexcept override
    {
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::add (inputs[c], fromHost.getReadPointer (c), numSamples);
    }
    void sendToHost (const float* const* outputs, int numChannels, int numSamples) noexcept override
    {
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::copy (toHost.getWritePointer (c), outputs[c], numSamples);
    }
    juce::AudioBuffer<float> fromHost, toHost;
};

struct Device : juce::AudioIODevice
{
    Device() : juce::AudioIODevice ("bench", "bench") {}
    juce::StringArray getOutputChannelNames() override { return {}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 128 }; }
    int getDefaultBufferSize() override { return 128; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 128; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return juce::BigInteger (0xFF); }
    juce::BigInteger getActiveInputChannels() const override { return juce::BigInteger (0xFFFF); }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};

void runCallback (benchmark::State& state, bool wholeCallback)
{
    BenchHost host;
    AudioMaster master (&host);
    Endpoint endpoint;
    master.setSlave (&endpoint);
    Device device;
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
