// What the controller uses of the front panel: encoder steps once per block, key masks per tick.
#include "panel/FrontPanel.h"

namespace sonavor
{
FrontPanel::FrontPanel (const sonavor::SystemRoot& root) : reader (root) {}

void FrontPanel::processEncoders (EncoderListener& listener) noexcept
{
    for (int encoder = 0; encoder < kNumEncoders; ++encoder)
    {
        const auto read = reader.readEncoder (encoder);
        auto& count = counters[(std::size_t) encoder];
        // The counters are atomics bumped on the audio thread with relaxed order.
        // getEncoderCounters reads them from other threads as plain tallies.
        if (read.dropped)
            count.droppedNotices.fetch_add (1, std::memory_order_relaxed);
        if (read.otherEvent)
            count.otherEvents.fetch_add (1, std::memory_order_relaxed);

        // advance runs every block, even with no motion, so the velocity keeps decaying and the
        // final rest step is emitted.
        const auto step = velocities[(std::size_t) encoder].advance (read);
        if (step.emitted)
            listener.encoderMoved (encoder, step.increment, step.isFinal);
    }
}

void FrontPanel::readKeys() noexcept
{
    // Each call takes at most one record from each key device, so a burst of key records is
    // drained over several ticks.
    keyMatrix.apply (reader.readKeyMatrix());
    pushKeys.apply (reader.readPushKey());
}

EncoderCounters FrontPanel::getEncoderCounters (int encoder) const noexcept
{
    if (encoder < 0 || encoder >= kNumEncoders)
        return {};
    const auto& count = counters[(std::size_t) encoder];
    return { count.droppedNotices.load (std::memory_order_relaxed),
             count.otherEvents.load (std::memory_order_relaxed) };
}
} // namespace sonavor
