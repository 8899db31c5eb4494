// The generic application rules by which a target's modulation becomes a working value.
#pragma once

#include "engine/EngineConstants.h"

#include <algorithm>
#include <cmath>

namespace sonavor::rules
{
// signal: the value itself; 0 once the last route has gone (force carries x = 0).
inline float signal (float x) noexcept { return x; }

// level: the value while modulated; unity once the last route has gone.
inline float level (bool force, float x) noexcept { return force ? 1.0f : x; }

// level-clamped: as level, limited to -1..1.
inline float levelClamped (bool force, float x) noexcept { return force ? 1.0f : std::clamp (x, -1.0f, 1.0f); }

// offset: the stored parameter plus the modulation, limited to the module's range; with
// force (x = 0) it returns to the stored parameter.
inline float offset (float stored, float x, float lo, float hi) noexcept { return std::clamp (stored + x, lo, hi); }

// The exponential pitch factor 2^((x - 0.02325) * 5.301665); 0.918 at x = 0.
inline float pitchFactor (float x) noexcept { return std::exp2 ((x - 0.02325f) * 5.301665f); }

// pitch: base * factor in single precision. A result that is not a normal finite float
// is discarded and false returned, so the previous working frequency stays in force.
inline bool pitchedFrequency (float baseHz, float x, float& resultHz) noexcept
{
    const float f = baseHz * pitchFactor (x);
    if (! isNormalFinite (f))
        return false;
    resultHz = f;
    return true;
}
} // namespace sonavor::rules
