// The callback of the USB gadget's sound card: it copies each block the host sent into its
// own buffers and each block for the host out of them, and the master callback exchanges
// audio with those buffers. The two devices run on different clocks, so each direction is a
// queue of four blocks: a block that is missing is repeated, one too many is dropped, both
// counted, and none is ever read while it is being written.
#pragma once

#include "devices/AudioMasterHost.h"
#include "devices/UsbAudioEndpoint.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace sonavor
{
namespace ExitStatus
{
    inline constexpr int slaveDeviceError = 104;
}

class AudioSlave : public juce::AudioIODeviceCallback, public UsbAudioEndpoint
{
public:
    static constexpr int kQueueBlocks = 4;

    // host may be null (nobody is told that the device started). Logs "instantiating AudioSlave".
    explicit AudioSlave (AudioMasterHost* host);
    ~AudioSlave() override;

    // Configures and binds the gadget below the system root of the environment (decimal
    // texts). Throws a juce::String on failure. Message thread.
    static void loadDevice (const juce::String& productId, const juce::String& sampleRate, const juce::String& channelMask);
    // Rewrites the gadget's boot script. Throws a juce::String on failure. Message thread.
    static void writeStartupGadgetScript();

    // When on, the device's thread puts itself on real-time scheduling at its first block.
    // The application turns it on. Message thread.
    void setRealtimeThreads (bool on) noexcept { realtimeThreads.store (on); }

    // Device callbacks --------------------------------------------------------------
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    // Sizes both queues for the device's channels and block size; tells the host. Thread
    // that starts the device (message thread).
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}
    // Logs the error and ends the process with status 104.
    void audioDeviceError (const juce::String& message) override;

    // The master's side (its audio thread) ------------------------------------------
    // Adds the oldest block from the host onto the inputs, under the first lock.
    void mixHostAudioInto (float* const* inputs, int numChannels, int numSamples) noexcept override;
    // Queues the outputs as the next block for the host, under the second lock.
    void sendToHost (const float* const* outputs, int numChannels, int numSamples) noexcept override;

    // "USB" for a channel below the active count, "" above. Any thread.
    juce::String getChannelName (bool isInput, int channel) const;
    int getActiveInputCount() const noexcept { return activeInputs.load(); }
    int getActiveOutputCount() const noexcept { return activeOutputs.load(); }
    double getSampleRate() const noexcept { return sampleRate.load(); }

    // Blocks repeated because none was waiting, and dropped because the queue was full,
    // per direction since the device started. Any thread.
    struct QueueCounts
    {
        int repeated = 0;
        int dropped = 0;
    };
    QueueCounts getFromHostCounts() const noexcept { return fromHost.counts(); }
    QueueCounts getToHostCounts() const noexcept { return toHost.counts(); }

private:
    // A queue of up to four blocks of one direction, guarded by its own lock.
    class BlockQueue
    {
    public:
        // Message thread: replaces the storage (allocated outside the lock).
        void prepare (int channels, int blockSize);
        // Audio threads: write one block (dropping the oldest when full) or read the oldest
        // (repeating the last one read when empty). Reading adds onto or copies into dest.
        void push (const float* const* source, int numChannels, int numSamples) noexcept;
        void pop (float* const* dest, int numChannels, int numSamples, bool add) noexcept;
        QueueCounts counts() const noexcept { return { repeated.load(), dropped.load() }; }

    private:
        juce::CriticalSection lock;
        // Four queued blocks and the one read last, which a reader that finds the queue
        // empty repeats: channels x (5 x block size).
        static constexpr int kSlots = kQueueBlocks + 1;
        juce::AudioBuffer<float> storage;
        int blockSize = 0;
        int lengths[kSlots] {};
        int writeIndex = 0, readIndex = 0, filled = 0, lastRead = -1;
        std::atomic<int> repeated { 0 }, dropped { 0 };
    };

    AudioMasterHost* host;
    juce::AudioIODevice* device = nullptr;
    std::atomic<int> activeInputs { 0 }, activeOutputs { 0 };
    std::atomic<double> sampleRate { 48000.0 };
    BlockQueue fromHost, toHost;
    std::atomic<bool> realtimeThreads { false };
    bool realtimeRequested = false;   // the device's thread asked once per start
};
} // namespace sonavor
