// What the controller uses of the front panel: encoder steps once per block, key masks per tick.
#pragma once

#include "panel/EncoderButtonDataZuna.h"
#include "panel/EncoderVelocity.h"
#include "panel/KeyMask.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace sonavor
{
/** Receives the encoder steps of one block. Audio thread. */
class EncoderListener
{
public:
    virtual ~EncoderListener() = default;

    /** Encoder 0-3 moved by increment (signed as the kernel reports the turn), or came to
        rest (isFinal, increment 0: snap the value to its step). Called at most once per
        encoder per block, in encoder order, from inside processEncoders. Which encoders count (an exclusive encoder) and
        where the step goes (a parameter, a plug-in) is the listener's decision. Audio thread;
        must not block or allocate. */
    virtual void encoderMoved (int encoder, float increment, bool isFinal) = 0;
};

/** Diagnostic counters of one encoder. */
struct EncoderCounters
{
    std::uint32_t droppedNotices = 0; // blocks in which the kernel reported an overrun
    std::uint32_t otherEvents = 0;    // blocks in which other records (sync reports) were read
};

/** The front panel as the controller drives it.

    Audio thread, once per block: processEncoders (listener).
    Message thread, on the 30 ms tick:
        panel.readKeys();
        if (panel.getPushKeys().hasChanged())  { handle (old, new masks); panel.getPushKeys().commit(); }
        if (panel.getKeyMatrix().hasChanged()) { handle (old, new masks); panel.getKeyMatrix().commit(); }

    Construct and destroy on the message thread while no audio callback runs. */
class FrontPanel
{
public:
    explicit FrontPanel (const sonavor::SystemRoot& root = sonavor::SystemRoot::fromEnvironment());

    /** Reads and accelerates encoders 0 to 3 in turn and hands each step to the listener.
        An idle encoder costs one read system call and reaches no listener. Audio thread,
        once per block; never blocks or allocates. */
    void processEncoders (EncoderListener& listener) noexcept;

    /** Reads at most one record from the push keys and one from the key matrix and applies
        them to the key masks: a key event takes effect on the tick that reads it, so two keys
        pressed together arrive on two successive ticks. Message thread; never blocks. */
    void readKeys() noexcept;

    /** Key masks of the four push keys and of the 18-key matrix. Message thread. */
    KeyMask& getPushKeys() noexcept { return pushKeys; }
    KeyMask& getKeyMatrix() noexcept { return keyMatrix; }

    /** Counters of encoder 0-3 (zero for another index). Any thread. */
    EncoderCounters getEncoderCounters (int encoder) const noexcept;

    const EncoderButtonDataZuna& getReader() const noexcept { return reader; }

private:
    struct Counters
    {
        std::atomic<std::uint32_t> droppedNotices { 0 };
        std::atomic<std::uint32_t> otherEvents { 0 };
    };

    EncoderButtonDataZuna reader;
    std::array<EncoderVelocity, kNumEncoders> velocities;
    std::array<Counters, kNumEncoders> counters;
    KeyMask pushKeys { KeyGroup::pushKeys };
    KeyMask keyMatrix { KeyGroup::keyMatrix };
};
} // namespace sonavor
