// A delay line with an all-pass interpolated read that fades out and clears whenever
// its delay changes, with an optional saturating, filtered feedback path.
#include "engine/modules/FadingDelayLine.h"

#include <algorithm>
#include <cmath>

namespace sonavor
{
namespace
{
    // Recursive states below 1e-15 (-300 dB) become 0. A constant or silent input would
    // otherwise let the DC blocker, the filters and the interpolator decay into denormals,
    // which multiply the line's cost many times over.
    float flushTiny (float x) noexcept { return std::abs (x) < 1e-15f ? 0.0f : x; }
} // namespace

float softSaturate (float v) noexcept
{
    // z (a^2 + 3a + 6) / (a (a^2 + 3a + 6) + 12) with z = 2v, a = |z|, written as
    // 1 / (1 + 12 / (a (a^2 + 3a + 6))) so that a huge input gives +-1 rather than inf / inf.
    const float z = 2.0f * v;
    const float a = std::abs (z);
    if (a == 0.0f)
        return 0.0f;
    const float s = 1.0f / (1.0f + 12.0f / (a * (a * a + 3.0f * a + 6.0f)));
    return z < 0.0f ? -s : s;
}

FadingDelayLine::FadingDelayLine (int capacityToUse, float fadeStepToUse)
    : capacity (std::max (capacityToUse, 2)), fadeStep (fadeStepToUse)
{
    buffer.assign ((std::size_t) capacity, 0.0f);
}

void FadingDelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writePosition = capacity - 1;
    interpolatorState = 0.0f;
    hold = false;
}

int FadingDelayLine::indexBehind (int entries) const noexcept
{
    const int i = writePosition - entries;
    return i < 0 ? i + capacity : i;
}

float FadingDelayLine::readInterpolated (float delayInUse) noexcept
{
    // Entry e behind the write position is e samples old, except e = 0, the oldest entry
    // about to be overwritten. Positions are held to 1..capacity - 1: both taps stay inside
    // one wrap, and a delay near 0 reads the newest samples rather than the oldest.
    float position = (float) capacity * delayInUse;
    if (! (position >= 1.0f))
        position = 1.0f;
    position = std::min (position, (float) (capacity - 1));
    const int e = (int) position;
    const float fraction = position - (float) e;
    const float a = buffer[(std::size_t) indexBehind (e)];
    const float b = buffer[(std::size_t) indexBehind (e + 1)];
    const float y = flushTiny (b + (1.0f - fraction) * (a - interpolatorState));
    interpolatorState = y;
    return y;
}

float FadingDelayLine::feedbackPathValue (float x, float out) noexcept
{
    const float u = x + feedback * out;
    const float h = u - dcPreviousInput + (0.9999f - 0.4f * leak) * dcPreviousOutput;
    dcPreviousInput = u;
    dcPreviousOutput = flushTiny (h);
    lowpassState = flushTiny (lowpassState + lowpassCoefficient * (0.5f * h - 0.5f * lowpassState));
    smoothingState = flushTiny (0.875f * lowpassState + 0.125f * smoothingState);
    // A slight loss on the positive side only.
    const float v = smoothingState > 0.0f ? 0.999f * smoothingState : smoothingState;
    const float s = softSaturate (v);
    saturationPeak = std::max (saturationPeak, std::min (std::abs (v - s), 1.0f));
    return s;
}

float FadingDelayLine::process (float x) noexcept
{
    if (hold)
        return 0.0f;

    const bool fading = fadeGain > 0.0f;
    if (! fading)
        latchedDelay = delay;
    const float y = readInterpolated (latchedDelay);

    float out = y;
    float writeGain = 1.0f;
    if (fading)
    {
        fadeGain -= fadeStep;
        // The fade ends at zero as well as below it, so a step that lands exactly on 0
        // still clears the old echoes before the new delay is used.
        if (fadeGain <= 0.0f)
        {
            fadeGain = 0.0f;
            clear();
            out = 0.0f;
            writeGain = 0.0f;
        }
        else
        {
            out = y * fadeGain;
            writeGain = fadeGain;
        }
    }

    const float written = feedbackPathOn ? feedbackPathValue (x, out) : x;
    buffer[(std::size_t) writePosition] = written * writeGain;
    if (++writePosition >= capacity)
        writePosition = 0;
    return out;
}
} // namespace sonavor
