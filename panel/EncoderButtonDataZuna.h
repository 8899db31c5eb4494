// The front-panel reader: the four rotary encoders, the push keys and the key matrix.
#pragma once

#include "devices/SystemRoot.h"
#include "panel/InputNode.h"
#include "panel/PanelLayout.h"

#include <array>
#include <cstdint>

namespace sonavor
{
/** What one encoder's pending events added up to in one audio block. */
struct EncoderRead
{
    float deltaSum = 0.0f;          // sum of the detents turned, signed
    bool dropped = false;           // the kernel reported an overrun of its event buffer
    bool otherEvent = false;        // a record other than motion or overrun was read
    float averageIntervalMs = 0.0f; // mean time between detents; 0 when none was short
    int motionEvents = 0;           // number of motion records read
};

/** One record read from a key device. */
struct KeyEvent
{
    bool read = false; // a key record (type EV_KEY) was read
    int code = 0;      // Linux key code
    int value = 0;     // 1 pressed, 0 released, 2 auto-repeat
};

/** Opens the six input nodes below the system root once, at construction, and reads them
    without ever blocking. A node that cannot be opened is logged once and stays silent for
    the whole run, like a device that produces no events.

    Threads: construct and destroy on the message thread while no audio callback runs;
    readEncoder only on the audio thread, the key reads only on the message thread. */
class EncoderButtonDataZuna
{
public:
    /** Motion intervals from 1 ms up to this (exclusive, in microseconds) count as a fast turn. */
    static constexpr std::int64_t kFastIntervalLimitUs = 250000;

    explicit EncoderButtonDataZuna (const sonavor::SystemRoot& root = sonavor::SystemRoot::fromEnvironment());

    /** Reads every pending record of encoder 0-3 (as numbered on the panel): one read system
        call per record plus one that finds nothing. An index outside 0-3 reads nothing.
        Audio thread; never blocks or allocates. */
    EncoderRead readEncoder (int encoder) noexcept;

    /** Reads at most one record of the push keys; any record that is not a key event is
        consumed and reported as nothing read. Message thread; never blocks. */
    KeyEvent readPushKey() noexcept { return readKey (kPushKeyDevice); }

    /** As readPushKey, for the key matrix. Message thread; never blocks. */
    KeyEvent readKeyMatrix() noexcept { return readKey (kKeyMatrixDevice); }

    /** Whether device 0-5 was opened at start-up. Any thread. */
    bool isDeviceOpen (int device) const noexcept;

private:
    struct MotionClock
    {
        std::int64_t previousSec = 0, previousUsec = 0;
        std::int64_t intervalSec = 0, intervalUsec = 0;
    };

    KeyEvent readKey (int device) noexcept;

    std::array<InputNode, kNumPanelDevices> nodes;
    std::array<MotionClock, kNumEncoders> clocks; // by rotary device
};
} // namespace sonavor
