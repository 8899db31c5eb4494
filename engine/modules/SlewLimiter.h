// A slew limiter: moves a value toward a target by at most a fixed step per sample.
#pragma once

namespace sonavor
{
struct SlewLimiter
{
    float step = 0.0f;     // largest change per sample
    float current = 0.0f;

    // Moves current toward the target by at most step, stopping at the target (audio thread).
    float moveToward (float target) noexcept
    {
        if (current < target)
            current = current + step < target ? current + step : target;
        else if (current > target)
            current = current - step > target ? current - step : target;
        return current;
    }
};
} // namespace sonavor
