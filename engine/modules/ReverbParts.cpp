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
ReverbDelay::ReverbDelay (int length) { buffer.assign ((std::size_t) std::max (length, 2), 0.0f); }

float ReverbDelay::behind (int e) const noexcept
{
    const int i = writePosition - e;
    return buffer[(std::size_t) (i < 0 ? i + size() : i)];
}

float ReverbDelay::readInterpolated (float position) noexcept
{
    // 1..size - 1: both taps inside one wrap, never the entry about to be overwritten.
    if (! (position >= 1.0f))
        position = 1.0f;
    position = std::min (position, (float) (size() - 1));
    const int e = (int) position;
    const float fraction = position - (float) e;
    const float y = (fraction - 1.0f) * interpolatorState + (1.0f - fraction) * behind (e) + behind (e + 1);
    interpolatorState = y;
    return y;
}

void ReverbDelay::write (float x) noexcept
{
    buffer[(std::size_t) writePosition] = x;
    if (++writePosition >= size())
        writePosition = 0;
}

//==============================================================================
RandomModulator::RandomModulator (float rateHz, std::uint32_t seed) noexcept
    : state (seed),
      a (1.2348e8f / rateHz),
      b (1.0f / (1.2348e8f / rateHz + 1.0f)),
      c (1.1025e9f / rateHz),
      e (4.41e7f / rateHz),
      t (441000.0f / rateHz)
{
}

float RandomModulator::uniform() noexcept
{
    state *= 16807u;
    return (float) (state & 0x7FFFFFFFu) * (1.0f / 2147483648.0f);
}

void RandomModulator::redrawHalfPeriod (float direction) noexcept
{
    const float period = std::floor (e + c * uniform());
    step = direction / period;
}

float RandomModulator::advanceTriangle() noexcept
{
    if (value >= 1.0f)
        redrawHalfPeriod (-1.0f);
    else if (value <= 0.0f)
        redrawHalfPeriod (1.0f);
    value += step;
    smoothed = (value + a * smoothed) * b;
    return smoothed;
}

float RandomModulator::advanceNoise() noexcept
{
    noise = (uniform() + noise * t) / (t + 1.0f);
    return noise;
}

//==============================================================================
void ShelvingSection::configure (float cornerHz, float gainDb, float rateHz) noexcept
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
    b0 = (float) (nb0 / na0);
    b1 = (float) (nb1 / na0);
    b2 = (float) (nb2 / na0);
    a1 = (float) (na1 / na0);
    a2 = (float) (na2 / na0);
}

float ShelvingSection::process (float x) noexcept
{
    // Every bend is applied before the sample enters the history, so the history holds the
    // same values the section was fed and the section stays the identity on the bent
    // signal. Bending values already in the history would feed a small one-signed error
    // into the recursion, whose gain at DC grows with (rate / corner)^2: an offset that
    // the tank accumulated to a quarter of full scale at 192 kHz.
    float x0 = bends.bendsNewest ? bend (x, bends.newest) : x;
    x0 = bend (bend (x0, bends.previous), bends.older);
    const float y = b0 * x0 + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x0;
    y2 = y1;
    y1 = y;
    return y;
}
} // namespace sonavor
