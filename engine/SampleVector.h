// Four samples at a time for the hot per-block loops, with the limits those loops apply.
// Compilers do not turn std::clamp into the vector unit's min and max (they differ for
// signed zeros and NaN in general), although with the operand orders below the results
// are the same as std::clamp's for every input; so the loops that clamp use these.
#pragma once

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

#include <algorithm>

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
