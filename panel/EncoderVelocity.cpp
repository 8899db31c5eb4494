// Encoder acceleration: turns one block's detents into a decaying, speed-dependent increment.
#include "panel/EncoderVelocity.h"

#include <cmath>

namespace sonavor
{
float EncoderVelocity::gainFor (float averageIntervalMs) noexcept
{
    // 250 ms apart gives about the slow gain, 1 ms apart about five times it.
    if (averageIntervalMs == 0.0f)
        return kSlowGain;
    return kSlowGain * (1.0f + (251.0f - averageIntervalMs) / 62.0f);
}

EncoderStep EncoderVelocity::advance (const EncoderRead& read) noexcept
{
    const bool wasAtRest = velocity == 0.0f;
    velocity *= kDecayPerBlock;
    if (read.motionEvents > 0)
        velocity += gainFor (read.averageIntervalMs) * read.deltaSum;

    if (std::abs (velocity) < kRestThreshold)
    {
        velocity = 0.0f;
        if (wasAtRest)
            return {};
        return { true, 0.0f, true };
    }
    return { true, velocity, false };
}
} // namespace sonavor
