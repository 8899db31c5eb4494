// The reverb: a core of modulated parallel feedback lines, nested and series all-pass
// diffusers, and the unit around it that adds dither, the smoothed dry/wet mix and width.
#pragma once

#include "engine/modules/ReverbParts.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace sonavor
{
class ReverbCore
{
public:
    static constexpr int kTankPairs = 4;
    static_assert (kTankPairs == ReverbTankBank::kLinesPerSide, "the tank bank holds both sides");
    static constexpr int kSeriesAllPasses = 5;
    // Line lengths in ms: 100 * 2^(-k/5) for k = 4, 3, 2, 1, 0.
    static constexpr std::array<double, 5> kLengthsMs { 57.43491745, 65.97539520, 75.78582764, 87.05505371, 100.0 };
    static constexpr float kAllPassGain = 0.68f;

    // Builds every line for the rate (Hz; 44100 when 0 or less); message thread.
    explicit ReverbCore (float sampleRateHz);

    // Tank size 0.1..1 (read position and feedback of the tank lines).
    void setSize (float s) noexcept { size = s; }
    float getSize() const noexcept { return size; }
    // Pre-delay as a fraction 0..1 of one second.
    void setPreDelayFraction (float f) noexcept;
    float getPreDelayFraction() const noexcept { return preDelayFraction; }
    // On: each side feeds its own tank half. Off: both halves take the mean of the inputs.
    void setStereoInput (bool on) noexcept { stereoInput = on; }

    // Lengths in entries, for inspection: side 0 left, 1 right. Apart from the tank's
    // stereo stretch both sides have the same lengths, and run side by side.
    int preDelayLength (int) const noexcept { return preDelay.size(); }
    int tankLength (int side, int i) const noexcept { return tank.length (side * kTankPairs + i); }
    int nestedALength (int) const noexcept { return nested.a.size(); }
    int nestedBLength (int) const noexcept { return nested.b.size(); }
    int seriesLength (int, int j) const noexcept { return series[(std::size_t) j].size(); }

    // The longest run that processRun takes.
    static constexpr int kMaxRun = 128;
    // Samples 0..n - 1 of a run, n at most kMaxRun (audio thread): in[j] holds sample j's
    // left and right input, and emit (j, wet) receives its output as soon as it is known,
    // so that the caller's work on it runs in the same loop. The run goes in a few loops
    // over its samples, each with its state in registers, and every sample gets exactly
    // the arithmetic it would get alone. wide: the caller is compiled for AVX2 (see
    // ReverbTankBank::Lines).
    template <typename Emit>
    void processRun (const ReverbPair* in, int n, bool wide, Emit&& emit) noexcept;
    // Runs shorter than this (the settings take values every four samples, and a run ends
    // at each) work on the state where it lies rather than on copies.
    static constexpr int kShortRun = 16;

private:
    // The nested all-passes of both sides: A read at each side's modulated position, B at
    // the position the size gives.
    struct NestedAllPasses
    {
        NestedAllPasses (int lengthA, int lengthB, float rate, std::uint32_t seedLeft, std::uint32_t seedRight);
        ReverbPairDelay a, b;
        RandomModulatorPair modulators;  // left and right
    };

    float rate;
    float dampingScale;  // min (44100 / rate, 1): the same damping sounds alike at any rate
    ReverbPairDelay preDelay;
    std::array<ShelvingSection<ReverbPair>, 2> shelves;  // high shelf, low shelf
    ReverbTankBank tank;                                 // the four lines of each side
    NestedAllPasses nested;
    std::array<ReverbPairDelay, kSeriesAllPasses> series;

    float size = 0.5f;
    float preDelayFraction = 0.0f;
    int preDelayTap = 1;  // entries behind the write position that the pre-delay reads
    bool stereoInput = true;
    float previousLeft = 0.0f, previousRight = 0.0f;
};

// The RVB object: the core with dither, the smoothed mix and the stereo width.
class ReverbUnit
{
public:
    // Builds the core for the rate (Hz; 44100 when 0 or less); message thread.
    explicit ReverbUnit (float sampleRateHz);

    ReverbCore& core() noexcept { return reverbCore; }
    const ReverbCore& core() const noexcept { return reverbCore; }

    // Dry share 0..1 (1 = dry alone), followed by a one-pole smoother.
    void setMix (float dryShare) noexcept { mix = dryShare; }
    // 0..1: 0 sums the two wet sides, 1 keeps them apart.
    void setWidth (float w) noexcept { width = w; }
    float getMix() const noexcept { return mix; }
    float getWidth() const noexcept { return width; }

    // Largest absolute wet output of each side so far.
    float peakLeft() const noexcept { return peaks[0]; }
    float peakRight() const noexcept { return peaks[1]; }

    // One stereo sample (audio thread).
    void process (float inLeft, float inRight, float& outLeft, float& outRight) noexcept;

    // One input of a run: a stream (scale * samples[j]) or, where samples is null, a value
    // held for the whole run.
    struct RunInput
    {
        const float* samples = nullptr;
        float scale = 0.0f;
        float held = 0.0f;
    };
    // Samples start..end - 1 (audio thread). A sample comes out the same whatever run it
    // is part of: process() is a run of one.
    void processRun (RunInput left, RunInput right, float* outLeft, float* outRight, int start, int end) noexcept;

private:
    void ditherRun (float* dither, int n) noexcept;
    void mixRun (const ReverbPair* in, const ReverbPair* wet, const float* dryShares, float* outLeft, float* outRight,
                 int n) noexcept;
    void processChunks (RunInput left, RunInput right, float* outLeft, float* outRight, int start, int end, bool wide) noexcept;
    void processRunBaseline (RunInput left, RunInput right, float* outLeft, float* outRight, int start, int end) noexcept;
    void processRunWide (RunInput left, RunInput right, float* outLeft, float* outRight, int start, int end) noexcept;

    ReverbCore reverbCore;
    float smoothedMix = 0.0f;
    float smootherH, smootherC;
    std::uint32_t noiseState = 16807;
    float mix = 0.5f;
    float width = 1.0f;
    std::array<float, 2> peaks {};
};
} // namespace sonavor

namespace sonavor::reverbLaws
{
// Tank size 0.1 + 0.9 * Lg (Lg (a)) for ambience a in 0..1, Lg (a) = 1 + (1 - 20^(1 - a)) / 19.
float sizeForAmbience (float ambience) noexcept;
// Pre-delay fraction (20^a - 1) / 19 for speed a in 0..1.
float preDelayForSpeed (float speed) noexcept;
} // namespace sonavor::reverbLaws
