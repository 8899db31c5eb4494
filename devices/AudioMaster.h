// The master device's callback: maps the codec's channels to the engine's 24 inputs and
// outputs, mixes the USB host's audio in and sends the result back, runs the encoders and
// the engine, applies the test signal and the monitor routing, and keeps timing statistics.
#pragma once

#include "devices/AudioMasterHost.h"
#include "devices/AudioSettingsCallback.h"
#include "devices/ScopeData.h"
#include "devices/UsbAudioEndpoint.h"
#include "engine/Relaxed.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace sonavor
{
namespace ExitStatus
{
    inline constexpr int masterDeviceError = 105;
}

class AudioMaster : public AudioSettingsCallback
{
public:
    static constexpr int kMonitorInputs = 16;
    static constexpr int kMonitorOutputs = 8;
    static constexpr float kTestFrequencyHz = 440.0f;

    // host may be null: the callback then does nothing. Logs "instantiating AudioMaster".
    explicit AudioMaster (AudioMasterHost* host);
    ~AudioMaster() override;

    // The USB host's endpoint, or null. Message thread, while no device runs this callback.
    void setSlave (UsbAudioEndpoint* endpoint) noexcept { slave.store (endpoint); }

    void setTestSignal (bool on) override { testSignal.set (on ? 1 : 0); }
    std::int64_t getCallbackCount() const noexcept override { return totalCalls.load (std::memory_order_relaxed); }
    bool isTestSignalOn() const noexcept { return testSignal.get() != 0; }

    // Monitor and playback routing. Message thread; read by the audio thread without a lock.
    void setMonitorEnabled (bool on) noexcept { monitorEnabled.set (on ? 1 : 0); }
    // input 0..15 to output 0..7; out-of-range indices are ignored.
    void setMonitorRoute (int input, int output, bool on) noexcept;
    void setPlaybackRoute (int recordedChannel, int output, bool on) noexcept;
    bool getPlaybackRoute (int recordedChannel, int output) const noexcept;

    // When on, the device's thread puts itself on real-time scheduling at its first block
    // (the framework starts it at ordinary priority). The application turns it on; code that
    // calls the callback from a thread of its own leaves it off. Message thread.
    void setRealtimeThreads (bool on) noexcept { realtimeThreads.store (on); }

    // Asks for one scope snapshot of the next block (any thread).
    void requestScope() noexcept { scopeRequest.store (1); }

    // Device callbacks ------------------------------------------------------------
    // Audio thread: one block of n samples.
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    // Thread that starts the device (message thread): allocates every buffer, resizes and
    // restarts the engine, tells the host.
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    // Stops the engine's workers.
    void audioDeviceStopped() override;
    // Logs the error and ends the process with status 105.
    void audioDeviceError (const juce::String& message) override;

    // Statistics ------------------------------------------------------------------
    // Writes " elapsed: ... device buff size: ... buff size mismatches: ... num calls: ..."
    // to standard output. Message thread.
    void printStatistics();
    struct Statistics
    {
        int callsInLastSecond = 0;
        int secondsElapsed = 0;
        int sizeMismatches = 0;
        int blockSize = 0;
        std::int64_t totalCalls = 0;   // every callback since the device started
    };
    Statistics getStatistics() const noexcept;

    int getActiveInputCount() const noexcept { return activeInputs; }
    int getActiveOutputCount() const noexcept { return activeOutputs; }
    double getSampleRate() const noexcept { return sampleRate; }

    // Channel maps of the two codecs: internal input j comes from device input inMap[j],
    // internal output j goes to device output outMap[j].
    static constexpr std::array<int, 16> inMapVariant1 { 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4 };
    static constexpr std::array<int, 8> outMapVariant1 { 3, 2, 1, 0, 7, 6, 5, 4 };
    static constexpr std::array<int, 2> inMapVariant0 { 0, 1 };
    static constexpr std::array<int, 6> outMapVariant0 { 1, 0, 3, 2, 5, 4 };

private:
    void updateStatistics (int numSamples) noexcept;
    void applyMonitor (int numSamples) noexcept;
    void renderTestSignal (int numSamples) noexcept;
    void takeScopeSnapshot (int selectedSlot, int numSamples) noexcept;

    AudioMasterHost* host;
    std::atomic<UsbAudioEndpoint*> slave { nullptr };
    juce::AudioIODevice* device = nullptr;

    int activeInputs = 0, activeOutputs = 0;
    Relaxed<std::uint8_t> monitorEnabled { 0 };
    std::array<std::array<Relaxed<std::uint8_t>, kMonitorOutputs>, kMonitorInputs> monitorRoutes {};
    std::array<std::array<Relaxed<std::uint8_t>, kMonitorOutputs>, kMonitorInputs> playbackRoutes {};
    Relaxed<std::uint8_t> testSignal { 0 };

    std::vector<float> inputStorage, outputStorage;          // 24 channels x block size each
    std::array<float*, kNumIoChannels> internalInputs {}, internalOutputs {};
    int allocatedSamples = 0;

    // The test oscillator: s -= a c; c += a s, with a = 2 sin (pi f / rate).
    float oscillatorA = 0.0f, oscillatorS = 0.5f, oscillatorC = 0.0f;

    std::atomic<int> scopeRequest { 0 };
    std::atomic<bool> realtimeThreads { false };
    bool realtimeRequested = false;   // the device's thread asked once per start

    // Statistics: written by the audio thread, read on the message thread.
    double sampleRate = 0.0;
    int blockSize = 0;
    int samplesCounted = 0;
    int calls = 0;
    std::atomic<int> sizeMismatches { 0 }, callsInLastSecond { 0 }, secondsElapsed { 0 };
    std::atomic<std::int64_t> totalCalls { 0 };
    std::int64_t lastStatisticsTimeUs = 0;
};
} // namespace sonavor
