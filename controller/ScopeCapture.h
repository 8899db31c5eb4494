// The scope hand-off: the audio side fills one snapshot when asked, the controller's
// tick hands it to the screen and asks for the next.
#pragma once

#include "engine/EngineConstants.h"

#include <atomic>
#include <vector>

namespace sonavor
{
// One snapshot of a block: the two modulation inputs the scope follows, the selected
// slot's 24 outputs, the 24 internal inputs and the 24 internal outputs.
struct ScopeFrame
{
    static constexpr int kChannels = kNumIoChannels;

    int numSamples = 0;
    int blockSize = 0;                 // samples each channel has room for
    std::vector<float> modulationA;    // chosen scope target of the selected slot
    std::vector<float> modulationB;    // target 43 of the selected slot
    std::vector<float> slotOutputs;    // kChannels x blockSize
    std::vector<float> inputs;
    std::vector<float> outputs;

    float* slotOutput (int channel) noexcept { return slotOutputs.data() + (size_t) channel * (size_t) blockSize; }
    float* input (int channel) noexcept { return inputs.data() + (size_t) channel * (size_t) blockSize; }
    float* output (int channel) noexcept { return outputs.data() + (size_t) channel * (size_t) blockSize; }
    const float* slotOutput (int channel) const noexcept { return slotOutputs.data() + (size_t) channel * (size_t) blockSize; }
    const float* input (int channel) const noexcept { return inputs.data() + (size_t) channel * (size_t) blockSize; }
    const float* output (int channel) const noexcept { return outputs.data() + (size_t) channel * (size_t) blockSize; }
};

// One state word moves the frame between the threads: requested (message thread) ->
// filling (audio thread, which alone writes the frame) -> ready (audio thread) -> read by
// the message thread, which alone asks for the next one. So neither side ever touches the
// frame while the other may.
class ScopeCapture
{
public:
    // Allocates the frame for blocks of blockSize samples; with the audio device stopped.
    void prepare (int blockSize);

    // Audio thread: true when a snapshot was asked for; the caller then fills frame()
    // for numSamples (at most the prepared block size) and calls publish().
    bool beginCapture (int numSamples) noexcept;
    ScopeFrame& frame() noexcept { return snapshot; }
    void publish() noexcept { state.store (ready, std::memory_order_release); }

    // Message thread: the finished snapshot, or nullptr; valid until request().
    const ScopeFrame* takeSnapshot() const noexcept
    {
        return state.load (std::memory_order_acquire) == ready ? &snapshot : nullptr;
    }
    // Message thread: asks the audio side for the next snapshot (after a finished one has
    // been read, or when none was asked for); a capture in progress is left alone.
    void request() noexcept
    {
        int expected = ready;
        if (! state.compare_exchange_strong (expected, requested, std::memory_order_acq_rel))
        {
            expected = idle;
            state.compare_exchange_strong (expected, requested, std::memory_order_acq_rel);
        }
    }

private:
    enum : int { idle, requested, filling, ready };

    ScopeFrame snapshot;
    std::atomic<int> state { idle };
};
} // namespace sonavor
