// The stereo delay: two delay lines run at twice the sample rate with a saturating,
// filtered feedback path, decimated by a half-band filter, plus drive and dry/wet mix.
#include "engine/modules/StereoDelay.h"

#include <algorithm>
#include <cmath>

namespace sonavor
{
namespace stereoDelayLaws
{
    float driveGain (float amount) noexcept { return (std::pow (20.0f, 2.0f * amount) - 1.0f) / 19.0f; }

    float feedbackGain (float amount) noexcept
    {
        const float b = 2.0f * amount - 1.0f;
        return 1.0f + b * b * b;
    }

    float fifthOrderExp (float u) noexcept
    {
        return 1.0f + u * (1.0f + u * (1.0f / 2.0f + u * (1.0f / 6.0f + u * (1.0f / 24.0f + u * (1.0f / 120.0f)))));
    }

    float toneCoefficient (float tone, float rateFactor) noexcept
    {
        const float k = std::clamp (tone, 0.0f, 1.0f);
        const float w = 0.38f * k * k * rateFactor;
        // Corrects the one-pole's corner toward the analogue one as w grows.
        const float fcr = 1.873f * w * w * w + 0.4955f * w * w - 0.649f * w + 0.9988f;
        return 2.0f * (1.0f - fifthOrderExp (-3.14159265358979f * w * fcr));
    }
} // namespace stereoDelayLaws

float HalfbandDecimator::process (float o0, float o1) noexcept
{
    static constexpr std::array<float, 10> h { 0.0010986328125f, -0.007080078125f, 0.02618408203125f,
                                               -0.07794189453125f, 0.3077392578125f, 0.3077392578125f,
                                               -0.07794189453125f, 0.02618408203125f, -0.007080078125f,
                                               0.0010986328125f };
    position = (position + 1) & 15;
    first[(std::size_t) position] = o0;
    second[(std::size_t) position] = o1;
    // The sub-sample stream, newest first, is o1[0], o0[0], o1[1], o0[1], ...; the filter
    // spans o0[0..9] with its centre tap 0.5 on o1[5].
    float sum = 0.5f * second[(std::size_t) ((position - 5) & 15)];
    for (int k = 0; k < 10; ++k)
        sum += h[(std::size_t) k] * first[(std::size_t) ((position - k) & 15)];
    return sum;
}

StereoDelay::Channel::Channel (int capacity, float fadeStep, float slewStep)
    : line (capacity, fadeStep)
{
    line.setFeedbackPath (true);
    line.setFeedback (0.5f);
    line.setLeak (0.0f);
    slew.step = slewStep;
}

float StereoDelay::Channel::process (float x) noexcept
{
    line.setDelay (std::max (direct ? target : slew.moveToward (target), 0.0f));
    const float s0 = 0.5f * (previousInput + x);
    previousInput = x;
    const float o0 = line.process (s0);
    const float o1 = line.process (x);
    return decimator.process (o0, o1);
}

namespace
{
    // The rate the fall-back capacity of 16400 entries (four seconds at twice the rate) implies.
    constexpr float kFallbackRateHz = 2050.0f;

    float usableRate (float sampleRateHz) noexcept { return sampleRateHz > 0.0f ? sampleRateHz : kFallbackRateHz; }
} // namespace

StereoDelay::StereoDelay (float sampleRateHz)
    : StereoDelay (usableRate (sampleRateHz), (int) std::floor (8.0 * (double) usableRate (sampleRateHz)))
{
}

StereoDelay::StereoDelay (float rate, int capacity)
    : channels { Channel (capacity, 2.0f / rate, 0.15f / rate), Channel (capacity, 2.0f / rate, 0.15f / rate) },
      rateFactor (std::min (44100.0f / (2.0f * rate), 1.0f))
{
    setTone (0.55f);
}

void StereoDelay::setLength (float n) noexcept
{
    channels[0].target = n;
    channels[1].target = n * 0.5f;
    for (auto& c : channels)
        c.direct = true;
    // Only a new length restarts the fades: a fade that restarted on every application
    // of an unchanged value would never end, and the new delay would never be taken.
    if (n != length)
        for (auto& c : channels)
            c.line.startFade();
    length = n;
}

void StereoDelay::setFeedback (float amount) noexcept
{
    const float gain = stereoDelayLaws::feedbackGain (amount);
    for (auto& c : channels)
        c.line.setFeedback (gain);
}

void StereoDelay::setTone (float tone) noexcept
{
    const float g = stereoDelayLaws::toneCoefficient (tone, rateFactor);
    for (auto& c : channels)
        c.line.setLowpassCoefficient (g);
}

void StereoDelay::setLeak (float leak) noexcept
{
    for (auto& c : channels)
        c.line.setLeak (leak);
}

void StereoDelay::process (float inLeft, float inRight, float& outLeft, float& outRight) noexcept
{
    // Dither below 2e-8 on the dry path.
    const float n = (float) dither.next() * 9.313226e-18f;
    const float dryLeft = inLeft + n;
    const float dryRight = inRight + n;
    const float wetLeft = channels[0].process (inLeft * driveGain);
    const float wetRight = channels[1].process (inRight * driveGain);
    outLeft = mix * dryLeft + (1.0f - mix) * wetLeft;
    outRight = mix * dryRight + (1.0f - mix) * wetRight;
}
} // namespace sonavor
