// Four samples at a time for the hot per-block loops, with the limits those loops apply.
// Compilers do not turn std::clamp into the vector unit's min and max (they differ for
// signed zeros and NaN in general), although with the operand orders below the results
// are the same as std::clamp's for every input; so the loops that clamp use these.
#pragma once

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace sonavor::samples
{
#if defined(__SSE2__)
struct Vec
{
    __m128 v;
};
inline Vec load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
inline void store (float* p, Vec x) noexcept { _mm_storeu_ps (p, x.v); }
inline Vec splat (float x) noexcept { return { _mm_set1_ps (x) }; }
inline Vec operator+ (Vec a, Vec b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
inline Vec operator- (Vec a, Vec b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
inline Vec operator* (Vec a, Vec b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
// As std::clamp (v, lo, hi): maxps (lo, v) is lo > v ? lo : v, minps (hi, w) is hi < w ? hi : w.
inline Vec clamp (Vec v, Vec lo, Vec hi) noexcept { return { _mm_min_ps (hi.v, _mm_max_ps (lo.v, v.v)) }; }
// As clamp, except that NaN gives lo: maxps (v, lo) is v > lo ? v : lo. (With a lower
// bound of zero a -0 would come out +0; the modulation's bound is -1.)
inline Vec clampNanLow (Vec v, Vec lo, Vec hi) noexcept { return { _mm_min_ps (_mm_max_ps (v.v, lo.v), hi.v) }; }
inline constexpr int kWidth = 4;
#elif defined(__GNUC__)
// Elsewhere (the ARM board's NEON) four lanes of the compiler's generic vectors, with the
// comparisons of the SSE instructions above, so that the limits give the same results.
using Float4 = float __attribute__ ((vector_size (16)));
struct Vec
{
    Float4 v;
};
inline Vec load (const float* p) noexcept
{
    Float4 x;
    std::memcpy (&x, p, sizeof (x));
    return { x };
}
inline void store (float* p, Vec x) noexcept { std::memcpy (p, &x.v, sizeof (x.v)); }
inline Vec splat (float x) noexcept { return { Float4 { x, x, x, x } }; }
inline Vec operator+ (Vec a, Vec b) noexcept { return { a.v + b.v }; }
inline Vec operator- (Vec a, Vec b) noexcept { return { a.v - b.v }; }
inline Vec operator* (Vec a, Vec b) noexcept { return { a.v * b.v }; }
// maxps (a, b) is a > b ? a : b and minps (a, b) is a < b ? a : b, lane by lane.
inline Vec clamp (Vec v, Vec lo, Vec hi) noexcept
{
    const Float4 w = lo.v > v.v ? lo.v : v.v;
    return { hi.v < w ? hi.v : w };
}
inline Vec clampNanLow (Vec v, Vec lo, Vec hi) noexcept
{
    const Float4 w = v.v > lo.v ? v.v : lo.v;
    return { w < hi.v ? w : hi.v };
}
inline constexpr int kWidth = 4;
#else
// One sample at a time elsewhere; the same results.
struct Vec
{
    float v;
};
inline Vec load (const float* p) noexcept { return { *p }; }
inline void store (float* p, Vec x) noexcept { *p = x.v; }
inline Vec splat (float x) noexcept { return { x }; }
inline Vec operator+ (Vec a, Vec b) noexcept { return { a.v + b.v }; }
inline Vec operator- (Vec a, Vec b) noexcept { return { a.v - b.v }; }
inline Vec operator* (Vec a, Vec b) noexcept { return { a.v * b.v }; }
inline Vec clamp (Vec v, Vec lo, Vec hi) noexcept { return { std::clamp (v.v, lo.v, hi.v) }; }
inline Vec clampNanLow (Vec v, Vec lo, Vec hi) noexcept { return { v.v != v.v ? lo.v : std::clamp (v.v, lo.v, hi.v) }; }
inline constexpr int kWidth = 1;
#endif

// Runs body (j) for j = 0, kWidth, 2 kWidth ... while a whole vector fits, then tail (j)
// for each remaining sample.
template <typename Body, typename Tail>
inline void forBlock (int numSamples, Body&& body, Tail&& tail) noexcept
{
    int j = 0;
    for (; j + kWidth <= numSamples; j += kWidth)
        body (j);
    for (; j < numSamples; ++j)
        tail (j);
}
} // namespace sonavor::samples
