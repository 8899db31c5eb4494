// The hottest loops are compiled twice on x86-64: for the baseline instruction set, and for
// AVX2, whose vectors are twice as wide, chosen at run time where the processor has it.
// AVX2 alone brings no fused multiply-add, so the compiler cannot contract a * b + c into
// one rounding: every lane of the wider code rounds exactly as the baseline code does, and
// both give the same results bit for bit. Elsewhere (the ARM board, or a build whose
// baseline already has AVX2) there is one version of each loop.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__AVX2__)
    #define SONAVOR_WIDE_VECTORS 1
    // The wider version of a function; it may inline the baseline's inline functions.
    #define SONAVOR_WIDE [[gnu::target ("avx2")]]
#else
    #define SONAVOR_WIDE_VECTORS 0
    #define SONAVOR_WIDE
#endif

namespace sonavor
{
// A vector of one float per lane, for loops that run 4 lanes side by side in the baseline
// version and 8 in the wider one. (An alias whose vector size depended on kLanes would
// lose its vector attribute, hence the specialisations.)
template <int kLanes>
struct LaneFloats;
template <>
struct LaneFloats<4>
{
    using Type = float __attribute__ ((vector_size (16)));
};
template <>
struct LaneFloats<8>
{
    using Type = float __attribute__ ((vector_size (32)));
};

// Whether any lane of a comparison's mask (all ones or all zeros in each lane) is set: the
// mask read as 64-bit words, with no lane-by-lane extraction. By reference: callers are
// compiled for either vector width, whose conventions for passing 32-byte vectors differ.
template <typename Mask>
[[gnu::always_inline]] inline bool anyLaneSet (const Mask& mask) noexcept
{
    static_assert (sizeof (Mask) % sizeof (std::uint64_t) == 0, "whole 64-bit words");
    std::uint64_t words[sizeof (Mask) / sizeof (std::uint64_t)];
    std::memcpy (words, &mask, sizeof (words));
    std::uint64_t any = 0;
    for (const std::uint64_t w : words)
        any |= w;
    return any != 0;
}
} // namespace sonavor

namespace sonavor::wideVectors
{
// True where the wider versions exist and run: the processor has AVX2 and they have not
// been turned off. Any thread; read at each call of a dispatching function.
bool enabled() noexcept;
// Turns the wider versions off (or on again, where the processor has them), so that the
// baseline versions can be checked on a processor that would otherwise never run them.
void setEnabled (bool on) noexcept;
// Whether the processor has what the wider versions need (false where there are none).
bool available() noexcept;
} // namespace sonavor::wideVectors
