// Building blocks of the reverb: prime line lengths, delay buffers with plain and
// all-pass interpolated reads, random-period modulators and shelving sections.
#include "engine/modules/ReverbParts.h"

#include <algorithm>
#include <cmath>

namespace sonavor
{
// Values below 2 start the search at 2. For example, 57.43 rounds up to 58, which is even, so the
// search moves on and returns 59.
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
{
    // Lengths below 2 become 2, so lastPosition is at least 1 and spanEntries at least 0, which
    // keeps the reads' 1..size - 1 limit non-empty.
    const int length = std::max (lengthEntries, 2);
    storage = std::make_unique<float[]> (2 * (std::size_t) length);  // zeroed
    ring.buffer = storage.get();
    ring.length = length;
    ring.lastPosition = (float) (length - 1);
    ring.spanEntries = (float) (length - 2);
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

//==============================================================================
ReverbTankBank::ReverbTankBank (const std::array<int, kLanes>& lineLengths, float rateHz,
                                const std::array<std::uint32_t, kLanes>& modulatorSeeds,
                                const std::array<std::uint32_t, kLanes>& noiseSeeds)
{
    auto& l = lines;
    l.a = 1.2348e8f / rateHz;
    l.b = 1.0f / (1.2348e8f / rateHz + 1.0f);
    l.c = 1.1025e9f / rateHz;
    l.e = 4.41e7f / rateHz;
    // At 44100 Hz, t is 10, so the noise moves each sample as noise = (u + 10 * noise) / 11.
    l.t = 441000.0f / rateHz;
    l.tPlusOne = 441000.0f / rateHz + 1.0f;
    for (int lane = 0; lane < kLanes; ++lane)
    {
        const int length = std::max (lineLengths[(std::size_t) lane], 2);
        lengths[(std::size_t) lane] = length;
        l.lastPosition[lane] = (float) (length - 1);
        l.span[lane] = (float) (length - 2);
        l.noiseState[lane] = noiseSeeds[(std::size_t) lane];
        l.triangleState[lane] = modulatorSeeds[(std::size_t) lane];
        // The shared buffer needs as many rows as the longest line, because every lane writes the
        // same row.
        l.rows = std::max (l.rows, length);
    }
    storage = std::make_unique<float[]> ((std::size_t) l.rows * kLanes);  // zeroed
    l.storage = storage.get();
    // Triangles start at 0, so the first modulate finds every lane at the bottom and draws an
    // upward step from that lane's seed.
    l.interpolatorState = l.damped = l.noise = l.triangle = l.triangleStep = l.smoothed = Floats {};
}

//==============================================================================
template <typename Sample>
void ShelvingSection<Sample>::configure (float cornerHz, float gainDb, float rateHz) noexcept
{
    // Corner starts at -1, so the first call with any non-negative corner computes the
    // coefficients.
    if (cornerHz == corner && gainDb == gain)
        return;
    corner = cornerHz;
    gain = gainDb;

    // A is 10^(gain / 40): for 6 dB it is about 1.41, and for 0 dB it is 1, where the shelf passes
    // the signal unchanged.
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
    // Dividing by a0 leaves recurse with no leading coefficient. Each value is put in both lanes
    // so that left and right share it.
    c.b0 = inEveryLane ((float) (nb0 / na0));
    c.b1 = inEveryLane ((float) (nb1 / na0));
    c.b2 = inEveryLane ((float) (nb2 / na0));
    c.a1 = inEveryLane ((float) (na1 / na0));
    c.a2 = inEveryLane ((float) (na2 / na0));
}

// configure is defined only in this file, so this line builds it for the pair section.
template class ShelvingSection<ReverbPair>;
} // namespace sonavor
