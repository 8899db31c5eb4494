// The rule every encoder-driven value follows: a step per increment, a snap to the step
// when the encoder comes to rest, then a clamp to the range or a wrap around it.
#pragma once

namespace sonavor
{
/** The value after one encoder step: current + step x increment; on the final step
    (isFinal, the encoder has come to rest) rounded to the nearest multiple of step (a step
    of 0 or less never snaps); then, with wrap false, clamped to [minimum, maximum], with
    wrap true a value above the maximum becoming the minimum and one below the minimum the
    maximum. No allocation, any thread. */
float valueRule (float current, float increment, float step, float minimum, float maximum, bool isFinal,
                 bool wrap) noexcept;
} // namespace sonavor
