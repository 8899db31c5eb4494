// Clamping that also maps NaN to the lower bound, for stored values that reach indices.
#pragma once

namespace sonavor
{
// lo..hi; NaN (from a stored or loaded value) becomes lo so no index or coefficient is
// ever formed from it.
inline float clampOrLow (float x, float lo, float hi) noexcept
{
    if (! (x >= lo))
        return lo;
    return x > hi ? hi : x;
}
} // namespace sonavor
