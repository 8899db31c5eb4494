// The reverb: a core of modulated parallel feedback lines, nested and series all-pass
// diffusers, and the unit around it that adds dither, the smoothed dry/wet mix and width.
#include "engine/modules/Reverb.h"

#include "engine/WideVectors.h"

#include <algorithm>
#include <cmath>

namespace sonavor
{
namespace
{
    constexpr float kFallbackRateHz = 44100.0f;
    // Fixed tone setting of the shelves: gain 18 * (2k - 1) dB, so 0 dB at k = 0.5.
    constexpr float kShelfSetting = 0.5f;

    // Seed offsets of the six modulator banks; generator i of a bank starts at (i + offset) * 16807.
    constexpr std::uint32_t kNestedLeftBank = 0, kNestedRightBank = 163, kTankLeftBank = 257,
                            kTankRightBank = 353, kNoiseLeftBank = 455, kNoiseRightBank = 633;

    constexpr std::uint32_t seed (std::uint32_t bankOffset, std::uint32_t i) noexcept
    {
        return (i + bankOffset) * 16807u;
    }

    float usableRate (float rateHz) noexcept { return rateHz > 0.0f ? rateHz : kFallbackRateHz; }

    int primeLength (float rate, double factor) noexcept { return nextPrimeAtLeast ((double) rate * factor); }

    // The tank's stereo stretch: pairs 0 and 2 lengthen the left line, pairs 1 and 3 the right.
    double tankFactor (int side, int i) noexcept
    {
        const bool stretched = (i % 2 == 0) == (side == 0);
        return stretched ? 0.001008 : 0.001;
    }
} // namespace

ReverbCore::NestedAllPasses::NestedAllPasses (int lengthA, int lengthB, float rateHz, std::uint32_t seedLeft,
                                              std::uint32_t seedRight)
    : a (lengthA), b (lengthB), modulators (rateHz, seedLeft, seedRight)
{
}

ReverbCore::ReverbCore (float sampleRateHz)
    : rate (usableRate (sampleRateHz)),
      dampingScale (std::min (44100.0f / rate, 1.0f)),
      preDelay (primeLength (rate, 1.0)),
      shelves { ShelvingSection<ReverbPair> (ShelvingSection<ReverbPair>::Kind::highShelf, { 0.05f, -0.04f, false, 0.0f }),
                ShelvingSection<ReverbPair> (ShelvingSection<ReverbPair>::Kind::lowShelf, { 0.08f, -0.05f, true, -0.01f }) },
      tank { [this] {
          std::array<int, ReverbTankBank::kLanes> lengths {};
          std::array<std::uint32_t, ReverbTankBank::kLanes> modulatorSeeds {}, noiseSeeds {};
          const std::uint32_t modulatorBanks[2] { kTankLeftBank, kTankRightBank }, noiseBanks[2] { kNoiseLeftBank, kNoiseRightBank };
          for (int side = 0; side < 2; ++side)
              for (std::uint32_t i = 0; i < (std::uint32_t) kTankPairs; ++i)
              {
                  const auto lane = (std::size_t) side * kTankPairs + i;
                  lengths[lane] = primeLength (rate, tankFactor (side, (int) i) * kLengthsMs[i]);
                  modulatorSeeds[lane] = seed (modulatorBanks[side], i);
                  noiseSeeds[lane] = seed (noiseBanks[side], i);
              }
          return ReverbTankBank (lengths, rate, modulatorSeeds, noiseSeeds);
      }() },
      nested (primeLength (rate, 0.09), primeLength (rate, 0.091), rate, seed (kNestedLeftBank, 0), seed (kNestedRightBank, 0)),
      series { [this] {
          auto makeLine = [this] (std::size_t j) { return ReverbPairDelay (primeLength (rate, 0.001 * kLengthsMs[j] * 0.2)); };
          return std::array<ReverbPairDelay, kSeriesAllPasses> { makeLine (0), makeLine (1), makeLine (2), makeLine (3), makeLine (4) };
      }() }
{
    setPreDelayFraction (preDelayFraction);
    const float gainDb = 18.0f * (2.0f * kShelfSetting - 1.0f);
    shelves[0].configure (200.0f, gainDb, rate);
    shelves[1].configure (1000.0f, gainDb, rate);
}

void ReverbCore::setPreDelayFraction (float f) noexcept
{
    preDelayFraction = f;
    const int length = preDelay.size();
    preDelayTap = std::clamp ((int) (1.0f + preDelayFraction * (float) (length - 2)), 1, length - 1);
}

inline ReverbPair ReverbCore::nestedStep (ReverbPair x) noexcept
{
    constexpr float g2 = kAllPassGain * kAllPassGain;
    auto& n = nested;
    const ReverbPair m = n.modulators.advanceTriangles();
    const ReverbPair yA = n.a.readInterpolated ((m * 0.005f + 0.995f) * n.a.span() + 1.0f);
    const ReverbPair wA = -x + g2 * yA;
    n.a.write (wA);
    const ReverbPair yB = n.b.readInterpolated (size * n.b.span() + 1.0f);
    const ReverbPair wB = yA + g2 * wA + g2 * yB;
    n.b.write (wB);
    return 0.4f * (yB - g2 * wB);
}

void ReverbCore::process (float inLeft, float inRight, float& outLeft, float& outRight) noexcept
{
    processSample (inLeft, inRight, outLeft, outRight, false);
}

[[gnu::always_inline]] inline void ReverbCore::processSample (float inLeft, float inRight, float& outLeft, float& outRight,
                                                              bool wide) noexcept
{
    const float mono = 0.5f * (inLeft + inRight);
    const ReverbPair in { stereoInput ? inLeft : mono, stereoInput ? inRight : mono };
    const ReverbPair delayed = preDelay.behind (preDelayTap);
    preDelay.write (in * 0.5f);
    const ReverbPair x = shelves[1].process (shelves[0].process (delayed));

    ReverbPair acc { 0.15f * previousLeft, 0.15f * previousRight };
    const float dampingBase = (1.0f - size) * 0.9f;
    const ReverbTankBank::Floats sides { x[0], x[0], x[0], x[0], x[1], x[1], x[1], x[1] };
    ReverbTankBank::Floats y;
    tank.step (sides, size, dampingBase, dampingScale, y, wide);
    for (int side = 0; side < 2; ++side)
    {
        float sum = acc[side];
        for (int i = 0; i < kTankPairs; ++i)
            sum += y[side * kTankPairs + i];
        acc[side] = sum;
    }
    acc += nestedStep (x);

    for (auto& line : series)
    {
        const ReverbPair d = line.atWritePosition();
        const ReverbPair v = acc + kAllPassGain * d;
        line.write (v);
        acc = d - kAllPassGain * v;
    }

    outLeft = previousLeft = acc[0];
    outRight = previousRight = acc[1];
}

//==============================================================================
ReverbUnit::ReverbUnit (float sampleRateHz)
    : reverbCore (sampleRateHz),
      smootherH (usableRate (sampleRateHz) / 147.0f),
      smootherC (1.0f / (usableRate (sampleRateHz) / 147.0f + 1.0f))
{
}

void ReverbUnit::process (float inLeft, float inRight, float& outLeft, float& outRight) noexcept
{
    processSample (inLeft, inRight, outLeft, outRight, false);
}

[[gnu::always_inline]] inline void ReverbUnit::processSample (float inLeft, float inRight, float& outLeft, float& outRight,
                                                              bool wide) noexcept
{
    // Dither of about 1e-9 keeps the tank out of denormals.
    noiseState *= 16807u;
    const float n = (float) (noiseState & 0x7FFFFFFFu) * 4.6566127e-19f;
    const float left = inLeft + n;
    const float right = inRight + n;

    float wetLeft = 0.0f, wetRight = 0.0f;
    reverbCore.processSample (left, right, wetLeft, wetRight, wide);

    smoothedMix = smootherC * (smootherH * smoothedMix + mix);
    const float dry = std::clamp (smoothedMix, 0.0f, 1.0f);
    const float wetGain = 1.0f - dry;
    const float cross = (1.0f - width) * 0.5f * wetGain;
    const float direct = (0.5f * width + 0.5f) * wetGain;
    const float eLeft = direct * wetLeft + cross * wetRight;
    const float eRight = direct * wetRight + cross * wetLeft;
    peaks[0] = std::max (peaks[0], std::abs (eLeft));
    peaks[1] = std::max (peaks[1], std::abs (eRight));

    outLeft = left * dry + eLeft;
    outRight = right * dry + eRight;
}

// Flattened: the unit's and the core's per-sample parts inlined into the loop.
[[gnu::flatten]] void ReverbUnit::processRunBaseline (RunInput left, RunInput right, float* outLeft, float* outRight, int start,
                                                      int end) noexcept
{
    for (int j = start; j < end; ++j)
    {
        const float l = left.samples != nullptr ? left.scale * left.samples[j] : left.held;
        const float r = right.samples != nullptr ? right.scale * right.samples[j] : right.held;
        processSample (l, r, outLeft[j], outRight[j], false);
    }
}

#if SONAVOR_WIDE_VECTORS
// The same loop with wider vectors: the same arithmetic and results.
SONAVOR_WIDE [[gnu::flatten]] void ReverbUnit::processRunWide (RunInput left, RunInput right, float* outLeft, float* outRight,
                                                               int start, int end) noexcept
{
    for (int j = start; j < end; ++j)
    {
        const float l = left.samples != nullptr ? left.scale * left.samples[j] : left.held;
        const float r = right.samples != nullptr ? right.scale * right.samples[j] : right.held;
        processSample (l, r, outLeft[j], outRight[j], true);
    }
}
#endif

void ReverbUnit::processRun (RunInput left, RunInput right, float* outLeft, float* outRight, int start, int end) noexcept
{
#if SONAVOR_WIDE_VECTORS
    if (wideVectors::enabled())
    {
        processRunWide (left, right, outLeft, outRight, start, end);
        return;
    }
#endif
    processRunBaseline (left, right, outLeft, outRight, start, end);
}
} // namespace sonavor

namespace sonavor::reverbLaws
{
float sizeForAmbience (float ambience) noexcept
{
    auto lg = [] (float a) { return 1.0f + (1.0f - std::pow (20.0f, 1.0f - a)) / 19.0f; };
    return 0.1f + 0.9f * lg (lg (ambience));
}

float preDelayForSpeed (float speed) noexcept { return (std::pow (20.0f, speed) - 1.0f) / 19.0f; }
} // namespace sonavor::reverbLaws
