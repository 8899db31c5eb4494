// The front-panel reader: the four rotary encoders, the push keys and the key matrix.
#include "panel/EncoderButtonDataZuna.h"

namespace sonavor
{
// Each device is opened independently. A failure is only logged, and the remaining devices are
// still opened.
EncoderButtonDataZuna::EncoderButtonDataZuna (const sonavor::SystemRoot& root)
{
    for (int device = 0; device < kNumPanelDevices; ++device)
    {
        const auto node = root.map (kPanelDeviceNodes[(std::size_t) device]);
        juce::String error;
        if (! nodes[(std::size_t) device].open (node, error))
            juce::Logger::writeToLog ("EncoderButtonDataZuna: cannot open " + node.getFullPathName()
                                      + " (" + error + "); its controls stay silent");
    }
}

bool EncoderButtonDataZuna::isDeviceOpen (int device) const noexcept
{
    return device >= 0 && device < kNumPanelDevices && nodes[(std::size_t) device].isOpen();
}

EncoderRead EncoderButtonDataZuna::readEncoder (int encoder) noexcept
{
    EncoderRead result;
    if (encoder < 0 || encoder >= kNumEncoders)
        return result;
    // Several encoders may share one input device, so the node and its motion clock are chosen by
    // device, not by encoder index.
    const auto device = (std::size_t) kEncoderDevice[(std::size_t) encoder];
    auto& node = nodes[device];
    auto& clock = clocks[device];

    float intervalSumMs = 0.0f;
    input_event event;
    while (node.readEvent (event))
    {
        if (event.type == EV_REL && event.code == REL_X && event.value != 0)
        {
            const std::int64_t sec = event.input_event_sec;
            const std::int64_t usec = event.input_event_usec;
            // The difference from the previous detent is split into seconds and microseconds with
            // a borrow. Example: from 5.900000 to 6.100000 gives 1 s and -800000 µs, which becomes
            // 0 s and 200000 µs, that is 200 ms.
            clock.intervalSec = sec - clock.previousSec;
            clock.intervalUsec = usec - clock.previousUsec;
            if (clock.intervalUsec < 0)
            {
                clock.intervalUsec += 1000000;
                clock.intervalSec -= 1;
            }
            clock.previousSec = sec;
            clock.previousUsec = usec;

            result.deltaSum += (float) event.value;
            ++result.motionEvents;
            // A long pause (or the first detent after start) starts the average afresh.
            if (clock.intervalSec == 0 && clock.intervalUsec >= 1 && clock.intervalUsec < kFastIntervalLimitUs)
                intervalSumMs += (float) clock.intervalUsec * 0.001f;
            else
                intervalSumMs = 0.0f;
        }
        else if (event.type == EV_SYN && event.code == SYN_DROPPED)
        {
            result.dropped = true;
        }
        else
        {
            result.otherEvent = true;
        }
    }
    if (result.motionEvents > 0)
        result.averageIntervalMs = intervalSumMs / (float) result.motionEvents;
    return result;
}

KeyEvent EncoderButtonDataZuna::readKey (int device) noexcept
{
    input_event event;
    // A record that is not a key event is consumed and yields an empty KeyEvent. Only one record
    // is read per call.
    if (! nodes[(std::size_t) device].readEvent (event) || event.type != EV_KEY)
        return {};
    return { true, event.code, event.value };
}
} // namespace sonavor
