// The master device's callback.
#include "devices/AudioMaster.h"

#include "devices/RealtimePriority.h"
#include "engine/ProcessExit.h"
#include "media/AudioRecorder.h"

#include <cmath>
#include <cstdio>

namespace sonavor
{
namespace
{
std::int64_t nowUs() noexcept
{
    // Converts the high-resolution millisecond counter to whole microseconds.
    return (std::int64_t) (juce::Time::getMillisecondCounterHiRes() * 1000.0);
}

// Internal channel j takes device channel map[j], and only the first min(N, numDevice) internal
// channels are filled. With map {2, 0} and one device channel, one channel is filled: map[0] = 2
// is out of range, so it is zeroed. The caller zeroes the channels from mapped onward.
template <size_t N>
void copyMappedInputs (const std::array<int, N>& map, const float* const* device, int numDevice, float* const* internal,
                       int& mapped, int n) noexcept
{
    mapped = std::min ((int) N, numDevice);
    for (int j = 0; j < mapped; ++j)
    {
        const int source = map[(size_t) j];
        if (source < numDevice && device[source] != nullptr)
            std::copy (device[source], device[source] + n, internal[j]);
        else
            std::fill (internal[j], internal[j] + n, 0.0f);
    }
}
} // namespace

AudioMaster::AudioMaster (AudioMasterHost* h) : host (h)
{
    juce::Logger::writeToLog ("instantiating AudioMaster");
}

AudioMaster::~AudioMaster() = default;

void AudioMaster::setMonitorRoute (int input, int output, bool on) noexcept
{
    // Indices out of range are ignored. The flag is written here and read by the audio callback.
    if (juce::isPositiveAndBelow (input, kMonitorInputs) && juce::isPositiveAndBelow (output, kMonitorOutputs))
        monitorRoutes[(size_t) input][(size_t) output].set (on ? 1 : 0);
}

void AudioMaster::setPlaybackRoute (int channel, int output, bool on) noexcept
{
    if (juce::isPositiveAndBelow (channel, kMonitorInputs) && juce::isPositiveAndBelow (output, kMonitorOutputs))
        playbackRoutes[(size_t) channel][(size_t) output].set (on ? 1 : 0);
}

bool AudioMaster::getPlaybackRoute (int channel, int output) const noexcept
{
    return juce::isPositiveAndBelow (channel, kMonitorInputs) && juce::isPositiveAndBelow (output, kMonitorOutputs)
           && playbackRoutes[(size_t) channel][(size_t) output].get() != 0;
}

//==============================================================================
void AudioMaster::audioDeviceAboutToStart (juce::AudioIODevice* newDevice)
{
    // Resets the statistics and sizes one contiguous buffer per direction at blockSize samples per
    // channel. The per-channel pointers point into these buffers, so they must be rebuilt whenever
    // the buffers are.
    device = newDevice;
    if (device == nullptr)
        return;
    sampleRate = device->getCurrentSampleRate();
    blockSize = std::max (1, device->getCurrentBufferSizeSamples());
    sizeMismatches.store (0);
    samplesCounted = 0;
    calls = 0;
    callsInLastSecond.store (0);
    secondsElapsed.store (0);
    totalCalls.store (0);
    activeInputs = device->getActiveInputChannels().countNumberOfSetBits();
    activeOutputs = device->getActiveOutputChannels().countNumberOfSetBits();

    allocatedSamples = blockSize;
    inputStorage.assign ((size_t) kNumIoChannels * (size_t) blockSize, 0.0f);
    outputStorage.assign ((size_t) kNumIoChannels * (size_t) blockSize, 0.0f);
    for (int c = 0; c < kNumIoChannels; ++c)
    {
        internalInputs[(size_t) c] = inputStorage.data() + (size_t) c * (size_t) blockSize;
        internalOutputs[(size_t) c] = outputStorage.data() + (size_t) c * (size_t) blockSize;
    }
    // The coefficient for the coupled sine in renderTestSignal is 2 sin(pi f / fs). At 48000 Hz
    // and 1000 Hz it is about 0.1308. The sample rate is clamped to 1 to avoid dividing by zero.
    oscillatorA = 2.0f * std::sin (juce::MathConstants<float>::pi * kTestFrequencyHz / (float) std::max (1.0, sampleRate));
    oscillatorS = 0.5f;
    oscillatorC = 0.0f;

    // The host is told only after the buffers exist, so the engine and scope are prepared for the
    // same block size.
    if (host != nullptr)
    {
        host->getScopeData().prepare (blockSize);
        host->getEngine().setBufferSize (blockSize, sampleRate);
        host->masterDeviceStarted (*device);
    }
    lastStatisticsTimeUs = nowUs();
    // Cleared so the first callback after each start raises its own thread's priority.
    realtimeRequested = false;
}

void AudioMaster::audioDeviceStopped()
{
    if (host != nullptr)
        host->getEngine().stopWorkers();
}

void AudioMaster::audioDeviceError (const juce::String& message)
{
    juce::Logger::writeToLog ("Audio Device Error: " + (device != nullptr ? device->getName() : juce::String()) + ": "
                              + message);
    // Any device error ends the process after logging the device name.
    terminateProcess (ExitStatus::masterDeviceError);
}

//==============================================================================
void AudioMaster::audioDeviceIOCallbackWithContext (const float* const* deviceInputs, int numDeviceInputs,
                                                    float* const* deviceOutputs, int numDeviceOutputs, int n,
                                                    const juce::AudioIODeviceCallbackContext&)
{
    if (host == nullptr)
        return;
    // The priority is raised at most once per device start, from the callback thread itself.
    if (realtimeThreads.load (std::memory_order_relaxed) && ! realtimeRequested)
    {
        realtimeRequested = true;
        raiseCurrentThreadToRealtime (kDeviceThreadPriority);
    }
    // Statistics also count blocks that are rejected just below.
    updateStatistics (n);

    // Buffers are sized at device start; a longer block than that has nowhere to go (the
    // engine ends the process on a length it was not prepared for).
    if (n <= 0 || n > allocatedSamples)
    {
        for (int j = 0; j < numDeviceOutputs; ++j)
            if (deviceOutputs[j] != nullptr)
                std::fill (deviceOutputs[j], deviceOutputs[j] + std::max (n, 0), 0.0f);
        return;
    }

    // Variant 1 selects the variant-1 maps; any other value uses the variant-0 maps.
    const int variant = host->getHardwareVariant();
    int mapped = 0;
    if (variant == 1)
        copyMappedInputs (inMapVariant1, deviceInputs, numDeviceInputs, internalInputs.data(), mapped, n);
    else
        copyMappedInputs (inMapVariant0, deviceInputs, numDeviceInputs, internalInputs.data(), mapped, n);
    for (int j = mapped; j < kNumIoChannels; ++j)
        std::fill (internalInputs[(size_t) j], internalInputs[(size_t) j] + n, 0.0f);

    // Loaded once so that the same endpoint both mixes in and sends out within this block.
    auto* endpoint = slave.load (std::memory_order_acquire);
    if (endpoint != nullptr)
        endpoint->mixHostAudioInto (internalInputs.data(), kNumIoChannels, n);

    const int selectedSlot = host->getSelectedSlot();
    auto* activeRecorder = host->getActiveRecorder();
    auto* inputRecorder = host->getInputRecorder();
    auto* outputRecorder = host->getOutputRecorder();
    if (inputRecorder != nullptr)
        inputRecorder->pushBlock (internalInputs.data(), kNumIoChannels, n);
    host->processEncoders();

    // A selection that is not a slot is passed as kNumSlots.
    if (testSignal.get() == 0)
        host->getEngine().process (isSlot (selectedSlot) ? selectedSlot : kNumSlots, internalInputs.data(), kNumIoChannels,
                                   internalOutputs.data(), kNumIoChannels, n);
    else
        renderTestSignal (n);

    // Monitoring overwrites only the outputs that have at least one route; the others keep the
    // engine's signal.
    if (monitorEnabled.get() != 0)
        applyMonitor (n);

    if (activeRecorder != nullptr && activeRecorder->isPlaying())
    {
        // Bit c of routes[o] means channel c plays on output o. Channels 0 and 2 on output 1 give
        // routes[1] = 5.
        std::array<std::uint16_t, kMonitorOutputs> routes {};
        for (int o = 0; o < kMonitorOutputs; ++o)
            for (int c = 0; c < kMonitorInputs; ++c)
                if (playbackRoutes[(size_t) c][(size_t) o].get() != 0)
                    routes[(size_t) o] |= (std::uint16_t) (1u << c);
        activeRecorder->renderPlayback (internalOutputs.data(), kNumIoChannels, routes, n);
    }

    if (endpoint != nullptr)
        endpoint->sendToHost (internalOutputs.data(), kNumIoChannels, n);

    // The output recorder takes every block: its retro buffer keeps the last seconds.
    if (outputRecorder != nullptr)
        outputRecorder->pushBlock (internalOutputs.data(), kNumIoChannels, n);

    // Every device output is zeroed first so unmapped ones are silent. Then internal channel j
    // goes to device channel map[j].
    const auto copyOut = [&] (const auto& map) {
        const int count = std::min ((int) map.size(), numDeviceOutputs);
        for (int j = 0; j < numDeviceOutputs; ++j)
            if (deviceOutputs[j] != nullptr)
                std::fill (deviceOutputs[j], deviceOutputs[j] + n, 0.0f);
        for (int j = 0; j < count; ++j)
        {
            const int target = map[(size_t) j];
            if (target < numDeviceOutputs && deviceOutputs[target] != nullptr)
                std::copy (internalOutputs[(size_t) j], internalOutputs[(size_t) j] + n, deviceOutputs[target]);
        }
    };
    if (variant == 1)
        copyOut (outMapVariant1);
    else
        copyOut (outMapVariant0);

    // The exchange clears the request, so each request yields at most one snapshot.
    if (scopeRequest.exchange (0) != 0)
        takeScopeSnapshot (selectedSlot, n);
}

// Once a second's worth of samples has passed, publishes the call count. At 48000 Hz with
// 512-sample blocks, the 94th call reaches 48128, publishes 94 and restarts at 0, dropping the 128
// extra samples. secondsElapsed is the wall time since the last publish, truncated to whole
// seconds.
void AudioMaster::updateStatistics (int n) noexcept
{
    ++calls;
    totalCalls.fetch_add (1, std::memory_order_relaxed);
    if (n != blockSize)
        sizeMismatches.fetch_add (1, std::memory_order_relaxed);
    samplesCounted += n;
    if ((float) samplesCounted >= (float) sampleRate)
    {
        samplesCounted = 0;
        callsInLastSecond.store (calls, std::memory_order_relaxed);
        calls = 0;
        const auto now = nowUs();
        secondsElapsed.store ((int) ((now - lastStatisticsTimeUs) / 1000000), std::memory_order_relaxed);
        lastStatisticsTimeUs = now;
    }
}

void AudioMaster::renderTestSignal (int n) noexcept
{
    const float a = oscillatorA;
    float s = oscillatorS, c = oscillatorC;
    for (int i = 0; i < n; ++i)
    {
        // The new s feeds the update of c, which keeps the coupled oscillator's amplitude steady.
        // State carries across blocks, and every internal output gets the same sample.
        s = std::fma (-a, c, s);
        c = std::fma (a, s, c);
        for (auto* out : internalOutputs)
            out[i] = s;
    }
    oscillatorS = s;
    oscillatorC = c;
}

// Sums the routed inputs into each output and scales by one over the number of inputs when there
// is more than one. Three inputs are each scaled by 1/3.
void AudioMaster::applyMonitor (int n) noexcept
{
    for (int o = 0; o < kMonitorOutputs; ++o)
    {
        float* out = internalOutputs[(size_t) o];
        int routed = 0;
        for (int i = 0; i < kMonitorInputs; ++i)
        {
            if (monitorRoutes[(size_t) i][(size_t) o].get() == 0)
                continue;
            const float* in = internalInputs[(size_t) i];
            if (routed++ == 0)
                std::copy (in, in + n, out);
            else
                for (int k = 0; k < n; ++k)
                    out[k] += in[k];
        }
        if (routed > 1)
        {
            const float gain = 1.0f / (float) routed;
            for (int k = 0; k < n; ++k)
                out[k] *= gain;
        }
    }
}

void AudioMaster::takeScopeSnapshot (int selectedSlot, int n) noexcept
{
    auto& scope = host->getScopeData();
    // Skipped while the previous snapshot is still flagged complete, or when the block is longer
    // than the scope's buffers.
    if (scope.complete.isRaised() || n > scope.allocatedSamples)
        return;
    auto& engine = host->getEngine();
    scope.numInputs = kNumIoChannels;
    scope.numOutputs = kNumIoChannels;
    scope.numSamples = n;
    const auto copyOrClear = [n] (const float* from, std::vector<float>& to) {
        if (from != nullptr)
            std::copy (from, from + n, to.begin());
        else
            std::fill (to.begin(), to.begin() + n, 0.0f);
        return from != nullptr;
    };
    const int target = scope.scopeTarget.load (std::memory_order_relaxed);
    // Target modulation is taken only with a slot selected and a valid target. The has-flags tell
    // a reader whether it got data or zeros.
    scope.hasTargetModulation = copyOrClear (isSlot (selectedSlot) && isTarget (target) ? engine.modulationInput (selectedSlot, target) : nullptr,
                                             scope.targetModulation);
    scope.hasProbeModulation = copyOrClear (isSlot (selectedSlot) ? engine.modulationInput (selectedSlot, ScopeData::kProbeTarget) : nullptr,
                                            scope.probeModulation);
    for (int c = 0; c < kNumIoChannels; ++c)
    {
        copyOrClear (engine.scopeChannel (c), scope.slotOutputs[(size_t) c]);
        copyOrClear (internalInputs[(size_t) c], scope.inputs[(size_t) c]);
        copyOrClear (internalOutputs[(size_t) c], scope.outputs[(size_t) c]);
    }
    // Raised last, after every buffer is written.
    scope.complete.raise();
}

//==============================================================================
AudioMaster::Statistics AudioMaster::getStatistics() const noexcept
{
    // Each field is loaded separately, so the values need not come from the same callback.
    return { callsInLastSecond.load (std::memory_order_relaxed), secondsElapsed.load (std::memory_order_relaxed),
             sizeMismatches.load (std::memory_order_relaxed), blockSize, totalCalls.load (std::memory_order_relaxed) };
}

void AudioMaster::printStatistics()
{
    const auto s = getStatistics();
    std::printf (" elapsed: %d device buff size: %d buff size mismatches: %d num calls: %d\n", s.secondsElapsed, s.blockSize,
                 s.sizeMismatches, s.callsInLastSecond);
    std::fflush (stdout);
}
} // namespace sonavor
