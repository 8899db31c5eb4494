// The eight built-in grain window shapes shared by every granular slot.
#include "engine/modules/GrainWindows.h"

#include <algorithm>
#include <cmath>

namespace sonavor
{
// The function-local static is built on the first call, and C++ runs that initialisation once even
// if threads race. Every later call returns the same table.
const GrainWindows& GrainWindows::builtIn()
{
    static const GrainWindows table;
    return table;
}

double GrainWindows::shapeValue (int shape, int n) noexcept
{
    constexpr double N = kShapeFrames;
    // With h = pi / (N - 1), cos 2nh runs one full period from n = 0 to n = N - 1, so each cosine
    // sum starts and ends at the same value.
    const double h = juce::MathConstants<double>::pi / (N - 1.0);
    const auto c = [n, h] (double k) { return std::cos (k * n * h); };
    switch (shape)
    {
        case 0:
        {
            // edge = 307200 / 10 = 30720. Frame 0 gives 0, frame 30719 gives 30719/30720, and the
            // last frame, 307199, gives 0 again.
            const int edge = kShapeFrames / 10;
            if (n < edge)
                return (double) n / edge;
            if (n >= kShapeFrames - edge)
                return (double) (kShapeFrames - 1 - n) / edge;
            return 1.0;
        }
        case 1: return 1.0 - std::abs (2.0 / (N - 1.0) * (n - (N - 1.0) / 2.0));
        case 2: return (1.0 - c (2.0)) / 2.0;
        case 3: return 0.54 - 0.46 * c (2.0);
        case 4: return 0.42 - 0.5 * c (2.0) + 0.08 * c (4.0);
        case 5: return 0.35875 - 0.48829 * c (2.0) + 0.14128 * c (4.0) - 0.01168 * c (6.0);
        // At the centre, where cos 2nh = -1, this sums to 1 + 1.93 + 1.29 + 0.388 + 0.028 = 4.636.
        // It dips below zero elsewhere, which is why the peak is taken over magnitudes.
        case 6: return 1.0 - 1.93 * c (2.0) + 1.29 * c (4.0) - 0.388 * c (6.0) + 0.028 * c (8.0);
        case 7: return std::sin (n * h);
        default: return 0.0;
    }
}

GrainWindows::GrainWindows() : frames (1, kNumShapes * kShapeFrames)
{
    float* out = frames.getWritePointer (0);
    for (int shape = 0; shape < kNumShapes; ++shape)
    {
        float* s = out + (size_t) shape * kShapeFrames;
        double peak = 0.0;
        for (int n = 0; n < kShapeFrames; ++n)
        {
            const double v = shapeValue (shape, n);
            peak = std::max (peak, std::abs (v));
            s[n] = (float) v;
        }
        // Dividing by the peak brings each shape's largest magnitude to 1; flat top, for example,
        // is scaled by about 1/4.636. A shape that is zero throughout is left as it is.
        const double gain = peak > 0.0 ? 1.0 / peak : 1.0;
        for (int n = 0; n < kShapeFrames; ++n)
            s[n] = (float) (s[n] * gain);
    }
}
} // namespace sonavor
