// Building blocks of the reverb: prime line lengths, delay buffers with plain and
// all-pass interpolated reads, random-period modulators and shelving sections.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonavor
{
// The smallest prime not below the value (trial division up to the square root).
int nextPrimeAtLeast (double value) noexcept;

// A circular buffer written one entry per sample. "e behind" counts back from the write
// position: e = 0 is the entry about to be overwritten (the oldest), e = 1 the newest.
class ReverbDelay
{
public:
    explicit ReverbDelay (int length);  // allocates, message thread

    int size() const noexcept { return (int) buffer.size(); }
    float behind (int e) const noexcept;
    float atWritePosition() const noexcept { return buffer[(std::size_t) writePosition]; }
    // All-pass interpolated read at a position in entries (limited to 1..size - 1), using
    // and updating this buffer's interpolator state.
    float readInterpolated (float position) noexcept;
    // Writes at the write position and advances it.
    void write (float x) noexcept;

private:
    std::vector<float> buffer;
    int writePosition = 0;
    float interpolatorState = 0.0f;
};

// One generator of the reverb's random modulation, on a multiplicative generator
// state <- state * 16807 (mod 2^32) whose uniform value is (state & 0x7FFFFFFF) * 2^-31.
// Used either as a smoothed random-period triangle (advanceTriangle) or as smoothed
// noise (advanceNoise).
class RandomModulator
{
public:
    RandomModulator (float rateHz, std::uint32_t seed) noexcept;

    // A triangle between 0 and 1 whose every half period is redrawn (E + C * uniform
    // samples), smoothed by a one-pole; returns the smoothed value m.
    float advanceTriangle() noexcept;
    // Uniform noise smoothed by (u + n * T) / (T + 1); returns n, 0..1.
    float advanceNoise() noexcept;

    float output() const noexcept { return smoothed; }

private:
    float uniform() noexcept;
    void redrawHalfPeriod (float direction) noexcept;

    std::uint32_t state;
    float value = 0.0f, step = 0.0f, smoothed = 0.0f, noise = 0.0f;
    float a, b, c, e, t;
};

// A direct-form biquad shelf (cookbook form, Q 1.05) whose input is bent slightly, once
// by each of its bend targets, before it enters the history: s += (c - s) * s^2 * 0.002.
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

    ShelvingSection (Kind kind, Bends bends) noexcept : kind (kind), bends (bends) {}

    // Recomputes the coefficients only when the gain or the corner changes.
    void configure (float cornerHz, float gainDb, float rateHz) noexcept;
    float process (float x) noexcept;

private:
    static float bend (float s, float c) noexcept { return s + (c - s) * s * s * 0.002f; }

    Kind kind;
    Bends bends;
    float corner = -1.0f, gain = 0.0f;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};
} // namespace sonavor
