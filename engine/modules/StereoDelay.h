// The stereo delay: two delay lines run at twice the sample rate with a saturating,
// filtered feedback path, decimated by a half-band filter, plus drive and dry/wet mix.
#pragma once

#include "engine/modules/FadingDelayLine.h"
#include "engine/modules/SlewLimiter.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace sonavor
{
// Gain laws of the stereo delay's settings, all single precision.
namespace stereoDelayLaws
{
    // (20^(2a) - 1) / 19 for a in 0..1: 0 gives 0, 1 gives 21.
    float driveGain (float amount) noexcept;
    // 1 + (2f - 1)^3 for f in 0..1: 0, 1 and 2 at f = 0, 0.5 and 1.
    float feedbackGain (float amount) noexcept;
    // Low-pass coefficient of the feedback path for tone k (0..1) and the rate factor
    // min(44100 / (2 * rate), 1).
    float toneCoefficient (float tone, float rateFactor) noexcept;
    // e^u by its series up to the fifth power.
    float fifthOrderExp (float u) noexcept;
} // namespace stereoDelayLaws

// 19-tap half-band decimator: two sub-samples in, one sample out, five samples late.
class HalfbandDecimator
{
public:
    // o0, o1: the two sub-sample outputs of one sample, in order.
    float process (float o0, float o1) noexcept;

private:
    std::array<float, 16> first {};   // o0 history, newest at position
    std::array<float, 16> second {};  // o1 history
    int position = 0;
};

// Dither source with the distribution of the C library's rand(): uniform integers
// 0..2^31 - 1. Each delay owns one, so no shared generator is touched from the workers.
class DitherGenerator
{
public:
    std::uint32_t next() noexcept
    {
        state = state * 1103515245u + 12345u;
        return state >> 1;
    }

private:
    std::uint32_t state = 1;
};

// Settings are applied by the owning module under the slot's lock; process runs on the
// audio thread under the same lock.
class StereoDelay
{
public:
    // Builds both lines for the rate (Hz); message thread. A rate of 0 or less takes the
    // fall-backs: lines of 16400 entries and the matching 2050 Hz step sizes.
    explicit StereoDelay (float sampleRateHz);

    // Dry share of the output, 0..1 (1 = dry alone).
    void setMix (float dryShare) noexcept { mix = dryShare; }
    // Length n (0..3): the left delay fraction becomes n, the right n / 2; both lines
    // switch to the new delay directly. A different length starts both lines' fades.
    void setLength (float n) noexcept;
    // Drive amount a, 0..1: the gain ahead of the lines, driveGain (a).
    void setDrive (float amount) noexcept { driveGain = stereoDelayLaws::driveGain (amount); }
    // Feedback amount f, 0..1: both lines' feedback gain, feedbackGain (f).
    void setFeedback (float amount) noexcept;
    // Tone k, 0..1: the low-pass coefficient of both feedback paths.
    void setTone (float tone) noexcept;
    // Leak 0..1 of both DC blockers.
    void setLeak (float leak) noexcept;

    float getMix() const noexcept { return mix; }
    float getDriveGain() const noexcept { return driveGain; }
    float getRateFactor() const noexcept { return rateFactor; }
    const FadingDelayLine& line (int channel) const noexcept { return channels[(std::size_t) channel].line; }

    // One stereo sample (audio thread).
    void process (float inLeft, float inRight, float& outLeft, float& outRight) noexcept;

private:
    StereoDelay (float usableRateHz, int capacity);

    struct Channel
    {
        Channel (int capacity, float fadeStep, float slewStep);
        float process (float x) noexcept;

        FadingDelayLine line;
        float previousInput = 0.0f;
        SlewLimiter slew;
        bool direct = false;
        float target = 0.0f;
        HalfbandDecimator decimator;
    };

    std::array<Channel, 2> channels;
    float rateFactor = 1.0f;
    float mix = 0.5f;
    float driveGain = 0.0f;
    float length = -1.0f;   // the length last applied; -1 until the first setLength
    DitherGenerator dither;
};
} // namespace sonavor
