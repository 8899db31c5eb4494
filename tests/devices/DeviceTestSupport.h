// Fixtures of the device tests: a controller stand-in for the master callback, a device
// stand-in that only reports a rate, a block size and its channels, and a recording
// slave callback.
#pragma once

#include "devices/AudioMaster.h"
#include "devices/ScopeData.h"

#include <atomic>
#include <thread>

namespace sonavor::test
{
// The controller's side of the callback: an engine, a selected slot, the variant, the
// scope data, and counters of what the callback asked for.
class TestHost : public AudioMasterHost
{
public:
    Sonavor& getEngine() noexcept override { return engine; }
    int getSelectedSlot() const noexcept override { return selectedSlot; }
    AudioRecorder* getActiveRecorder() noexcept override { return nullptr; }
    AudioRecorder* getInputRecorder() noexcept override { return nullptr; }
    AudioRecorder* getOutputRecorder() noexcept override { return nullptr; }
    void processEncoders() noexcept override { encoderRuns.fetch_add (1); }
    int getHardwareVariant() const noexcept override { return variant; }
    ScopeData& getScopeData() noexcept override { return scope; }
    void masterDeviceStarted (juce::AudioIODevice&) override { masterStarts.fetch_add (1); }
    void slaveDeviceStarted (juce::AudioIODevice&) override { slaveStarts.fetch_add (1); }

    // Empties the slot and puts a module of the type into it; routes output to target.
    void addModule (int slot, int type)
    {
        engine.resetSlot (slot);
        engine.setType (slot, type);
    }
    void route (int source, int output, int destination, int target)
    {
        auto& patch = engine.patch();
        if (! patch.isConnected (source, destination))
            patch.toggleConnection (source, destination);
        patch.setSend (source, output, target, true, 1.0f);
        patch.setReceive (destination, target, true, 1.0f);
    }
    // Device input 0 of the engine (INP in slot 0) to engine output 0 (OUT in slot 1).
    void patchInputToOutput()
    {
        addModule (0, ModuleType::INP);
        addModule (1, ModuleType::OUT);
        route (0, 0, 1, 37);   // "OUT: In1"
    }

    Sonavor engine;
    ScopeData scope;
    int selectedSlot = 0;
    int variant = 1;
    std::atomic<int> encoderRuns { 0 }, masterStarts { 0 }, slaveStarts { 0 };
};

// A device that only tells its rate, block size and active channels.
class StubDevice : public juce::AudioIODevice
{
public:
    StubDevice (double rate, int blockSize, int inputs, int outputs)
        : juce::AudioIODevice ("stub", "stub"), rate (rate), blockSize (blockSize)
    {
        activeIn.setRange (0, inputs, true);
        activeOut.setRange (0, outputs, true);
    }
    juce::StringArray getOutputChannelNames() override { return {}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOut; }
    juce::BigInteger getActiveInputChannels() const override { return activeIn; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    double rate;
    int blockSize;
    juce::BigInteger activeIn, activeOut;
};

// Device-side channel buffers for driving a callback by hand.
class DeviceBuffers
{
public:
    DeviceBuffers (int inputs, int outputs, int blockSize) : in (inputs, blockSize), out (outputs, blockSize)
    {
        in.clear();
        out.clear();
    }
    void run (juce::AudioIODeviceCallback& callback, int numSamples)
    {
        callback.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), in.getNumChannels(), out.getArrayOfWritePointers(),
                                                   out.getNumChannels(), numSamples, {});
    }
    juce::AudioBuffer<float> in, out;
};

// Waits until the engine's workers wait for work (their start-up allocates).
inline void waitForWorkers (Sonavor& engine)
{
    while (! engine.workersReady())
        std::this_thread::yield();
}
} // namespace sonavor::test
