// Building blocks of the reverb: prime line lengths, delay buffers with plain and
// all-pass interpolated reads, random-period modulators and shelving sections.
#include "engine/modules/ReverbParts.h"

#include <algorithm>
#include <cmath>

namespace sonavor
{
int nextPrimeAtLeast (double value) noexcept
{
    auto isPrime = [] (int n) {
        if (n < 2)
            return false;
        for (int d = 2; d * d <= n; ++d)
            if (n % d == 0)
                return false;
        return true;
    };
    int n = (int) std::ceil (std::max (value, 2.0));
    while (! isPrime (n))
        ++n;
    return n;
}

//==============================================================================
ReverbPairDelay::ReverbPairDelay (int lengthEntries)
    : length (std::max (lengthEntries, 2)), lastPosition ((float) (length - 1)), spanEntries ((float) (length - 2))
{
    buffer.assign (2 * (std::size_t) length, 0.0f);
}

//==============================================================================
RandomModulatorPair::RandomModulatorPair (float rateHz, std::uint32_t seedLeft, std::uint32_t seedRight) noexcept
    : states { seedLeft, seedRight },
      a (1.2348e8f / rateHz),
      b (1.0f / (1.2348e8f / rateHz + 1.0f)),
      c (1.1025e9f / rateHz),
      e (4.41e7f / rateHz)
{
}

void RandomModulatorPair::redraw (ReverbPairInts down, ReverbPairInts up) noexcept
{
    for (int side = 0; side < 2; ++side)
    {
        if (down[side] == 0 && up[side] == 0)
            continue;
        auto& state = states[(std::size_t) side];
        state *= 16807u;
        const float u = (float) (state & 0x7FFFFFFFu) * (1.0f / 2147483648.0f);
        const float period = std::floor (e + c * u);
        step[side] = (down[side] != 0 ? -1.0f : 1.0f) / period;
    }
}

//==============================================================================
ReverbTankBank::ReverbTankBank (const std::array<int, kLanes>& lineLengths, float rateHz,
                                const std::array<std::uint32_t, kLanes>& modulatorSeeds,
                                const std::array<std::uint32_t, kLanes>& noiseSeeds)
    : a (1.2348e8f / rateHz),
      b (1.0f / (1.2348e8f / rateHz + 1.0f)),
      c (1.1025e9f / rateHz),
      e (4.41e7f / rateHz),
      t (441000.0f / rateHz),
      tPlusOne (441000.0f / rateHz + 1.0f)
{
    for (int lane = 0; lane < kLanes; ++lane)
    {
        const int length = std::max (lineLengths[(std::size_t) lane], 2);
        lengths[lane] = length;
        lastPosition[lane] = (float) (length - 1);
        span[lane] = (float) (length - 2);
        noiseState[lane] = noiseSeeds[(std::size_t) lane];
        triangleState[lane] = modulatorSeeds[(std::size_t) lane];
        rows = std::max (rows, length);
    }
    storage.assign ((std::size_t) rows * kLanes, 0.0f);
    interpolatorState = damped = noise = triangle = triangleStep = smoothed = Floats {};
}

void ReverbTankBank::redraw (const Ints& down, const Ints& up) noexcept
{
    for (int lane = 0; lane < kLanes; ++lane)
    {
        if (down[lane] == 0 && up[lane] == 0)
            continue;
        triangleState[lane] *= 16807u;
        const float u = (float) (triangleState[lane] & 0x7FFFFFFFu) * (1.0f / 2147483648.0f);
        const float period = std::floor (e + c * u);
        triangleStep[lane] = (down[lane] != 0 ? -1.0f : 1.0f) / period;
    }
}

//==============================================================================
template <typename Sample>
void ShelvingSection<Sample>::configure (float cornerHz, float gainDb, float rateHz) noexcept
{
    if (cornerHz == corner && gainDb == gain)
        return;
    corner = cornerHz;
    gain = gainDb;

    const double A = std::sqrt (std::pow (10.0, gainDb / 20.0));
    const double w0 = 2.0 * 3.141592653589793 * cornerHz / rateHz;
    const double cosW = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * 1.05);
    const double twoRootAAlpha = 2.0 * std::sqrt (A) * alpha;
    double nb0, nb1, nb2, na0, na1, na2;
    if (kind == Kind::lowShelf)
    {
        nb0 = A * ((A + 1) - (A - 1) * cosW + twoRootAAlpha);
        nb1 = 2 * A * ((A - 1) - (A + 1) * cosW);
        nb2 = A * ((A + 1) - (A - 1) * cosW - twoRootAAlpha);
        na0 = (A + 1) + (A - 1) * cosW + twoRootAAlpha;
        na1 = -2 * ((A - 1) + (A + 1) * cosW);
        na2 = (A + 1) + (A - 1) * cosW - twoRootAAlpha;
    }
    else
    {
        nb0 = A * ((A + 1) + (A - 1) * cosW + twoRootAAlpha);
        nb1 = -2 * A * ((A - 1) + (A + 1) * cosW);
        nb2 = A * ((A + 1) + (A - 1) * cosW - twoRootAAlpha);
        na0 = (A + 1) - (A - 1) * cosW + twoRootAAlpha;
        na1 = 2 * ((A - 1) - (A + 1) * cosW);
        na2 = (A + 1) - (A - 1) * cosW - twoRootAAlpha;
    }
    c.b0 = inEveryLane ((float) (nb0 / na0));
    c.b1 = inEveryLane ((float) (nb1 / na0));
    c.b2 = inEveryLane ((float) (nb2 / na0));
    c.a1 = inEveryLane ((float) (na1 / na0));
    c.a2 = inEveryLane ((float) (na2 / na0));
}

template class ShelvingSection<ReverbPair>;
} // namespace sonavor
