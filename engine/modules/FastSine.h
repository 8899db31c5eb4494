// A single-precision sine for oscillator phases and filter coefficients, written so that
// loops over blocks of samples vectorise (no library call, no branch).
#pragma once

#include <bit>
#include <cstdint>

namespace sonavor
{
// sin (x) for |x| up to 4 pi (an oscillator's phase 0..2 pi, twice a filter's angle).
// The argument is reduced by the nearest multiple k of pi in four steps, the first three
// of them exact (Cody and Waite), so the result keeps its relative accuracy near the
// zero crossings; sin on -pi/2..pi/2 is then an odd polynomial of degree 11 (minimax on
// the reduced range, 3e-11 below the rounding of its float evaluation), negated for odd k.
// Error against the exact sine, checked for every float of 0..2 pi: at most 1.3e-7 absolute
// and 2.2 units in the last place of the result (the C library's sinf: 0.56). Any thread.
inline float fastSin (float x) noexcept
{
    constexpr float invPi = 0.318309886183790671538f;
    constexpr float roundingShift = 12582912.0f;  // 1.5 * 2^23: the sum is rounded to an integer
    // pi = pi1 + pi2 + pi3 + pi4; the first three have so few bits that k * piN is exact.
    constexpr float pi1 = 3.140625f, pi2 = 9.670257568359375e-4f, pi3 = 6.2771141529083251953e-7f,
                    pi4 = 1.2154201256553420762e-10f;
    constexpr float c3 = -1.666666716e-01f, c5 = 8.333332837e-03f, c7 = -1.984108676e-04f,
                    c9 = 2.753646413e-06f, c11 = -2.408019029e-08f;

    const float shifted = x * invPi + roundingShift;
    const float k = shifted - roundingShift;
    float r = x - k * pi1;
    r = r - k * pi2;
    r = r - k * pi3;
    r = r - k * pi4;
    const float r2 = r * r;
    const float p = (((c11 * r2 + c9) * r2 + c7) * r2 + c5) * r2 + c3;
    const float s = r + r * r2 * p;
    // The lowest bit of the shifted sum is the parity of k: an odd multiple of pi flips the sign.
    const std::uint32_t sign = std::bit_cast<std::uint32_t> (shifted) << 31;
    return std::bit_cast<float> (std::bit_cast<std::uint32_t> (s) ^ sign);
}
} // namespace sonavor
