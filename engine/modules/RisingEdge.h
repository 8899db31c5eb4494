// Upward threshold crossings, as the clock, gate and trigger inputs of the sequencer family see them.
#pragma once

namespace sonavor
{
// Threshold of every clock and trigger input of STE and ARP.
inline constexpr float kClockThreshold = 0.25f;

// True when an input moves from below the threshold to at or above it; a value that is
// not a number never rises.
inline bool risesThrough (float previous, float current, float threshold = kClockThreshold) noexcept
{
    return previous < threshold && current >= threshold;
}
} // namespace sonavor
