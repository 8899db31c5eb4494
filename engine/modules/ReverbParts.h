// Building blocks of the reverb: prime line lengths, delay buffers with plain and
// all-pass interpolated reads, random-period modulators and shelving sections.
#pragma once

#include "engine/WideVectors.h"

#if SONAVOR_WIDE_VECTORS || defined(__SSE2__)
    #include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace sonavor
{
// The smallest prime not below the value (trial division up to the square root).
int nextPrimeAtLeast (double value) noexcept;

// A left and a right sample side by side, computed together lane by lane.
using ReverbPair = float __attribute__ ((vector_size (8)));
using ReverbPairInts = std::int32_t __attribute__ ((vector_size (8)));
using ReverbPairWords = std::uint32_t __attribute__ ((vector_size (8)));

// Indices x in -length..length - 1 brought into 0..length - 1 (x + length where x is below
// 0), lane by lane: the smaller of x and x + length taken as unsigned numbers, which the
// processor does in one step where a test and a choice take several. Words: the unsigned
// vector of Ints' size. By reference: callers are compiled for either vector width.
template <typename Words, typename Ints>
[[gnu::always_inline]] inline void wrapIndices (Ints& x, int length) noexcept
{
    const Words a = (Words) x;
    const Words b = (Words) (x + length);
    x = (Ints) (b < a ? b : a);
}

// Two circular buffers of the same length, left and right, interleaved, written one pair
// of entries per sample. "e behind" counts back from the write position: e = 0 is the
// entry about to be overwritten (the oldest), e = 1 the newest. Each side keeps its own
// interpolator state; the per-sample operations are inline.
class ReverbPairDelay
{
public:
    // What the per-sample operations use and change. It holds the buffer's address, so a
    // loop can copy it into a local, which the compiler keeps in registers although the
    // loop stores samples, and store it back after the loop.
    struct Ring
    {
        float* buffer = nullptr;  // 2 x length: left and right of each entry
        int length = 2;
        float lastPosition = 1.0f;  // size - 1
        float spanEntries = 0.0f;   // size - 2
        int writePosition = 0;
        ReverbPair interpolatorState {};

        ReverbPair behind (int e) const noexcept { return at (index (e)); }
        ReverbPair atWritePosition() const noexcept { return at (writePosition); }

        // All-pass interpolated reads at a position in entries, limited to 1..size - 1 so
        // that both entries read lie inside one wrap and neither is the one about to be
        // overwritten. They use and update each side's state.
        //
        // The same position for both sides: tapAt gives its two entries and fraction, which
        // hold for a stretch of samples as long as the write position and neither entry
        // wraps (untilWrap, untilTapWraps); readAtTap (tap, k) reads k samples into it.
        struct Tap
        {
            int near, far;  // the entries e and e + 1 behind the write position
            float fraction;
        };
        Tap tapAt (float position) const noexcept
        {
            if (! (position >= 1.0f))
                position = 1.0f;
            position = std::min (position, lastPosition);
            const int e = (int) position;
            return { index (e), index (e + 1), position - (float) e };
        }
        int untilTapWraps (const Tap& tap) const noexcept { return std::min (length - tap.near, length - tap.far); }
        ReverbPair readAtTap (const Tap& tap, int k) noexcept
        {
            const ReverbPair y = (tap.fraction - 1.0f) * interpolatorState + (1.0f - tap.fraction) * at (tap.near + k)
                                 + at (tap.far + k);
            interpolatorState = y;
            return y;
        }

        // A position for each side: positionsApart gives the entries e and the fractions,
        // which depend on nothing else (a run may work them out ahead), readInterpolated
        // reads there. Not a number reads at 1.
        void positionsApart (ReverbPair positions, ReverbPairInts& e, ReverbPair& fraction) const noexcept
        {
            // 1..size - 1: not a number gives 1.
            positions = positions > 1.0f ? positions : 1.0f;
            positions = lastPosition < positions ? lastPosition : positions;
            e = __builtin_convertvector (positions, ReverbPairInts);
            fraction = positions - __builtin_convertvector (e, ReverbPair);
        }
        ReverbPair readInterpolated (ReverbPairInts e, ReverbPair fraction) noexcept
        {
            const ReverbPairInts nearIndex = writePosition - e;
            ReverbPairInts i = nearIndex, k = nearIndex - 1;
            wrapIndices<ReverbPairWords> (i, length);
            wrapIndices<ReverbPairWords> (k, length);
            const ReverbPair near { buffer[2 * (std::size_t) i[0]], buffer[2 * (std::size_t) i[1] + 1] };
            const ReverbPair far { buffer[2 * (std::size_t) k[0]], buffer[2 * (std::size_t) k[1] + 1] };
            const ReverbPair y = (fraction - 1.0f) * interpolatorState + (1.0f - fraction) * near + far;
            interpolatorState = y;
            return y;
        }
        // n samples through the line at once: out[j] is what behind (tap) gives before
        // in[j] is written at sample j, 1 <= tap <= length - 1. The samples that come from
        // before the run are read before any is written: none of them lies where the run
        // writes before its time, as long as the run is not longer than the line.
        void delayRun (const ReverbPair* in, ReverbPair* out, int n, int tap) noexcept
        {
            if (n > length)
            {
                for (int j = 0; j < n; ++j)
                {
                    out[j] = behind (tap);
                    write (in[j]);
                }
                return;
            }
            const int old = std::min (tap, n);
            for (int j = 0; j < old; ++j)
                out[j] = behind (tap - j);
            std::copy (in, in + (n - old), out + old);
            const int first = std::min (n, length - writePosition);
            std::memcpy (buffer + 2 * (std::size_t) writePosition, in, (std::size_t) first * sizeof (ReverbPair));
            std::memcpy (buffer, in + first, (std::size_t) (n - first) * sizeof (ReverbPair));
            writePosition += n;
            if (writePosition >= length)
                writePosition -= length;
        }
        // Writes at the write position and advances it.
        void write (ReverbPair x) noexcept
        {
            writeWithinStretch (x);
            endStretch();
        }
        // A stretch of samples, at most untilWrap() of them, may write with
        // writeWithinStretch, which leaves out the wrap test, and end with endStretch.
        int untilWrap() const noexcept { return length - writePosition; }
        void writeWithinStretch (ReverbPair x) noexcept
        {
            std::memcpy (&buffer[2 * (std::size_t) writePosition], &x, sizeof (x));
            ++writePosition;
        }
        void endStretch() noexcept
        {
            if (writePosition >= length)
                writePosition = 0;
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
    };

    explicit ReverbPairDelay (int length);  // allocates, message thread
    // Moving keeps the buffer where it is; a copy would share it, so there is none.
    ReverbPairDelay (ReverbPairDelay&&) noexcept = default;
    ReverbPairDelay& operator= (ReverbPairDelay&&) noexcept = default;

    int size() const noexcept { return ring.length; }
    // size - 2 as a float: the span of positions that the modulated reads scale.
    float span() const noexcept { return ring.spanEntries; }

    Ring ring;

private:
    std::unique_ptr<float[]> storage;
};

// Two generators of the reverb's random modulation, one per side, stepped together: each
// a multiplicative generator state <- state * 16807 (mod 2^32) whose uniform value is
// (state & 0x7FFFFFFF) * 2^-31, driving a triangle between 0 and 1 whose every half period
// is redrawn (E + C * uniform samples), smoothed by a one-pole. Trivially copyable: a loop
// may step a local copy.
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
        if (anyLaneSet (down | up)) [[unlikely]]
            redraw (down, up);
        value += step;
        smoothed = (value + a * smoothed) * b;
        return smoothed;
    }

private:
    // Inline, so that a local copy's address never escapes and stays in registers.
    [[gnu::always_inline]] void redraw (ReverbPairInts down, ReverbPairInts up) noexcept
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
    // Moving keeps the buffer where it is; a copy would share it, so there is none.
    ReverbTankBank (ReverbTankBank&&) noexcept = default;
    ReverbTankBank& operator= (ReverbTankBank&&) noexcept = default;

    int length (int lane) const noexcept { return lengths[(std::size_t) lane]; }

    // The lines' state and their step of one sample (audio thread), all inline. A loop
    // steps a local copy, which the compiler keeps in registers although the loop stores
    // samples, and stores it back after its last sample.
    struct Lines
    {
        // A sample's step in three parts, which a run may take in separate loops: modulate
        // and dampingAt depend on nothing but the lines' generators, readWrite on the
        // samples. Vectors go by reference: the caller may be compiled for either vector
        // width, whose conventions for passing 32-byte vectors differ. wide (a constant in
        // each caller): the caller is compiled for AVX2.
        //
        // modulate steps the triangles and gives each line's read position, limited to
        // 1..length - 1, as its fraction and its whole entries e, these as the offset
        // e x kLanes - lane that readWrite takes; size is the tank size.
        [[gnu::always_inline]] void modulate (float size, Ints& offsets, Floats& fraction, bool wide) noexcept
        {
            // The random-period triangles; a lane that reaches an end redraws its half period.
            const Ints down = triangle >= 1.0f;
            const Ints up = triangle <= 0.0f;
            if (anyLane (down | up, wide)) [[unlikely]]
                redraw (down, up);
            triangle += triangleStep;
            smoothed = (triangle + a * smoothed) * b;

            Floats position = (size * 0.972f + smoothed * 0.028f) * span + 1.0f;
            position = position > 1.0f ? position : 1.0f;  // at least 1: not a number gives 1
            position = lastPosition < position ? lastPosition : position;
            const Ints e = __builtin_convertvector (position, Ints);
            fraction = position - __builtin_convertvector (e, Floats);
            offsets = e * kLanes - laneOrder;
        }
        // dampingAt steps the smoothed noise, (u + n * T) / (T + 1), and gives each line's
        // damping coefficient k, which follows it so that the tail has no fixed resonance;
        // dampingBase is (1 - size) * 0.9 and dampingScale min (44100 / rate, 1).
        [[gnu::always_inline]] void dampingAt (float dampingBase, float dampingScale, Floats& k) noexcept
        {
            noiseState *= 16807u;
            const Floats u = __builtin_convertvector ((Ints) (noiseState & 0x7FFFFFFFu), Floats) * (1.0f / 2147483648.0f);
            noise = (u + noise * t) / tPlusOne;
            k = dampingScale * noise * dampingBase;
        }
        // readWrite takes x, the left side's input in its first lanes and the right side's
        // in the others, and gives y, each line's all-pass interpolated read at offsets
        // and fraction; the caller compiled for AVX2 reads the eight lines' entries with
        // its gather instruction.
        [[gnu::always_inline]] void readWrite (const Floats& x, float size, const Ints& offsets, const Floats& fraction,
                                               const Floats& k, Floats& y, bool wide) noexcept
        {
            Floats near, far;
            readAround (offsets, near, far, wide);
            y = (fraction - 1.0f) * interpolatorState + (1.0f - fraction) * near + far;
            interpolatorState = y;
            damped = k * damped + (1.0f - k) * y;
            const Floats written = x + size * 0.99f * damped;
            std::memcpy (storage + (std::size_t) writeRow * kLanes, &written, sizeof (written));
            if (++writeRow >= rows)
                writeRow = 0;
        }

        // Whether any lane of a mask (all ones or all zeros in each lane) is set: the
        // lanes' sign bits at once where the processor gathers them, else anyLaneSet.
        [[gnu::always_inline]] static bool anyLane (const Ints& mask, bool wide) noexcept
        {
#if SONAVOR_WIDE_VECTORS
            if (wide)
                return signBitsWide (mask) != 0;
#endif
#if defined(__SSE2__)
            __m128 halves[2];
            std::memcpy (halves, &mask, sizeof (halves));
            return (_mm_movemask_ps (halves[0]) | _mm_movemask_ps (halves[1])) != 0;
#else
            return anyLaneSet (mask);
#endif
        }
        // The entries e and e + 1 behind the write position, in each lane, from the
        // offsets e x kLanes - lane: the floats at row x kLanes - offsets and kLanes
        // before, each brought into the buffer (a row below 0 is rows higher).
        [[gnu::always_inline]] void readAround (const Ints& offsets, Floats& near, Floats& far, bool wide) const noexcept
        {
            Ints i = writeRow * kLanes - offsets;
            wrapIndices<Words> (i, rows * kLanes);
            Ints k = i - kLanes;
            wrapIndices<Words> (k, rows * kLanes);
            const float* const s = storage;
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
        // The sign bits of the eight lanes in one instruction; inlined into the AVX2 callers only.
        SONAVOR_WIDE static int signBitsWide (const Ints& mask) noexcept { return _mm256_movemask_ps ((__m256) mask); }
        // The same loads as one instruction; inlined into the AVX2 callers only.
        SONAVOR_WIDE static void gatherWide (const float* s, const Ints& index, Floats& into) noexcept
        {
            into = (Floats) _mm256_i32gather_ps (s, (__m256i) index, 4);
        }
#endif
        // Inline, so that a local copy's address never escapes and stays in registers.
        [[gnu::always_inline]] void redraw (const Ints& down, const Ints& up) noexcept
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

        static constexpr Ints laneOrder { 0, 1, 2, 3, 4, 5, 6, 7 };

        float* storage = nullptr;  // rows x kLanes: entry j of line l at j * kLanes + l
        int rows = 2;              // the longest line's length
        int writeRow = 0;          // the row every line writes next
        Floats lastPosition, span;          // size - 1 and size - 2 of each line
        Floats interpolatorState, damped;
        Words noiseState;
        Floats noise;
        Words triangleState;
        Floats triangle, triangleStep, smoothed;
        float a, b, c, e, t, tPlusOne;      // the modulators' constants for the rate
    };

    Lines lines;

private:
    std::array<int, kLanes> lengths {};  // each line's length
    std::unique_ptr<float[]> storage;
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
    // A sample y = b0 x0 + b1 x1 + b2 x2 - a1 y1 - a2 y2 of the bent input x0, in two parts
    // for the samples of a run (a pair section only). feedForward takes samples 0..n - 1
    // (n at most kMaxRun) through the bends into the history, four pairs a step, and gives
    // each one's b0 x0 + b1 x1 + b2 x2 in f; recurse then finishes them one by one, in order.
    //
    // Every bend is applied before the sample enters the history, so the history holds the
    // same values the section was fed and the section stays the identity on the bent signal.
    // Bending values already in the history would feed a small one-signed error into the
    // recursion, whose gain at DC grows with (rate / corner)^2: an offset that the tank
    // accumulated to a quarter of full scale at 192 kHz.
    template <int kMaxRun>
    [[gnu::always_inline]] void feedForward (const Sample* x, Sample* f, int n) noexcept
    {
        using Eight = float __attribute__ ((vector_size (32)));
        static_assert (sizeof (Eight) == 4 * sizeof (Sample), "four pairs a step");
        auto bendEight = [] (Eight& s, float target) { s = s + (target - s) * s * s * 0.002f; };
        // x2, x1, then the run's bent samples, each a pair.
        float history[2 * (kMaxRun + 2)];
        std::memcpy (history, &x2, sizeof (Sample));
        std::memcpy (history + 2, &x1, sizeof (Sample));
        int j = 0;
        for (; j + 4 <= n; j += 4)
        {
            Eight v;
            std::memcpy (&v, x + j, sizeof (v));
            if (bends.bendsNewest)
                bendEight (v, bends.newest);
            bendEight (v, bends.previous);
            bendEight (v, bends.older);
            std::memcpy (history + 4 + 2 * j, &v, sizeof (v));
        }
        for (; j < n; ++j)
        {
            const Sample v = bent (x[j]);
            std::memcpy (history + 4 + 2 * j, &v, sizeof (v));
        }
        const float b0 = c.b0[0], b1 = c.b1[0], b2 = c.b2[0];
        for (j = 0; j + 4 <= n; j += 4)
        {
            Eight h0, h1, h2;
            std::memcpy (&h0, history + 4 + 2 * j, sizeof (h0));
            std::memcpy (&h1, history + 2 + 2 * j, sizeof (h1));
            std::memcpy (&h2, history + 2 * j, sizeof (h2));
            const Eight sum = b0 * h0 + b1 * h1 + b2 * h2;
            std::memcpy (f + j, &sum, sizeof (sum));
        }
        for (; j < n; ++j)
        {
            Sample h0, h1, h2;
            std::memcpy (&h0, history + 4 + 2 * j, sizeof (h0));
            std::memcpy (&h1, history + 2 + 2 * j, sizeof (h1));
            std::memcpy (&h2, history + 2 * j, sizeof (h2));
            f[j] = c.b0 * h0 + c.b1 * h1 + c.b2 * h2;
        }
        std::memcpy (&x2, history + 2 * n, sizeof (Sample));
        std::memcpy (&x1, history + 2 * n + 2, sizeof (Sample));
    }
    Sample recurse (Sample f) noexcept
    {
        const Sample y = f - c.a1 * y1 - c.a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    Sample bent (Sample x) const noexcept
    {
        const Sample x0 = bends.bendsNewest ? bend (x, newest) : x;
        return bend (bend (x0, previous), older);
    }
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
