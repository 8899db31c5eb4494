// Tests of the delay family: fading delay line, simple and stereo delay, reverb and membrane.
#include "AllocationCounter.h"
#include "EngineHarness.h"

#include "engine/modules/DelayModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace sonavor::test
{
namespace
{
    // A processor of the family for slot 0, built outside the engine at the given rate.
    template <typename Processor>
    struct StandaloneModule
    {
        explicit StandaloneModule (float rateHz)
        {
            processor = std::make_unique<Processor> (context->context);
            processor->setSampleRate (0, rateHz);
            processor->resetSlot (0);
        }

        std::unique_ptr<StandaloneContext> context = std::make_unique<StandaloneContext>();
        std::unique_ptr<Processor> processor;
    };

    // Runs the fixture `runs` times and returns the concatenated output of one channel.
    std::vector<float> collect (SlotFixture& f, ModuleProcessor& p, int runs, int channel = 0)
    {
        std::vector<float> out;
        for (int i = 0; i < runs; ++i)
        {
            f.run (p);
            out.insert (out.end(), f.output (channel).begin(), f.output (channel).end());
        }
        return out;
    }

    int firstAbove (const std::vector<float>& x, float threshold, int from = 0)
    {
        for (int i = from; i < (int) x.size(); ++i)
            if (std::abs (x[(size_t) i]) > threshold)
                return i;
        return -1;
    }

    double energy (const std::vector<float>& x, int from, int to)
    {
        double e = 0.0;
        for (int i = from; i < to; ++i)
            e += (double) x[(size_t) i] * x[(size_t) i];
        return e;
    }

    // A line whose start-up fade is over, so the next sample already uses its delay.
    FadingDelayLine settledLine (int capacity, float fadeStep)
    {
        FadingDelayLine line (capacity, fadeStep);
        while (line.isFading())
            line.process (0.0f);
        return line;
    }
} // namespace

//==============================================================================
// FadingDelayLine

TEST (FadingDelayLine, IntegerDelayShiftsTheInputExactly)
{
    const struct { int capacity; float fraction; int expectedDelay; } cases[] = {
        { 1000, 0.25f, 250 }, { 1000, 0.001f, 1 }, { 1000, 0.999f, 999 },
        { 1000, 0.0f, 1 },     // below one sample the newest sample is read, never the oldest
        { 1000, 5.0f, 999 },   // beyond the capacity the longest delay is used
    };
    for (const auto& c : cases)
    {
        auto line = settledLine (c.capacity, 0.5f);
        line.setDelay (c.fraction);
        std::vector<float> out;
        for (int n = 0; n < 2 * c.capacity; ++n)
            out.push_back (line.process (n == 10 ? 1.0f : 0.0f));
        for (int n = 0; n < (int) out.size(); ++n)
            ASSERT_FLOAT_EQ (out[(size_t) n], n == 10 + c.expectedDelay ? 1.0f : 0.0f)
                << "fraction " << c.fraction << " sample " << n;
    }
}

TEST (FadingDelayLine, FractionalDelayKeepsConstantsAndStaysInTime)
{
    auto line = settledLine (1000, 0.5f);
    line.setDelay (0.2505f);   // 250.5 samples
    float last = 0.0f;
    int onset = -1;
    for (int n = 0; n < 1000; ++n)
    {
        last = line.process (1.0f);
        if (onset < 0 && last > 0.5f)
            onset = n;
    }
    EXPECT_NEAR (last, 1.0f, 1e-5f);
    EXPECT_GE (onset, 250);
    EXPECT_LE (onset, 252);
}

// A quarter-second fade at 48 kHz: the old delay stays in use while the output fades
// linearly, then the buffer is cleared (old echoes never return) and the new delay is used.
TEST (FadingDelayLine, DelayChangeFadesOutClearsAndOnlyThenUsesTheNewDelay)
{
    const float rate = 48000.0f;
    const int capacity = (int) (4 * rate);
    auto line = settledLine (capacity, 4.0f / rate);
    line.setDelay (0.01f);   // 1920 samples
    for (int n = 0; n < capacity + 10; ++n)
        line.process (1.0f);   // the whole buffer now holds old signal
    ASSERT_NEAR (line.process (1.0f), 1.0f, 1e-6f);

    line.setDelay (0.5f);
    line.startFade();
    int fadeLength = 0;
    for (; line.isFading(); ++fadeLength)
    {
        const float out = line.process (0.0f);
        ASSERT_FLOAT_EQ (line.getLatchedDelay(), 0.01f);
        if (fadeLength < 1900 && line.isFading())
            ASSERT_NEAR (out, 1.0f - (float) (fadeLength + 1) * 4.0f / rate, 1e-3f) << fadeLength;
    }
    EXPECT_NEAR (fadeLength, (int) (rate / 4), 2);

    // The old signal sits 96000 samples back: without the clear it would return now.
    for (int n = 0; n < capacity; ++n)
        ASSERT_EQ (line.process (0.0f), 0.0f) << n;
    EXPECT_FLOAT_EQ (line.getLatchedDelay(), 0.5f);

    std::vector<float> out;
    for (int n = 0; n <= capacity / 2 + 10; ++n)
        out.push_back (line.process (n == 0 ? 1.0f : 0.0f));
    EXPECT_EQ (firstAbove (out, 0.5f), capacity / 2);
}

TEST (FadingDelayLine, HoldSilencesAndFreezesUntilCleared)
{
    auto line = settledLine (100, 0.5f);
    line.setDelay (0.1f);   // 10 samples
    line.process (1.0f);
    line.setHold (true);
    for (int n = 0; n < 50; ++n)
        ASSERT_EQ (line.process (0.5f), 0.0f);

    // Nothing moved while held: the impulse is still 9 samples from the output.
    line.setHold (false);
    std::vector<float> out;
    for (int n = 0; n < 20; ++n)
        out.push_back (line.process (0.0f));
    EXPECT_EQ (firstAbove (out, 0.5f), 9);

    line.setHold (true);
    line.clear();
    EXPECT_FALSE (line.isHeld());
}

TEST (FadingDelayLine, SaturationHasSlopeOneAtZeroAndLimitsPlusMinusOne)
{
    EXPECT_EQ (softSaturate (0.0f), 0.0f);
    for (float v : { 1e-4f, -1e-4f, 1e-3f })
        EXPECT_NEAR (softSaturate (v) / v, 1.0f, 1e-3f) << v;
    const struct { float v; float expected; float tolerance; } limits[] = {
        { 1.0f, 32.0f / 44.0f, 1e-6f },   // z = 2: 2 * 16 / (2 * 16 + 12)
        { 1e3f, 1.0f, 1e-3f },  { -1e3f, -1.0f, 1e-3f },
        { 1e30f, 1.0f, 1e-6f }, { -1e30f, -1.0f, 1e-6f },
    };
    for (const auto& c : limits)
        EXPECT_NEAR (softSaturate (c.v), c.expected, c.tolerance) << c.v;

    float previous = -1.0f;
    for (float v = -20.0f; v <= 20.0f; v += 0.01f)
    {
        const float s = softSaturate (v);
        ASSERT_LE (std::abs (s), 1.0f) << v;
        ASSERT_GE (s, previous) << v;
        ASSERT_NEAR (s, -softSaturate (-v), 1e-6f) << v;
        ASSERT_NEAR (s, std::tanh (v), 0.05f) << v;
        previous = s;
    }
}

// Loop gain 2 with a driven input: the saturation bounds what is written to +-1, the
// peak records how hard it worked; with feedback 0 a single echo dies out.
TEST (FadingDelayLine, FeedbackPathIsBoundedBySaturation)
{
    const struct { float feedback; bool sustains; } cases[] = { { 0.0f, false }, { 2.0f, true } };
    for (const auto& c : cases)
    {
        auto line = settledLine (400, 0.5f);
        line.setFeedbackPath (true);
        line.setFeedback (c.feedback);
        line.setLeak (0.01f);
        line.setLowpassCoefficient (1.0f);
        line.setDelay (0.25f);
        float largest = 0.0f;
        double lateEnergy = 0.0;
        for (int n = 0; n < 20000; ++n)
        {
            const float out = line.process (n < 20 ? 3.0f : 0.0f);
            ASSERT_TRUE (std::isfinite (out));
            largest = std::max (largest, std::abs (out));
            if (n >= 19000)
                lateEnergy += (double) out * out;
        }
        EXPECT_LE (largest, 1.0f) << c.feedback;
        EXPECT_GT (line.getSaturationPeak(), 0.1f) << c.feedback;
        EXPECT_LE (line.getSaturationPeak(), 1.0f) << c.feedback;
        if (c.sustains)
            EXPECT_GT (lateEnergy, 1.0) << c.feedback;
        else
            EXPECT_LT (lateEnergy, 1e-12) << c.feedback;
    }
}

// A constant input is blocked by the DC blocker; the decaying states must reach 0 rather
// than linger as denormals (which cost many times a normal sample).
TEST (FadingDelayLine, ConstantInputLeavesNoDenormals)
{
    auto line = settledLine (1000, 0.5f);
    line.setFeedbackPath (true);
    line.setFeedback (0.5f);
    line.setLeak (0.01f);
    line.setLowpassCoefficient (0.3f);
    line.setDelay (0.1f);
    for (int n = 0; n < 200000; ++n)
    {
        const float out = line.process (0.1f);
        ASSERT_TRUE (out == 0.0f || std::abs (out) >= kMinNormal) << n << " " << out;
    }
}

//==============================================================================
// Stereo delay laws and parts

TEST (StereoDelayLaws, FeedbackDriveAndToneFollowTheirLaws)
{
    const struct { float amount; float feedback; float drive; } cases[] = {
        { 0.0f, 0.0f, 0.0f }, { 0.5f, 1.0f, 1.0f }, { 1.0f, 2.0f, 21.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (stereoDelayLaws::feedbackGain (c.amount), c.feedback, 1e-6f) << c.amount;
        EXPECT_NEAR (stereoDelayLaws::driveGain (c.amount), c.drive, 1e-4f) << c.amount;
    }

    for (float u : { 0.0f, -0.1f, -0.5f, -1.0f })
        EXPECT_NEAR (stereoDelayLaws::fifthOrderExp (u), std::exp (u), 2e-3f) << u;
    EXPECT_EQ (stereoDelayLaws::toneCoefficient (0.0f, 1.0f), 0.0f);
    // Brighter tone, larger coefficient; a higher rate (smaller rate factor) makes it smaller.
    EXPECT_GT (stereoDelayLaws::toneCoefficient (1.0f, 1.0f), stereoDelayLaws::toneCoefficient (0.55f, 1.0f));
    EXPECT_GT (stereoDelayLaws::toneCoefficient (0.55f, 1.0f), stereoDelayLaws::toneCoefficient (0.55f, 0.46f));
    EXPECT_NEAR (StereoDelay (48000.0f).getRateFactor(), 44100.0f / 96000.0f, 1e-6f);
    EXPECT_EQ (StereoDelay (8000.0f).getRateFactor(), 1.0f);
}

TEST (StereoDelayParts, HalfbandDecimatorPassesDcRejectsNyquistAndCentresOnFiveSamples)
{
    HalfbandDecimator dc, nyquist, impulse;
    float dcOut = 0.0f, nyquistOut = 0.0f;
    std::vector<float> impulseOut;
    for (int n = 0; n < 40; ++n)
    {
        dcOut = dc.process (1.0f, 1.0f);
        nyquistOut = nyquist.process (1.0f, -1.0f);
        impulseOut.push_back (impulse.process (0.0f, n == 0 ? 1.0f : 0.0f));
    }
    EXPECT_NEAR (dcOut, 1.0f, 1e-6f);
    EXPECT_NEAR (nyquistOut, 0.0f, 1e-6f);
    for (int n = 0; n < 40; ++n)
        EXPECT_FLOAT_EQ (impulseOut[(size_t) n], n == 5 ? 0.5f : 0.0f) << n;
}

//==============================================================================
// SDL

// Target 0.5 at 48 kHz: a quarter-second start-up fade clears the line, then a constant
// input comes back 2 seconds (96000 samples) later.
TEST (SimpleDelay, ConstantInputIsHeardTwoSecondsAfterTheStartupFade)
{
    StandaloneModule<SimpleDelayModule> m (48000.0f);
    m.processor->typeAssigned (0);
    SlotFixture f (4800);
    f.modulate (SimpleDelayModule::kInputTarget, 0.5f);
    const auto out = collect (f, *m.processor, 25);
    const int onset = firstAbove (out, 0.0f);
    EXPECT_NEAR (onset, 12000 + 96000, 3);
    for (int n = onset; n < (int) out.size(); ++n)
        ASSERT_NEAR (out[(size_t) n], 0.5f, 1e-6f) << n;
}

// A route held steady on "SDL: Dly" is applied every fourth sample; only the change of
// value restarts the fade, so the new delay is reached a quarter second later.
TEST (SimpleDelay, ModulatedDelayTakesEffectAfterOneFade)
{
    StandaloneModule<SimpleDelayModule> m (48000.0f);
    m.processor->typeAssigned (0);
    SlotFixture f (4800);
    f.modulate (SimpleDelayModule::kInputTarget, 0.5f);
    f.modulate (SimpleDelayModule::kDelayTarget, -0.5f);   // 0.5 - 0.495 * 0.5 = 0.2525 of 4 s
    const auto out = collect (f, *m.processor, 14);
    EXPECT_NEAR (firstAbove (out, 0.0f), 12004 + 48480, 8);
    EXPECT_NEAR (out.back(), 0.5f, 1e-6f);
}

TEST (SimpleDelay, DelayParameterIsStoredAndAppliedWithAFade)
{
    StandaloneModule<SimpleDelayModule> m (48000.0f);
    m.processor->typeAssigned (0);
    EXPECT_EQ (m.processor->getParameter (0, "sdDelay", 0), 0.5);
    ASSERT_TRUE (m.processor->setParameter (0, "sdDelay", 0, 0.001));
    EXPECT_NEAR (*m.processor->getParameter (0, "sdDelay", 0), 0.001, 1e-7);
    EXPECT_FALSE (m.processor->setParameter (0, "dyDelayLen", 0, 1.0));

    SlotFixture f (4800);
    f.modulate (SimpleDelayModule::kInputTarget, 0.5f);
    const auto out = collect (f, *m.processor, 3);
    EXPECT_NEAR (firstAbove (out, 0.0f), 12000 + 192, 3);
}

// The line is rebuilt for the new rate: four seconds and a quarter-second fade at 24 kHz.
TEST (SimpleDelay, SampleRateChangeRebuildsTheLine)
{
    StandaloneModule<SimpleDelayModule> m (48000.0f);
    m.processor->typeAssigned (0);
    m.processor->setSampleRate (0, 24000.0f);
    EXPECT_TRUE (m.processor->hasLine (0));
    SlotFixture f (6000);
    f.modulate (SimpleDelayModule::kInputTarget, 0.5f);
    const auto out = collect (f, *m.processor, 10);
    EXPECT_NEAR (firstAbove (out, 0.0f), 6000 + 48000, 3);
}

//==============================================================================
// DLY

TEST (StereoDelayModule, MixOnePassesTheInputUnchanged)
{
    StandaloneModule<StereoDelayModule> m (48000.0f);
    m.processor->setParameter (0, "dyDelayMix", 0, 1.0);
    m.processor->typeAssigned (0);
    SlotFixture f (4800);
    f.modulate (StereoDelayModule::kLeftTarget, 0.3f);
    f.modulate (StereoDelayModule::kRightTarget, -0.6f);
    for (int run = 0; run < 3; ++run)
    {
        f.run (*m.processor);
        for (int j = 0; j < f.numSamples; ++j)
        {
            ASSERT_NEAR (f.output (0)[(size_t) j], 0.3f, 1e-7f);
            ASSERT_NEAR (f.output (1)[(size_t) j], -0.6f, 1e-7f);
        }
    }
}

// Mix 0 at 8 kHz, length 0.25: the left echo comes one second after the burst, the right
// half a second, both five samples late from the decimator; nothing is heard before.
TEST (StereoDelayModule, MixZeroGivesOnlyTheDelayedSignalAndTheRightDelayIsHalf)
{
    StandaloneModule<StereoDelayModule> m (8000.0f);
    m.processor->setParameter (0, "dyDelayMix", 0, 0.0);
    m.processor->typeAssigned (0);
    SlotFixture f (12000);
    f.modulate (StereoDelayModule::kLeftTarget, 0.0f);
    f.modulate (StereoDelayModule::kRightTarget, 0.0f);
    for (int j = 3000; j < 3040; ++j)
        f.modulation (StereoDelayModule::kLeftTarget)[(size_t) j] = f.modulation (StereoDelayModule::kRightTarget)[(size_t) j] = 0.8f;
    f.run (*m.processor);
    const auto& left = f.output (0);
    const auto& right = f.output (1);
    EXPECT_NEAR (firstAbove (left, 0.01f), 3000 + 8000 + 5, 3);
    EXPECT_NEAR (firstAbove (right, 0.01f), 3000 + 4000 + 5, 3);
}

// A steady route on "DLY: Len" (applied every fourth sample) restarts the fades only when
// the length changes, so the new length is in use once the first fade is over.
TEST (StereoDelayModule, ModulatedLengthTakesEffectAfterOneFade)
{
    StandaloneModule<StereoDelayModule> m (8000.0f);
    m.processor->setParameter (0, "dyDelayMix", 0, 0.0);
    m.processor->typeAssigned (0);
    SlotFixture f (16000);
    f.modulate (StereoDelayModule::kLengthTarget, 0.25f);   // 0.25 + 1.5 * 0.25 = 0.625
    f.modulate (StereoDelayModule::kRightTarget, 0.0f);
    for (int j = 3000; j < 3040; ++j)
        f.modulation (StereoDelayModule::kRightTarget)[(size_t) j] = 0.8f;
    f.run (*m.processor);
    EXPECT_NEAR (firstAbove (f.output (1), 0.01f), 3000 + 10000 + 5, 3);   // 0.3125 of 4 s
}

TEST (StereoDelayModule, ParametersAreStoredByName)
{
    StandaloneModule<StereoDelayModule> m (48000.0f);
    const struct { const char* id; double initial; double value; } cases[] = {
        { "dyDelayMix", 0.5, 0.2 }, { "dyDelayLen", 0.25, 2.5 }, { "dyDelayDrv", 0.41, 0.9 }, { "dyDelayFb", 0.15, 0.7 },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (*m.processor->getParameter (0, c.id, 0), c.initial, 1e-6) << c.id;
        EXPECT_TRUE (m.processor->setParameter (0, c.id, 0, c.value)) << c.id;
        EXPECT_NEAR (*m.processor->getParameter (0, c.id, 0), c.value, 1e-6) << c.id;
    }
    EXPECT_FALSE (m.processor->setParameter (0, "rvReverbMix", 0, 0.1));
}

//==============================================================================
// Reverb

TEST (ReverbCore, LineLengthsArePrimesFromTheRate)
{
    const struct
    {
        float rate;
        int preDelay;
        int tankLeft[4], tankRight[4];
        int nestedA, nestedB;
        int series[5];
    } cases[] = {
        { 44100.0f, 44101, { 2557, 2917, 3371, 3847 }, { 2539, 2939, 3343, 3877 }, 3989, 4019, { 509, 587, 673, 769, 883 } },
        { 48000.0f, 48017, { 2789, 3167, 3671, 4201 }, { 2767, 3203, 3643, 4217 }, 4327, 4373, { 557, 641, 733, 839, 967 } },
        { 0.0f, 44101, { 2557, 2917, 3371, 3847 }, { 2539, 2939, 3343, 3877 }, 3989, 4019, { 509, 587, 673, 769, 883 } },
    };
    for (const auto& c : cases)
    {
        const auto core = std::make_unique<ReverbCore> (c.rate);
        for (int side = 0; side < 2; ++side)
        {
            EXPECT_EQ (core->preDelayLength (side), c.preDelay) << c.rate;
            EXPECT_EQ (core->nestedALength (side), c.nestedA) << c.rate;
            EXPECT_EQ (core->nestedBLength (side), c.nestedB) << c.rate;
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ (core->tankLength (side, i), side == 0 ? c.tankLeft[i] : c.tankRight[i]) << c.rate << " " << i;
            for (int j = 0; j < 5; ++j)
                EXPECT_EQ (core->seriesLength (side, j), c.series[j]) << c.rate << " " << j;
        }
    }

    const struct { double value; int prime; } primes[] = { { 0.0, 2 }, { 4.0, 5 }, { 7.5, 11 }, { 13.0, 13 }, { 3969.0, 3989 } };
    for (const auto& p : primes)
        EXPECT_EQ (nextPrimeAtLeast (p.value), p.prime) << p.value;
}

TEST (ReverbLaws, AmbienceAndSpeedMapToSizeAndPreDelay)
{
    const struct { float a; float size; float preDelay; } cases[] = {
        { 0.0f, 0.1f, 0.0f }, { 0.5f, 0.9652f, (std::sqrt (20.0f) - 1.0f) / 19.0f }, { 1.0f, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (reverbLaws::sizeForAmbience (c.a), c.size, 1e-3f) << c.a;
        EXPECT_NEAR (reverbLaws::preDelayForSpeed (c.a), c.preDelay, 1e-6f) << c.a;
    }
}

// A stereo impulse through the wet path alone: finite, decaying, and the two sides
// differ with width 1 (different tank lengths and modulators per side).
TEST (ReverbUnit, ImpulseResponseIsFiniteDecaysAndDiffersBetweenSides)
{
    const int rate = 48000;
    auto unit = std::make_unique<ReverbUnit> ((float) rate);
    unit->setMix (0.0f);
    unit->setWidth (1.0f);
    unit->core().setSize (reverbLaws::sizeForAmbience (0.0f));
    unit->core().setPreDelayFraction (0.0f);
    std::vector<float> left, right;
    for (int n = 0; n < 2 * rate; ++n)
    {
        float l = 0.0f, r = 0.0f;
        unit->process (n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f, l, r);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << n;
        left.push_back (l);
        right.push_back (r);
    }
    const double early = energy (left, 0, rate / 4) + energy (right, 0, rate / 4);
    const double late = energy (left, 7 * rate / 4, 2 * rate) + energy (right, 7 * rate / 4, 2 * rate);
    EXPECT_GT (early, 1e-3);
    EXPECT_LT (late, early * 1e-6);

    std::vector<float> difference;
    for (size_t n = 0; n < left.size(); ++n)
        difference.push_back (left[n] - right[n]);
    EXPECT_GT (energy (difference, 0, rate / 4), 0.1 * energy (left, 0, rate / 4));
    EXPECT_GT (unit->peakLeft(), 0.0f);
    EXPECT_GT (unit->peakRight(), 0.0f);
}

TEST (ReverbUnit, MixAndWidthExtremes)
{
    const struct { float mix; float width; bool dryAlone; bool sidesEqual; } cases[] = {
        { 1.0f, 1.0f, true, false },
        { 0.0f, 0.0f, false, true },
    };
    for (const auto& c : cases)
    {
        auto unit = std::make_unique<ReverbUnit> (48000.0f);
        unit->setMix (c.mix);
        unit->setWidth (c.width);
        for (int n = 0; n < 24000; ++n)
        {
            const float inLeft = 0.5f * std::sin (0.01f * (float) n);
            const float inRight = n % 100 == 0 ? 0.8f : -0.1f;
            float l = 0.0f, r = 0.0f;
            unit->process (inLeft, inRight, l, r);
            // The single-precision mix smoother settles a few 1e-5 short of 1.
            if (c.dryAlone && n >= 8000)
            {
                ASSERT_NEAR (l, inLeft, 1e-4f) << n;
                ASSERT_NEAR (r, inRight, 1e-4f) << n;
            }
            if (c.sidesEqual)
                ASSERT_EQ (l, r) << n;
        }
    }
}

// Runs of any length give each sample what one sample at a time gives it, through every
// line's wrap (the pre-delay's takes a second), with the pre-delay shorter and longer than
// a run, both input modes, held and streamed inputs, and the peaks; at 100 Hz every line
// is shorter than the longest run.
TEST (ReverbUnit, RunsOfAnyLengthMatchSamplesOneAtATime)
{
    const struct { float rate; float preDelay; bool stereoInput; float mix; float width; } cases[] = {
        { 48000.0f, 0.0f, true, 0.3f, 0.6f },
        { 48000.0f, 0.0015f, false, 0.0f, 1.0f },
        { 48000.0f, 0.3f, true, 0.8f, 0.0f },
        { 100.0f, 0.5f, true, 0.0f, 1.0f },
    };
    const int runLengths[] = { 1, 7, 128, 300, 64, 3 };
    constexpr int kSamples = 60000;
    std::vector<float> inLeft (kSamples), inRight (kSamples);
    for (int n = 0; n < kSamples; ++n)
    {
        inLeft[(size_t) n] = 0.5f * std::sin (0.013f * (float) n) + (n % 97 == 0 ? 0.7f : 0.0f);
        inRight[(size_t) n] = n % 331 < 5 ? -0.6f : 0.05f * std::cos (0.002f * (float) n);
    }
    for (const auto& c : cases)
    {
        auto alone = std::make_unique<ReverbUnit> (c.rate);
        auto runs = std::make_unique<ReverbUnit> (c.rate);
        for (auto* unit : { alone.get(), runs.get() })
        {
            unit->setMix (c.mix);
            unit->setWidth (c.width);
            unit->core().setSize (0.7f);
            unit->core().setPreDelayFraction (c.preDelay);
            unit->core().setStereoInput (c.stereoInput);
        }
        std::vector<float> aloneLeft (kSamples), aloneRight (kSamples), runLeft (kSamples), runRight (kSamples);
        for (int n = 0; n < kSamples; ++n)
            alone->process (0.8f * inLeft[(size_t) n], 0.8f * inRight[(size_t) n], aloneLeft[(size_t) n], aloneRight[(size_t) n]);
        for (int n = 0, k = 0; n < kSamples; ++k)
        {
            const int end = std::min (kSamples, n + runLengths[k % std::size (runLengths)]);
            // Every other run holds the right input, as the module does between two updates.
            const bool held = k % 2 == 1 && end == n + 1;
            runs->processRun ({ inLeft.data(), 0.8f, 0.0f }, { held ? nullptr : inRight.data(), 0.8f, 0.8f * inRight[(size_t) n] },
                              runLeft.data(), runRight.data(), n, end);
            n = end;
        }
        for (int n = 0; n < kSamples; ++n)
        {
            ASSERT_EQ (runLeft[(size_t) n], aloneLeft[(size_t) n]) << "left, sample " << n << ", " << c.rate << " Hz, pre-delay " << c.preDelay;
            ASSERT_EQ (runRight[(size_t) n], aloneRight[(size_t) n]) << "right, sample " << n << ", " << c.rate << " Hz, pre-delay " << c.preDelay;
        }
        EXPECT_EQ (runs->peakLeft(), alone->peakLeft());
        EXPECT_EQ (runs->peakRight(), alone->peakRight());
    }
}

TEST (ReverbModule, ParametersAreStoredAndMixOneIsDry)
{
    StandaloneModule<ReverbModule> m (48000.0f);
    const char* ids[] = { "rvReverbMix", "rvReverbDecay", "rvReverbPre", "rvReverbWidth" };
    for (const char* id : ids)
        EXPECT_EQ (m.processor->getParameter (0, id, 0), 0.5) << id;
    ASSERT_TRUE (m.processor->setParameter (0, "rvReverbMix", 0, 1.0));
    m.processor->typeAssigned (0);

    SlotFixture f (4800);
    f.modulate (ReverbModule::kLeftTarget, 0.25f);
    f.modulate (ReverbModule::kRightTarget, -0.25f);
    collect (f, *m.processor, 2);
    f.run (*m.processor);
    EXPECT_NEAR (f.output (0).back(), 0.25f, 1e-4f);
    EXPECT_NEAR (f.output (1).back(), -0.25f, 1e-4f);
}

//==============================================================================
// PMM

// The gate target takes a value every fourth sample; a strike clears the mesh and
// excites it the same way every time, so a second strike repeats the first output.
TEST (Membrane, StrikesOnceOnEachRiseThroughTheThreshold)
{
    const struct { const char* name; float power; bool gateDropsBetween; bool expectSecondStrike; } cases[] = {
        { "gate held high", 1.0f, false, false },
        { "gate falls and rises", 1.0f, true, true },
        { "power 0", 0.0f, true, false },
    };
    for (const auto& c : cases)
    {
        StandaloneModule<MembraneModule> m (48000.0f);
        m.processor->setParameter (0, "pmmPower", 0, c.power);
        m.processor->setParameter (0, "pmmTension", 0, 0.1);
        SlotFixture f (800);
        f.modulate (MembraneModule::kGateTarget, 1.0f);
        if (c.gateDropsBetween)
            for (int j = 100; j < 200; ++j)
                f.modulation (MembraneModule::kGateTarget)[(size_t) j] = 0.2f;
        f.run (*m.processor);
        const auto& out = f.output (0);

        const int first = firstAbove (out, 0.0f);
        if (c.power == 0.0f)
        {
            EXPECT_EQ (first, -1) << c.name;
            continue;
        }
        ASSERT_EQ (first, 3) << c.name;
        bool repeated = false;
        for (int s = 200; s < 210 && ! repeated; ++s)
        {
            repeated = true;
            for (int k = 0; k < 100; ++k)
                repeated = repeated && out[(size_t) (s + k)] == out[(size_t) (first + k)];
        }
        EXPECT_EQ (repeated, c.expectSecondStrike) << c.name;
    }
}

// The rim reflects every wave and the mesh loses no energy: a strike rings on at a pitch
// that rises with the tension, and a second later it is about as loud as at the start.
TEST (Membrane, RingsOnAtAPitchThatFollowsTheTension)
{
    constexpr int kRateHz = 48000;
    const auto rms = [] (const std::vector<float>& x, int from, int count) {
        double sum = 0.0;
        for (int n = from; n < from + count; ++n)
            sum += (double) x[(size_t) n] * x[(size_t) n];
        return std::sqrt (sum / count);
    };
    const float tensions[] = { 0.01f, 0.05f, 0.1f, 0.2f, 0.4f };
    int previousCrossings = 0;
    for (float tension : tensions)
    {
        StandaloneModule<MembraneModule> m ((float) kRateHz);
        m.processor->setParameter (0, "pmmTension", 0, tension);
        SlotFixture f (kRateHz / 10);
        f.modulate (MembraneModule::kGateTarget, 1.0f);
        const auto out = collect (f, *m.processor, 12);

        int crossings = 0;
        for (int n = 1; n < kRateHz / 4; ++n)
            crossings += (out[(size_t) n - 1] < 0.0f) != (out[(size_t) n] < 0.0f);
        EXPECT_GT (crossings, previousCrossings) << tension;
        previousCrossings = crossings;

        const double early = rms (out, 0, kRateHz / 10), late = rms (out, kRateHz, kRateHz / 10);
        EXPECT_GT (early, 0.02) << tension;
        EXPECT_GT (late, 0.3 * early) << tension << ": still sounding a second after the strike";
    }
}

// Lossless is not unbounded: the loudest strike, with the tension stepping across its
// whole range while the membrane rings, stays finite over a minute and grows no louder in
// the second half than in the first.
TEST (Membrane, StaysFiniteForEveryPowerAndTensionOverALongRun)
{
    constexpr int kRateHz = 48000, kBlock = 4800, kBlocks = 60 * kRateHz / kBlock;
    const struct { float power, tension; bool sweep; } cases[] = {
        { 10.0f, 0.01f, false }, { 10.0f, 0.4f, false }, { 10.0f, 0.01f, true }, { 0.0f, 0.4f, true },
    };
    for (const auto& c : cases)
    {
        StandaloneModule<MembraneModule> m ((float) kRateHz);
        m.processor->setParameter (0, "pmmPower", 0, c.power);
        m.processor->setParameter (0, "pmmTension", 0, c.tension);
        SlotFixture f (kBlock);
        f.modulate (MembraneModule::kGateTarget, 1.0f);
        if (c.sweep)
            f.modulate (MembraneModule::kTensionTarget, 0.0f);
        std::array<float, 2> peaks {};
        bool finite = true;
        for (int b = 0; b < kBlocks; ++b)
        {
            // The tension offset steps once a block, from 0 to the top of its range and back.
            if (c.sweep)
                std::fill_n (f.modulation (MembraneModule::kTensionTarget).begin(), kBlock,
                             (float) (0.5 - 0.5 * std::cos (2.0 * M_PI * b / 37.0)));
            f.run (*m.processor);
            auto& peak = peaks[b < kBlocks / 2 ? 0 : 1];
            for (float x : f.output (0))
            {
                finite = finite && std::isfinite (x);
                peak = std::max (peak, std::abs (x));
            }
        }
        EXPECT_TRUE (finite) << c.power << " " << c.tension;
        EXPECT_LE (peaks[1], 1.5f * peaks[0]) << c.power << " " << c.tension;
        if (c.power == 0.0f)
            EXPECT_EQ (peaks[0], 0.0f);
    }
}

TEST (Membrane, StoredParametersAreClamped)
{
    StandaloneModule<MembraneModule> m (48000.0f);
    const struct { const char* id; double value; double stored; } cases[] = {
        { "pmmPower", 12.0, 10.0 },     { "pmmPower", -1.0, 0.0 },      { "pmmPower", 2.5, 2.5 },
        { "pmmTension", 0.0, 0.01 },    { "pmmTension", 1.0, 0.4 },     { "pmmTension", 0.2, 0.2 },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (m.processor->setParameter (0, c.id, 0, c.value));
        EXPECT_NEAR (*m.processor->getParameter (0, c.id, 0), c.stored, 1e-6) << c.id << " " << c.value;
    }
}

//==============================================================================
// Through the engine

namespace
{
    struct AudioInputs
    {
        int type;
        std::vector<int> targets;
    };

    const AudioInputs kObjectTypes[] = {
        { ModuleType::SDL, { SimpleDelayModule::kInputTarget } },
        { ModuleType::DLY, { StereoDelayModule::kLeftTarget, StereoDelayModule::kRightTarget } },
        { ModuleType::RVB, { ReverbModule::kLeftTarget, ReverbModule::kRightTarget } },
    };

    // Runs settled blocks until three in a row see no allocation anywhere: by then both
    // workers are past their start-up (thread name, priority log line), which allocates
    // and must not land inside a count.
    void waitUntilQuiet (EngineHarness& h)
    {
        int quietWindows = 0;
        for (int attempt = 0; attempt < 300 && quietWindows < 3; ++attempt)
        {
            CountingAllocations counting;
            h.runBlock();
            h.settle();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
            quietWindows = counting.counts().allocations == 0 ? quietWindows + 1 : 0;
        }
        ASSERT_EQ (quietWindows, 3);
    }

    bool slotIsSilent (const EngineHarness& h, int slot)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (float s : h.slotOutput (slot, channel))
                if (s != 0.0f)
                    return false;
        return true;
    }
} // namespace

// A DC level into each object type: heard while the object exists, silence once it is
// freed even though the slot still holds the type.
TEST (DelayModulesInEngine, SlotWithoutItsObjectOutputsSilence)
{
    for (const auto& c : kObjectTypes)
    {
        EngineHarness h (128, 48000.0);
        h.addModule (0, ModuleType::DCG);
        h.engine.setParameter (0, "dcLevel", 0, 0.5);
        h.addModule (1, c.type);
        h.engine.setParameter (1, "sdDelay", 0, 0.001);   // SDL only; other types ignore it
        for (int t : c.targets)
            h.route (0, 0, 1, t);
        h.runBlocks (110);   // past the simple delay's start-up fade and its 192-sample delay
        h.settle();
        EXPECT_FALSE (slotIsSilent (h, 1)) << catalog::moduleShortName (c.type);

        h.engine.processor (c.type).releaseResources (1);
        h.runBlocks (3);
        for (int block = 0; block < 3; ++block)
        {
            h.runBlock();
            h.settle();
            EXPECT_TRUE (slotIsSilent (h, 1)) << catalog::moduleShortName (c.type);
        }
    }
}

// Types change on the test thread while another thread runs blocks: objects are built and
// freed on the changing thread only, so the blocks add no allocation to what the same
// changes cost on an idle engine.
TEST (DelayModulesInEngine, TypeChangesWhileBlocksRunAllocateOnlyOnTheChangingThread)
{
    const int types[] = { ModuleType::SDL, ModuleType::DLY, ModuleType::RVB, ModuleType::PMM, ModuleType::DLY,
                          ModuleType::SDL, ModuleType::RVB, ModuleType::DCG };
    auto patchUp = [] (EngineHarness& h) {
        h.addModule (0, ModuleType::DCG);
        h.engine.setParameter (0, "dcLevel", 0, 0.4);
        h.addModule (2, ModuleType::OUT);
        for (int type : { ModuleType::SDL, ModuleType::DLY, ModuleType::RVB, ModuleType::PMM })
            for (int t : catalog::targetsOfType (type))
                h.route (0, 0, 1, t);
        h.route (1, 0, 2, 37);
    };
    auto changeTypes = [&types] (EngineHarness& h, int rounds, bool pace) {
        for (int round = 0; round < rounds; ++round)
        {
            for (int type : types)
            {
                h.addModule (1, type);
                if (pace)
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        }
    };

    std::size_t idleAllocations = 0;
    {
        auto idle = std::make_unique<EngineHarness> (128, 48000.0);
        patchUp (*idle);
        waitUntilQuiet (*idle);
        CountingAllocations counting;
        changeTypes (*idle, 3, false);
        idleAllocations = counting.counts().allocations;
    }
    ASSERT_GT (idleAllocations, 0u);

    auto h = std::make_unique<EngineHarness> (128, 48000.0);
    patchUp (*h);
    waitUntilQuiet (*h);
    std::atomic<bool> go { false }, stop { false }, finite { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        while (! go.load())
            std::this_thread::yield();
        while (! stop.load())
        {
            h->runBlock();
            for (float s : h->output (0))
                if (! std::isfinite (s))
                    finite = false;
            ++blocks;
        }
    });

    std::size_t allocations = 0;
    {
        CountingAllocations counting;
        go = true;
        changeTypes (*h, 3, true);
        stop = true;
        audio.join();
        h->settle();
        allocations = counting.counts().allocations;
    }
    EXPECT_GT (blocks.load(), 10);
    EXPECT_TRUE (finite.load());
    EXPECT_EQ (allocations, idleAllocations);
}
} // namespace sonavor::test
