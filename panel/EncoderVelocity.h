// Encoder acceleration: turns one block's detents into a decaying, speed-dependent increment.
#pragma once

#include "panel/EncoderButtonDataZuna.h"

namespace sonavor
{
/** The outcome of one block for one encoder. */
struct EncoderStep
{
    bool emitted = false; // false: the encoder is at rest and nothing is passed on
    float increment = 0.0f;
    bool isFinal = false; // the encoder has come to rest: increment 0, snap the value to its step
};

/** The velocity of one encoder. Each detent adds 0.04 when turned slowly and up to about
    five times that when the detents follow each other within a millisecond; the velocity
    then decays by 0.94 per block, and when it falls below 0.001 one final step closes the
    movement. Audio thread only. */
class EncoderVelocity
{
public:
    static constexpr float kDecayPerBlock = 0.94f;
    static constexpr float kSlowGain = 0.04f;
    static constexpr float kRestThreshold = 0.001f;

    /** Gain per detent for a mean interval between detents in ms (0: none was short). */
    static float gainFor (float averageIntervalMs) noexcept;

    /** Advances one block with what the encoder read in it. Audio thread; no allocation. */
    EncoderStep advance (const EncoderRead& read) noexcept;

    float getVelocity() const noexcept { return velocity; }

private:
    float velocity = 0.0f;
};
} // namespace sonavor
