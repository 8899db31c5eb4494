// The reverb: a core of modulated parallel feedback lines, nested and series all-pass
// diffusers, and the unit around it that adds dither, the smoothed dry/wet mix and width.
#include "engine/modules/Reverb.h"

#include "engine/WideVectors.h"

#include <algorithm>
#include <array>
#include <bit>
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

namespace
{
    // A series all-pass's line: a local copy's, or the member's own.
    inline ReverbPairDelay::Ring& ringOf (std::array<ReverbPairDelay::Ring, ReverbCore::kSeriesAllPasses>& lines, int i) noexcept
    {
        return lines[(std::size_t) i];
    }
    inline ReverbPairDelay::Ring& ringOf (std::array<ReverbPairDelay, ReverbCore::kSeriesAllPasses>& lines, int i) noexcept
    {
        return lines[(std::size_t) i].ring;
    }
} // namespace

template <typename Emit>
[[gnu::always_inline]] inline void ReverbCore::processRun (const ReverbPair* in, int n, bool wide, Emit&& emit) noexcept
{
    // The settings in locals: the loops store samples, which the compiler cannot tell
    // apart from members.
    const float tankSize = size;
    const float damping = dampingScale;
    const bool stereo = stereoInput;
    const int tap = preDelayTap;

    // The stages, on the state as given: local copies, which the compiler keeps in
    // registers through a long run, or for a short run the members themselves, where the
    // copies would cost more than they save.
    auto stages = [&] (auto& high, auto& low, auto& tankLines, auto& modulators, auto& nestedA, auto& nestedB, auto& lines,
                       ReverbPair& previous) {
        // The input through the pre-delay.
        ReverbPair x[kMaxRun];
        {
            ReverbPair halved[kMaxRun];
            for (int j = 0; j < n; ++j)
            {
                const float mono = 0.5f * (in[j][0] + in[j][1]);
                const ReverbPair sample = stereo ? in[j] : ReverbPair { mono, mono };
                halved[j] = sample * 0.5f;
            }
            preDelay.ring.delayRun (halved, x, n, tap);
        }
        // The two shelves: each one's bends and feed-forward sums across the run, its
        // recursion in the next loop, where the other work fills the time each sample
        // waits on the one before.
        high.template feedForward<kMaxRun> (x, x, n);

        // The high shelf's recursion, and the read positions, which depend on nothing but
        // the modulators: the tank's and the nested all-pass's.
        const float spanA = nested.a.span();
        ReverbTankBank::Ints tankOffsets[kMaxRun];
        ReverbTankBank::Floats tankFractions[kMaxRun];
        ReverbPairInts entriesA[kMaxRun];
        ReverbPair fractionsA[kMaxRun];
        for (int j = 0; j < n; ++j)
        {
            x[j] = high.recurse (x[j]);
            tankLines.modulate (tankSize, tankOffsets[j], tankFractions[j], wide);
            const ReverbPair m = modulators.advanceTriangles();
            nestedA.positionsApart ((m * 0.005f + 0.995f) * spanA + 1.0f, entriesA[j], fractionsA[j]);
        }
        low.template feedForward<kMaxRun> (x, x, n);

        // The tank's eight lines with their damping noise, the previous output and the
        // nested all-passes summed, then through the series all-passes, in one loop: the
        // sum and the series all-passes wait on the previous sample, and the rest fills
        // that time. The loop goes in stretches in which no all-pass's write position
        // wraps, nor the nested B's read.
        const float dampingBase = (1.0f - tankSize) * 0.9f;
        constexpr float g2 = kAllPassGain * kAllPassGain;
        const float positionB = tankSize * nested.b.span() + 1.0f;
        for (int j = 0; j < n;)
        {
            const auto tapB = nestedB.tapAt (positionB);
            const int stretchStart = j;
            int stretchEnd = std::min (n, j + std::min ({ nestedA.untilWrap(), nestedB.untilWrap(), nestedB.untilTapWraps (tapB) }));
            for (int i = 0; i < kSeriesAllPasses; ++i)
                stretchEnd = std::min (stretchEnd, j + ringOf (lines, i).untilWrap());
            for (; j < stretchEnd; ++j)
            {
                const ReverbPair shelved = low.recurse (x[j]);
                const ReverbTankBank::Floats sides { shelved[0], shelved[0], shelved[0], shelved[0],
                                                     shelved[1], shelved[1], shelved[1], shelved[1] };
                ReverbTankBank::Floats k, y;
                tankLines.dampingAt (dampingBase, damping, k);
                tankLines.readWrite (sides, tankSize, tankOffsets[j], tankFractions[j], k, y, wide);
                const ReverbTankBank::Floats byLine = __builtin_shufflevector (y, y, 0, 4, 1, 5, 2, 6, 3, 7);
                ReverbPair lineReads[kTankPairs];
                std::memcpy (lineReads, &byLine, sizeof (lineReads));
                ReverbPair acc = 0.15f * previous;
                for (const auto read : lineReads)
                    acc += read;

                const ReverbPair yA = nestedA.readInterpolated (entriesA[j], fractionsA[j]);
                const ReverbPair wA = -shelved + g2 * yA;
                nestedA.writeWithinStretch (wA);
                const ReverbPair yB = nestedB.readAtTap (tapB, j - stretchStart);
                const ReverbPair wB = yA + g2 * wA + g2 * yB;
                nestedB.writeWithinStretch (wB);
                acc += 0.4f * (yB - g2 * wB);

                for (int i = 0; i < kSeriesAllPasses; ++i)
                {
                    auto& line = ringOf (lines, i);
                    const ReverbPair d = line.atWritePosition();
                    const ReverbPair v = acc + kAllPassGain * d;
                    line.writeWithinStretch (v);
                    acc = d - kAllPassGain * v;
                }
                previous = acc;
                emit (j, acc);
            }
            nestedA.endStretch();
            nestedB.endStretch();
            for (int i = 0; i < kSeriesAllPasses; ++i)
                ringOf (lines, i).endStretch();
        }
    };

    ReverbPair previous { previousLeft, previousRight };
    if (n < kShortRun)
        stages (shelves[0], shelves[1], tank.lines, nested.modulators, nested.a.ring, nested.b.ring, series, previous);
    else
    {
        auto high = shelves[0];
        auto low = shelves[1];
        auto tankLines = tank.lines;
        auto modulators = nested.modulators;
        auto nestedA = nested.a.ring;
        auto nestedB = nested.b.ring;
        std::array<ReverbPairDelay::Ring, kSeriesAllPasses> lines;
        for (std::size_t i = 0; i < lines.size(); ++i)
            lines[i] = series[i].ring;
        stages (high, low, tankLines, modulators, nestedA, nestedB, lines, previous);
        shelves[0] = high;
        shelves[1] = low;
        tank.lines = tankLines;
        nested.modulators = modulators;
        nested.a.ring = nestedA;
        nested.b.ring = nestedB;
        for (std::size_t i = 0; i < lines.size(); ++i)
            series[i].ring = lines[i];
    }
    previousLeft = previous[0];
    previousRight = previous[1];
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
    processRun ({ nullptr, 0.0f, inLeft }, { nullptr, 0.0f, inRight }, &outLeft, &outRight, 0, 1);
}

[[gnu::always_inline]] inline void ReverbUnit::ditherRun (float* dither, int n) noexcept
{
    // The generator's next n values, eight a step: state x 16807^k for k = 1..8, then the
    // eight states on by 16807^8, all mod 2^32 as the sample-by-sample products are.
    using Words = std::uint32_t __attribute__ ((vector_size (32)));
    using Eight = float __attribute__ ((vector_size (32)));
    using Ints = std::int32_t __attribute__ ((vector_size (32)));
    constexpr std::uint32_t kMultiplier = 16807u;
    constexpr auto kPowerList = [] {
        std::array<std::uint32_t, 8> powers {};
        std::uint32_t power = 1;
        for (auto& p : powers)
            p = power *= kMultiplier;
        return powers;
    }();
    const Words kPowers = std::bit_cast<Words> (kPowerList);  // not constexpr: clang keeps vectors out of bit_cast there
    int j = 0;
    if (n >= 8)
    {
        Words states = noiseState * kPowers;
        for (;;)
        {
            // Below 2^31 once masked, so the signed conversion gives the unsigned one's value.
            const Eight values = __builtin_convertvector ((Ints) (states & 0x7FFFFFFFu), Eight) * 4.6566127e-19f;
            std::memcpy (dither + j, &values, sizeof (values));
            noiseState = states[7];
            j += 8;
            if (j + 8 > n)
                break;
            states *= kPowers[7];
        }
    }
    for (; j < n; ++j)
    {
        noiseState *= kMultiplier;
        dither[j] = (float) (noiseState & 0x7FFFFFFFu) * 4.6566127e-19f;
    }
}

[[gnu::always_inline]] inline void ReverbUnit::mixRun (const ReverbPair* in, const ReverbPair* wet, const float* dryShares,
                                                       float* outLeft, float* outRight, int n) noexcept
{
    // Eight samples a step, lane by lane the arithmetic of one sample; the rest one by one.
    // Each peak is the largest of its lanes' peaks, which is the same whatever the order.
    using Eight = float __attribute__ ((vector_size (32)));
    using Words = std::uint32_t __attribute__ ((vector_size (32)));
    const float crossShare = (1.0f - width) * 0.5f;
    const float directShare = 0.5f * width + 0.5f;
    Eight peakLefts {}, peakRights {};
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        Eight dry, inA, inB, wetA, wetB;
        std::memcpy (&dry, dryShares + j, sizeof (dry));
        std::memcpy (&inA, in + j, sizeof (inA));
        std::memcpy (&inB, in + j + 4, sizeof (inB));
        std::memcpy (&wetA, wet + j, sizeof (wetA));
        std::memcpy (&wetB, wet + j + 4, sizeof (wetB));
        const Eight inLeft = __builtin_shufflevector (inA, inB, 0, 2, 4, 6, 8, 10, 12, 14);
        const Eight inRight = __builtin_shufflevector (inA, inB, 1, 3, 5, 7, 9, 11, 13, 15);
        const Eight wetLeft = __builtin_shufflevector (wetA, wetB, 0, 2, 4, 6, 8, 10, 12, 14);
        const Eight wetRight = __builtin_shufflevector (wetA, wetB, 1, 3, 5, 7, 9, 11, 13, 15);
        dry = dry < 0.0f ? 0.0f : (1.0f < dry ? 1.0f : dry);  // std::clamp, lane by lane
        const Eight wetGain = 1.0f - dry;
        const Eight cross = crossShare * wetGain;
        const Eight direct = directShare * wetGain;
        const Eight eLeft = direct * wetLeft + cross * wetRight;
        const Eight eRight = direct * wetRight + cross * wetLeft;
        const Eight absLeft = (Eight) ((Words) eLeft & 0x7FFFFFFFu);
        const Eight absRight = (Eight) ((Words) eRight & 0x7FFFFFFFu);
        peakLefts = peakLefts < absLeft ? absLeft : peakLefts;
        peakRights = peakRights < absRight ? absRight : peakRights;
        const Eight left = inLeft * dry + eLeft;
        const Eight right = inRight * dry + eRight;
        std::memcpy (outLeft + j, &left, sizeof (left));
        std::memcpy (outRight + j, &right, sizeof (right));
    }
    float peakLeft = peaks[0], peakRight = peaks[1];
    for (int lane = 0; lane < 8; ++lane)
    {
        peakLeft = std::max (peakLeft, peakLefts[lane]);
        peakRight = std::max (peakRight, peakRights[lane]);
    }
    for (; j < n; ++j)
    {
        const float dry = std::clamp (dryShares[j], 0.0f, 1.0f);
        const float wetGain = 1.0f - dry;
        const float cross = crossShare * wetGain;
        const float direct = directShare * wetGain;
        const float eLeft = direct * wet[j][0] + cross * wet[j][1];
        const float eRight = direct * wet[j][1] + cross * wet[j][0];
        peakLeft = std::max (peakLeft, std::abs (eLeft));
        peakRight = std::max (peakRight, std::abs (eRight));
        outLeft[j] = in[j][0] * dry + eLeft;
        outRight[j] = in[j][1] * dry + eRight;
    }
    peaks[0] = peakLeft;
    peaks[1] = peakRight;
}

[[gnu::always_inline]] inline void ReverbUnit::processChunks (RunInput left, RunInput right, float* outLeft, float* outRight,
                                                              int start, int end, bool wide) noexcept
{
    for (int from = start; from < end; from += ReverbCore::kMaxRun)
    {
        const int n = std::min (end - from, ReverbCore::kMaxRun);

        // Dither of about 1e-9 keeps the tank out of denormals.
        float dither[ReverbCore::kMaxRun];
        ditherRun (dither, n);
        ReverbPair in[ReverbCore::kMaxRun];
        for (int j = 0; j < n; ++j)
        {
            const float l = left.samples != nullptr ? left.scale * left.samples[from + j] : left.held;
            const float r = right.samples != nullptr ? right.scale * right.samples[from + j] : right.held;
            in[j] = ReverbPair { l + dither[j], r + dither[j] };
        }

        // The core's output, and the smoothed mix, a recursion, in the core's last loop.
        ReverbPair wet[ReverbCore::kMaxRun];
        float dryShares[ReverbCore::kMaxRun];
        float smoothed = smoothedMix;
        const float dryMix = mix, h = smootherH, c = smootherC;
        reverbCore.processRun (in, n, wide, [&] (int j, ReverbPair sample) {
            wet[j] = sample;
            smoothed = c * (h * smoothed + dryMix);
            dryShares[j] = smoothed;
        });
        mixRun (in, wet, dryShares, outLeft + from, outRight + from, n);
        smoothedMix = smoothed;
    }
}

// Flattened: every stage inlined into one function.
[[gnu::flatten]] void ReverbUnit::processRunBaseline (RunInput left, RunInput right, float* outLeft, float* outRight, int start,
                                                      int end) noexcept
{
    processChunks (left, right, outLeft, outRight, start, end, false);
}

#if SONAVOR_WIDE_VECTORS
// The same stages with wider vectors: the same arithmetic and results.
SONAVOR_WIDE [[gnu::flatten]] void ReverbUnit::processRunWide (RunInput left, RunInput right, float* outLeft, float* outRight,
                                                               int start, int end) noexcept
{
    processChunks (left, right, outLeft, outRight, start, end, true);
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
