// A fixed-size queue of parameter changes from one producer thread to the processing.
#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace sonavor
{
// Single producer, single consumer, allocation- and lock-free. The consumer is whichever
// thread processes the slot; the engine hands a slot from one cycle's thread to the
// next with release/acquire ordering, so consecutive consumers see each other's reads.
class PanelEventQueue
{
public:
    // Parameter indices of the plug-in control protocol: 0..3 encoders, 4..7 push keys,
    // 8..21 panel keys.
    static constexpr int kNumParameters = 22;
    static constexpr int kCapacity = 64;

    struct Event
    {
        int parameter = 0;
        float value = 0.0f;
    };

    // Producer thread. False (the event is dropped) when the queue is full.
    bool push (int parameter, float value) noexcept
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 < 1)
            return false;
        events[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = { parameter, value };
        return true;
    }

    // Consumer thread: calls fn (event) for every queued event, oldest first.
    template <typename Fn>
    void drain (Fn&& fn) noexcept
    {
        const auto ready = fifo.getNumReady();
        if (ready <= 0)
            return;
        const auto scope = fifo.read (ready);
        for (int i = 0; i < scope.blockSize1; ++i)
            fn (events[(size_t) (scope.startIndex1 + i)]);
        for (int i = 0; i < scope.blockSize2; ++i)
            fn (events[(size_t) (scope.startIndex2 + i)]);
    }

private:
    juce::AbstractFifo fifo { kCapacity };
    std::array<Event, kCapacity> events {};
};
} // namespace sonavor
