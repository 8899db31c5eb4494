// Building blocks of the reverb: prime line lengths, delay buffers with plain and
// all-pass interpolated reads, random-period modulators and shelving sections.
#pragma once

#include "engine/WideVectors.h"

#if SONAVOR_WIDE_VECTORS
    #include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sonavor
{
// The smallest prime not below the value (trial division up to the square root).
int nextPrimeAtLeast (double value) noexcept;

// A left and a right sample side by side, computed together lane by lane.
using ReverbPair = float __attribute__ ((vector_size (8)));
using ReverbPairInts = std::int32_t __attribute__ ((vector_size (8)));

// Two circular buffers of the same length, left and right, interleaved, written one pair
// of entries per sample. "e behind" counts back from the write position: e = 0 is the
// entry about to be overwritten (the oldest), e = 1 the newest. Each side keeps its own
// interpolator state; the per-sample operations are inline.
class ReverbPairDelay
{
public:
    explicit ReverbPairDelay (int length);  // allocates, message thread

    int size() const noexcept { return length; }
    ReverbPair behind (int e) const noexcept { return at (index (e)); }
    ReverbPair atWritePosition() const noexcept { return at (writePosition); }
    // All-pass interpolated reads at a position in entries (limited to 1..size - 1), the
    // same for both sides or one per side, using and updating each side's state.
    ReverbPair readInterpolated (float position) noexcept
    {
        const auto [e, fraction] = tap (position);
        const ReverbPair y = (fraction - 1.0f) * interpolatorState + (1.0f - fraction) * behind (e) + behind (e + 1);
        interpolatorState = y;
        return y;
    }
    ReverbPair readInterpolated (ReverbPair positions) noexcept
    {
        // As tap() for each side: 1..size - 1, and not a number reads at 1.
        positions = positions >= 1.0f ? positions : 1.0f;
        positions = lastPosition < positions ? lastPosition : positions;
        const ReverbPairInts e = __builtin_convertvector (positions, ReverbPairInts);
        const ReverbPair fraction = positions - __builtin_convertvector (e, ReverbPair);
        const ReverbPairInts nearIndex = writePosition - e;
        const ReverbPairInts i = nearIndex < 0 ? nearIndex + length : nearIndex;
        const ReverbPairInts farIndex = nearIndex - 1;
        const ReverbPairInts k = farIndex < 0 ? farIndex + length : farIndex;
        const ReverbPair near { buffer[2 * (std::size_t) i[0]], buffer[2 * (std::size_t) i[1] + 1] };
        const ReverbPair far { buffer[2 * (std::size_t) k[0]], buffer[2 * (std::size_t) k[1] + 1] };
        const ReverbPair y = (fraction - 1.0f) * interpolatorState + (1.0f - fraction) * near + far;
        interpolatorState = y;
        return y;
    }
    // Writes at the write position and advances it.
    void write (ReverbPair x) noexcept
    {
        std::memcpy (&buffer[2 * (std::size_t) writePosition], &x, sizeof (x));
        if (++writePosition >= length)
            writePosition = 0;
    }
    // size - 2 as a float: the span of positions that the modulated reads scale.
    float span() const noexcept { return spanEntries; }

private:
    struct Tap
    {
        int e;
        float fraction;
    };
    Tap tap (float position) const noexcept
    {
        // 1..size - 1: both taps inside one wrap, never the entry about to be overwritten.
        if (! (position >= 1.0f))
            position = 1.0f;
        position = std::min (position, lastPosition);
        const int e = (int) position;
        return { e, position - (float) e };
    }
    int index (int e) const noexcept
    {
        const int i = writePosition - e;
        return i < 0 ? i + length : i;
    }
    ReverbPair at (int i) const noexcept
    {
        ReverbPair v;
        std::memcpy (&v, &buffer[2 * (std::size_t) i], sizeof (v));
        return v;
    }

    std::vector<float> buffer;  // 2 x length: left and right of each entry
    int length;
    float lastPosition;  // size - 1
    float spanEntries;   // size - 2
    int writePosition = 0;
    ReverbPair interpolatorState {};
};

// Two generators of the reverb's random modulation, one per side, stepped together: each
// a multiplicative generator state <- state * 16807 (mod 2^32) whose uniform value is
// (state & 0x7FFFFFFF) * 2^-31, driving a triangle between 0 and 1 whose every half period
// is redrawn (E + C * uniform samples), smoothed by a one-pole.
class RandomModulatorPair
{
public:
    RandomModulatorPair (float rateHz, std::uint32_t seedLeft, std::uint32_t seedRight) noexcept;

    // Both triangles one sample on; returns the smoothed values m, left and right.
    ReverbPair advanceTriangles() noexcept
    {
        // A side at the top turns down, one at the bottom turns up.
        const ReverbPairInts down = value >= 1.0f;
        const ReverbPairInts up = value <= 0.0f;
        if ((down[0] | down[1] | up[0] | up[1]) != 0)
            redraw (down, up);
        value += step;
        smoothed = (value + a * smoothed) * b;
        return smoothed;
    }

private:
    void redraw (ReverbPairInts down, ReverbPairInts up) noexcept;

    std::array<std::uint32_t, 2> states;
    ReverbPair value {}, step {}, smoothed {};
    float a, b, c, e;
};

// The reverb tank's eight feedback lines, four of the left side (lanes 0..3) and four of the
// right (lanes 4..7), processed together: lane i of every vector is line i, and each lane
// does exactly the arithmetic one line does alone (a modulated all-pass interpolated read,
// a damping low-pass driven by smoothed noise, the write of its side's input plus the
// damped feedback), so the lines run in the vector unit with the results they would have
// one after the other. The lines share one buffer of rows, one entry of each line per row,
// as long as the longest line: every line writes its row at the same position, in one
// store, and a line reading e entries behind finds what its own buffer would hold there,
// since it never reads further back than its own length.
class ReverbTankBank
{
public:
    using Floats = float __attribute__ ((vector_size (32)));
    using Ints = std::int32_t __attribute__ ((vector_size (32)));
    using Words = std::uint32_t __attribute__ ((vector_size (32)));
    static constexpr int kLinesPerSide = 4;
    static constexpr int kLanes = 2 * kLinesPerSide;

    // lengths: entries per line (at least 2 used), the left side's lines first; seeds of
    // each line's modulator and noise generator. Allocates: message thread.
    ReverbTankBank (const std::array<int, kLanes>& lengths, float rateHz, const std::array<std::uint32_t, kLanes>& modulatorSeeds,
                    const std::array<std::uint32_t, kLanes>& noiseSeeds);

    int length (int lane) const noexcept { return lengths[lane]; }

    // One sample of the eight lines (audio thread): x holds the left side's input in its
    // first lanes and the right side's in the others, size the tank size, dampingBase
    // (1 - size) * 0.9 and dampingScale min (44100 / rate, 1); y receives each line's read.
    // The vectors go by reference and every part is inlined: the caller may be compiled
    // for either vector width, whose conventions for passing 32-byte vectors differ.
    // wide (a constant in each caller): the caller is compiled for AVX2, whose gather
    // instruction then reads the eight lines' entries.
    [[gnu::always_inline]] void step (const Floats& x, float size, float dampingBase, float dampingScale, Floats& y,
                                      bool wide) noexcept
    {
        // Smoothed noise: (u + n * T) / (T + 1).
        noiseState *= 16807u;
        const Floats u = __builtin_convertvector ((Ints) (noiseState & 0x7FFFFFFFu), Floats) * (1.0f / 2147483648.0f);
        noise = (u + noise * t) / tPlusOne;

        // The random-period triangles; a lane that reaches an end redraws its half period.
        const Ints down = triangle >= 1.0f;
        const Ints up = triangle <= 0.0f;
        if (anyLane (down | up))
            redraw (down, up);
        triangle += triangleStep;
        smoothed = (triangle + a * smoothed) * b;

        // The all-pass interpolated read at the modulated position, limited to 1..size - 1.
        Floats position = (size * 0.972f + smoothed * 0.028f) * span + 1.0f;
        position = position >= 1.0f ? position : 1.0f;
        position = lastPosition < position ? lastPosition : position;
        const Ints e = __builtin_convertvector (position, Ints);
        const Floats fraction = position - __builtin_convertvector (e, Floats);
        Floats near, far;
        readAround (e, near, far, wide);
        y = (fraction - 1.0f) * interpolatorState + (1.0f - fraction) * near + far;
        interpolatorState = y;

        // The damping coefficient follows smoothed noise, so the tail has no fixed resonance.
        const Floats k = dampingScale * noise * dampingBase;
        damped = k * damped + (1.0f - k) * y;
        const Floats written = x + size * 0.99f * damped;
        std::memcpy (storage.data() + (std::size_t) writeRow * kLanes, &written, sizeof (written));
        if (++writeRow >= rows)
            writeRow = 0;
    }

private:
    [[gnu::always_inline]] static bool anyLane (const Ints& mask) noexcept
    {
        // 64-bit quarters: no lane-by-lane extraction.
        std::uint64_t quarters[4];
        std::memcpy (quarters, &mask, sizeof (quarters));
        return ((quarters[0] | quarters[1]) | (quarters[2] | quarters[3])) != 0;
    }
    // The entries e and e + 1 behind the write position, in each lane.
    [[gnu::always_inline]] void readAround (const Ints& e, Floats& near, Floats& far, bool wide) const noexcept
    {
        const Ints nearRow = writeRow - e;
        const Ints nearWrapped = nearRow < 0 ? nearRow + rows : nearRow;
        const Ints farRow = nearWrapped - 1;
        const Ints farWrapped = farRow < 0 ? farRow + rows : farRow;
        const Ints i = nearWrapped * kLanes + laneOrder;
        const Ints k = farWrapped * kLanes + laneOrder;
        const float* const s = storage.data();
#if SONAVOR_WIDE_VECTORS
        if (wide)
        {
            gatherWide (s, i, near);
            gatherWide (s, k, far);
            return;
        }
#endif
        near = Floats { s[i[0]], s[i[1]], s[i[2]], s[i[3]], s[i[4]], s[i[5]], s[i[6]], s[i[7]] };
        far = Floats { s[k[0]], s[k[1]], s[k[2]], s[k[3]], s[k[4]], s[k[5]], s[k[6]], s[k[7]] };
    }
#if SONAVOR_WIDE_VECTORS
    // The same loads as one instruction; inlined into the AVX2 callers only.
    SONAVOR_WIDE static void gatherWide (const float* s, const Ints& index, Floats& into) noexcept
    {
        into = (Floats) _mm256_i32gather_ps (s, (__m256i) index, 4);
    }
#endif
    // By reference: out of line, and callers compiled for either vector width.
    void redraw (const Ints& down, const Ints& up) noexcept;

    static constexpr Ints laneOrder { 0, 1, 2, 3, 4, 5, 6, 7 };

    std::vector<float> storage;  // rows x kLanes: entry j of line l at j * kLanes + l
    Ints lengths;                // each line's length
    int rows = 2;                // the longest line's length
    int writeRow = 0;            // the row every line writes next
    Floats lastPosition, span;          // size - 1 and size - 2 of each line
    Floats interpolatorState, damped;
    Words noiseState;
    Floats noise;
    Words triangleState;
    Floats triangle, triangleStep, smoothed;
    float a, b, c, e, t, tPlusOne;      // the modulators' constants for the rate
};

// A direct-form biquad shelf (cookbook form, Q 1.05) whose input is bent slightly, once
// by each of its bend targets, before it enters the history: s += (c - s) * s^2 * 0.002.
// Sample is a float or a ReverbPair (both sides through one section, lane by lane).
template <typename Sample>
class ShelvingSection
{
public:
    enum class Kind { highShelf, lowShelf };

    // Bend targets c, applied in the order first, second, third.
    struct Bends
    {
        float previous = 0.0f;      // second bend
        float older = 0.0f;         // third bend
        bool bendsNewest = false;   // a first bend, with its own target
        float newest = 0.0f;
    };

    ShelvingSection (Kind kind, Bends bends) noexcept
        : kind (kind), bends (bends), newest (inEveryLane (bends.newest)), previous (inEveryLane (bends.previous)),
          older (inEveryLane (bends.older))
    {
    }

    // Recomputes the coefficients only when the gain or the corner changes.
    void configure (float cornerHz, float gainDb, float rateHz) noexcept;
    Sample process (Sample x) noexcept
    {
        // Every bend is applied before the sample enters the history, so the history holds
        // the same values the section was fed and the section stays the identity on the
        // bent signal. Bending values already in the history would feed a small one-signed
        // error into the recursion, whose gain at DC grows with (rate / corner)^2: an offset
        // that the tank accumulated to a quarter of full scale at 192 kHz.
        Sample x0 = bends.bendsNewest ? bend (x, newest) : x;
        x0 = bend (bend (x0, previous), older);
        const Sample y = c.b0 * x0 + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x0;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    static Sample bend (Sample s, Sample c) noexcept { return s + (c - s) * s * s * 0.002f; }
    // The value in every lane of a sample (x - 0 is x, -0 included).
    static Sample inEveryLane (float x) noexcept { return x - Sample {}; }

    Kind kind;
    Bends bends;
    float corner = -1.0f, gain = 0.0f;
    // The bend targets and the coefficients as samples (each in every lane of a pair), so
    // that the per-sample arithmetic takes them as they are.
    Sample newest, previous, older;
    struct Coefficients
    {
        Sample b0 = inEveryLane (1.0f), b1 {}, b2 {}, a1 {}, a2 {};
    } c;
    Sample x1 {}, x2 {}, y1 {}, y2 {};
};
} // namespace sonavor
