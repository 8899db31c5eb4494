// The USB gadget's sound card callback and its two block queues.
#include "devices/AudioSlave.h"

#include "devices/RealtimePriority.h"
#include "devices/UsbGadget.h"
#include "engine/ProcessExit.h"

namespace sonavor
{
AudioSlave::AudioSlave (AudioMasterHost* h) : host (h)
{
    juce::Logger::writeToLog ("instantiating AudioSlave");
}

AudioSlave::~AudioSlave() = default;

void AudioSlave::loadDevice (const juce::String& productId, const juce::String& rate, const juce::String& channelMask)
{
    // Each call builds a fresh gadget rooted at the system root read from the environment, so
    // nothing is kept between loads.
    UsbGadget (SystemRoot::fromEnvironment()).load (productId, rate, channelMask);
}

void AudioSlave::writeStartupGadgetScript()
{
    UsbGadget (SystemRoot::fromEnvironment()).writeStartupScript();
}

//==============================================================================
void AudioSlave::audioDeviceAboutToStart (juce::AudioIODevice* newDevice)
{
    // The device is stored first so that audioDeviceError can name it; with a null device the
    // channel counts and block size stay 0, which prepares both queues empty.
    device = newDevice;
    int inputs = 0, outputs = 0, blockSize = 0;
    if (device != nullptr)
    {
        sampleRate.store (device->getCurrentSampleRate());
        blockSize = device->getCurrentBufferSizeSamples();
        inputs = device->getActiveInputChannels().countNumberOfSetBits();
        outputs = device->getActiveOutputChannels().countNumberOfSetBits();
    }
    activeInputs.store (inputs);
    activeOutputs.store (outputs);
    // Cleared at every start, so the first block after each restart asks for real-time priority
    // again.
    realtimeRequested = false;
    // Blocks from the host arrive on the device's inputs and blocks for the host leave on its
    // outputs, so each queue is sized by that side's active channel count.
    fromHost.prepare (inputs, blockSize);
    toHost.prepare (outputs, blockSize);
    if (host != nullptr && device != nullptr)
        host->slaveDeviceStarted (*device);
}

void AudioSlave::audioDeviceError (const juce::String& message)
{
    juce::Logger::writeToLog ("Audio Device Error: " + (device != nullptr ? device->getName() : juce::String()) + ": " + message);
    terminateProcess (ExitStatus::slaveDeviceError);
}

void AudioSlave::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                   int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // The flag keeps the priority request to one per start instead of one per block; it is only
    // read and set on the device thread between starts.
    if (realtimeThreads.load (std::memory_order_relaxed) && ! realtimeRequested)
    {
        realtimeRequested = true;
        raiseCurrentThreadToRealtime (kDeviceThreadPriority);
    }
    fromHost.push (inputs, numInputs, numSamples);
    // Copy mode (add false) overwrites the device outputs and zeroes whatever the block does not
    // cover.
    toHost.pop (outputs, numOutputs, numSamples, false);
}

void AudioSlave::mixHostAudioInto (float* const* inputs, int numChannels, int numSamples) noexcept
{
    // Add mode sums the host's audio onto the master's inputs instead of replacing them.
    fromHost.pop (inputs, numChannels, numSamples, true);
}

void AudioSlave::sendToHost (const float* const* outputs, int numChannels, int numSamples) noexcept
{
    toHost.push (outputs, numChannels, numSamples);
}

juce::String AudioSlave::getChannelName (bool isInput, int channel) const
{
    // With 2 active inputs, input channel 1 gives "USB" and channel 2 gives "".
    return channel >= 0 && channel < (isInput ? activeInputs.load() : activeOutputs.load()) ? "USB" : "";
}

//==============================================================================
void AudioSlave::BlockQueue::prepare (int channels, int size)
{
    // Allocated before taking the lock so the audio threads never wait on an allocation; for 2
    // channels and 256 samples this is 2 x 1280 samples, and negative sizes clamp to 0.
    juce::AudioBuffer<float> fresh (std::max (channels, 0), std::max (size, 0) * kSlots);
    fresh.clear();
    {
        const juce::ScopedLock sl (lock);
        // After the swap, fresh holds the old storage and frees it outside the lock when it leaves
        // scope.
        std::swap (storage, fresh);
        blockSize = std::max (size, 0);
        writeIndex = readIndex = filled = 0;
        // -1 means nothing has been read yet, so an empty pop yields silence rather than a stale
        // slot.
        lastRead = -1;
        for (auto& l : lengths)
            l = 0;
        repeated.store (0);
        dropped.store (0);
    }
}

void AudioSlave::BlockQueue::push (const float* const* source, int numChannels, int numSamples) noexcept
{
    const juce::ScopedLock sl (lock);
    // Before prepare, or after a start with no device, there is nowhere to store a block.
    if (blockSize == 0)
        return;
    if (filled == kQueueBlocks)
    {
        // The reader fell a whole queue behind: the oldest block goes, and is what a reader
        // that finds the queue empty repeats, since the block read before it is overwritten now.
        lastRead = readIndex;
        // Example: readIndex 2 with 4 filled puts writeIndex at 1; lastRead becomes 2, readIndex
        // 3, and slot 1 is written.
        readIndex = (readIndex + 1) % kSlots;
        --filled;
        dropped.fetch_add (1, std::memory_order_relaxed);
    }
    // Samples beyond the block size and channels beyond the storage are discarded.
    const int n = std::min (numSamples, blockSize);
    const int channels = std::min (numChannels, storage.getNumChannels());
    for (int c = 0; c < channels; ++c)
    {
        float* block = storage.getWritePointer (c, writeIndex * blockSize);
        if (source[c] != nullptr)
            std::copy (source[c], source[c] + n, block);
        else
            std::fill (block, block + n, 0.0f);
    }
    // The stored length caps what pop later reads from this slot.
    lengths[writeIndex] = std::max (n, 0);
    writeIndex = (writeIndex + 1) % kSlots;
    ++filled;
}

void AudioSlave::BlockQueue::pop (float* const* dest, int numChannels, int numSamples, bool add) noexcept
{
    const juce::ScopedLock sl (lock);
    // Defaults to repeating the last block read when the queue is empty.
    int block = lastRead;
    if (filled > 0)
    {
        block = readIndex;
        readIndex = (readIndex + 1) % kSlots;
        --filled;
        lastRead = block;
    }
    else if (blockSize > 0)
    {
        repeated.fetch_add (1, std::memory_order_relaxed);
    }

    // With no block read yet n is 0, so copying yields silence and adding leaves dest unchanged.
    const int n = block >= 0 ? std::min (numSamples, lengths[block]) : 0;
    const int channels = std::min (numChannels, storage.getNumChannels());
    // Loops over all requested channels, not only stored ones, so surplus output channels still
    // get zeroed.
    for (int c = 0; c < numChannels; ++c)
    {
        if (dest[c] == nullptr)
            continue;
        if (c < channels && n > 0)
        {
            const float* from = storage.getReadPointer (c, block * blockSize);
            if (add)
                juce::FloatVectorOperations::add (dest[c], from, n);
            else
                juce::FloatVectorOperations::copy (dest[c], from, n);
        }
        // A device block must not keep stale samples; the master's inputs keep their own.
        if (! add)
            std::fill (dest[c] + (c < channels ? n : 0), dest[c] + numSamples, 0.0f);
    }
}
} // namespace sonavor
