// The value rule of the encoders.
#include "panel/ValueRule.h"

#include <algorithm>
#include <cmath>

namespace sonavor
{
float valueRule (float current, float increment, float step, float minimum, float maximum, bool isFinal,
                 bool wrap) noexcept
{
    // Single precision, as the values are stored: ten steps of 0.1 from 0 land on 1.0
    // exactly and do not wrap.
    float value = current + step * increment;
    if (isFinal && step > 0.0f)
        value = std::round (value / step) * step;
    if (! wrap)
        return std::clamp (value, minimum, maximum);
    if (value > maximum)
        return minimum;
    if (value < minimum)
        return maximum;
    return value;
}
} // namespace sonavor
