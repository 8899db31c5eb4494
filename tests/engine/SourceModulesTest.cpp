// Tests of the source modules NOI, LFO, WTO and MAC: their rules and numbers, alone and through the engine.
#include "AllocationCounter.h"
#include "EngineHarness.h"
#include "engine/TargetRules.h"
#include "engine/modules/FastSine.h"
#include "engine/modules/SourceModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace sonavor::test
{
namespace
{
    // The default sample rate of every case, so half of it is 24000 Hz, the limit that the
    // hold-length and LFO frequency cases rely on.
    constexpr float kRate = 48000.0f;
    // 480 samples, or 10 ms at 48 kHz; most fixtures run blocks of this length.
    constexpr int kBlock = 480;

    // One processor of type P outside the engine, every slot reset and set to the rate.
    template <typename P>
    struct Standalone
    {
        // The context is built before the processor and handed to it by reference. The member
        // order below (context, then processor) keeps that true and destroys the processor first.
        // Every slot is reset and given the rate, so a test needs only the parameters it changes.
        explicit Standalone (float rateHz = kRate)
            : context (std::make_unique<StandaloneContext>()), processor (std::make_unique<P> (context->context))
        {
            for (int s = 0; s < kNumSlots; ++s)
            {
                processor->resetSlot (s);
                processor->setSampleRate (s, rateHz);
            }
        }
        // Lets a test write noise->setParameter; operator* gives the ModuleProcessor reference
        // that render and SlotFixture::run take.
        P* operator->() const { return processor.get(); }
        P& operator*() const { return *processor; }

        // Declared before processor, so it is constructed first and outlives it.
        std::unique_ptr<StandaloneContext> context;
        std::unique_ptr<P> processor;
    };

    // Runs the fixture block after block and returns numSamples of one output channel.
    std::vector<float> render (ModuleProcessor& p, SlotFixture& f, int numSamples, int channel = 0)
    {
        // Whole blocks are run until at least numSamples have been gathered; 4000 samples at a
        // block of 480 run 9 blocks (4320) and then drop 320.
        std::vector<float> out;
        while ((int) out.size() < numSamples)
        {
            f.run (p);
            out.insert (out.end(), f.output (channel).begin(), f.output (channel).end());
        }
        // The dropped tail has still been processed, so a later render on the same fixture
        // continues after it and not from the cut.
        out.resize ((size_t) numSamples);
        return out;
    }

    // The LFO outputs "Sn", "Sw", "Sq", "Tr", "-Sn", "-Sw", "-Sq", "-Tr" over numSamples.
    std::vector<std::vector<float>> renderAll (ModuleProcessor& p, SlotFixture& f, int numSamples, int channels)
    {
        // One vector per channel. The loop watches channel 0 only, because every run adds one
        // block to each channel, so channels must be at least 1.
        std::vector<std::vector<float>> out ((size_t) channels);
        while ((int) out[0].size() < numSamples)
        {
            f.run (p);
            for (int c = 0; c < channels; ++c)
                out[(size_t) c].insert (out[(size_t) c].end(), f.output (c).begin(), f.output (c).end());
        }
        for (auto& c : out)
            c.resize ((size_t) numSamples);
        return out;
    }

    // The usual per-sample step of a signal from index `from` on (the median ignores the
    // few wrap-arounds).
    float typicalStep (const std::vector<float>& x, int from = 0)
    {
        // Differences of neighbouring samples from index from. x needs at least from + 2 samples
        // so that steps is not empty.
        std::vector<float> steps;
        for (size_t j = (size_t) from + 1; j < x.size(); ++j)
            steps.push_back (x[j] - x[j - 1]);
        // A partial sort puts the median at the middle (the upper middle for an even count). A
        // saw's rare jumps of about +2 at each wrap therefore never decide the result.
        std::nth_element (steps.begin(), steps.begin() + (long) steps.size() / 2, steps.end());
        return steps[steps.size() / 2];
    }

    // An LFO's frequency from its saw, which falls by 2 per period.
    float lfoFrequency (const std::vector<float>& saw, int from = 0, float rateHz = kRate)
    {
        // A saw falls by 2 per period, so each step is -2 f / rate. At 440 Hz the step is
        // -0.018333, and 0.018333 * 48000 * 0.5 = 440.
        return -typicalStep (saw, from) * rateHz * 0.5f;
    }

    // A WTO's frequency while it plays a one-wave ramp 0..1, which rises by 1 per period.
    float rampFrequency (const std::vector<float>& out, int from = 0, float rateHz = kRate)
    {
        // The ramp rises by 1 per period, so frequency = step * rate; at 100 Hz the step is 1/480.
        return typicalStep (out, from) * rateHz;
    }

    // Distances between the samples at which a held signal takes a new value, from `from` on.
    std::vector<int> runLengths (const std::vector<float>& x, int from)
    {
        // last holds the index of the previous change. The first change only sets it, because the
        // run before it may have begun before from; changes at 10, 36 and 62 give 26, 26.
        std::vector<int> lengths;
        int last = -1;
        for (int j = from + 1; j < (int) x.size(); ++j)
            if (x[(size_t) j] != x[(size_t) j - 1])
            {
                if (last >= 0)
                    lengths.push_back (j - last);
                last = j;
            }
        return lengths;
    }

    // Copies the samples into a one-channel buffer, handed over as a unique_ptr to loadWavetable.
    std::unique_ptr<juce::AudioBuffer<float>> makeTable (const std::vector<float>& samples)
    {
        auto buffer = std::make_unique<juce::AudioBuffer<float>> (1, (int) samples.size());
        std::copy (samples.begin(), samples.end(), buffer->getWritePointer (0));
        return buffer;
    }

    // `waves` ramps 0..1 of `length` samples each, one after the other.
    std::vector<float> ramps (int waves, int length)
    {
        // ramps (2, 4) gives 0, 0.25, 0.5, 0.75, 0, 0.25, 0.5, 0.75: no ramp reaches 1.
        std::vector<float> t;
        for (int w = 0; w < waves; ++w)
            for (int q = 0; q < length; ++q)
                t.push_back ((float) q / (float) length);
        return t;
    }

    // The pitch factor of the design, 2^((x - 0.02325) * 5.301665), in double precision.
    double pitchFactor (double x) { return std::exp2 ((x - 0.02325) * 5.301665); }
} // namespace

//==============================================================================
// NOI

TEST (NoiseGenerator, HoldLengthIsHalfTheRateQuotientSaturated)
{
    // The hold length is half the rate over the noise rate, truncated toward zero: 24000 / 440 =
    // 54.5 gives 54, 24000 / 30000 = 0.8 gives 0, and 24000 / -100 gives -240. A zero or tiny rate
    // gives a quotient beyond int that is held at INT_MAX, and NaN gives 0.
    const struct { float rateHz; int expected; } cases[] = {
        { 440.0f, 54 },         // 24000 / 440 = 54.5
        { 24000.0f, 1 },
        { 30000.0f, 0 },        // above half the sample rate: a new value every sample
        { 0.0f, INT_MAX },      // infinite quotient saturates: the value is held
        { 1.0e-30f, INT_MAX },
        { -100.0f, -240 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (noiseHoldLength (kRate, c.rateHz), c.expected) << "rate " << c.rateHz;
}

TEST (NoiseGenerator, SampleAndHoldRunLengthsFollowTheRate)
{
    // Expected run lengths: 24000 / 480 = 50 and 24000 / 1000 = 24. A freq and fine summing to 0
    // fall back to the 440 Hz base (54). With a pitch route at 0, 480 * 0.918 = 440.7 Hz, and
    // 24000 / 440.7 = 54.46 gives 54.
    const struct { float freq, fine; bool pitched; int expected; } cases[] = {
        { 480.0f, 0.0f, false, 50 },
        { 1000.0f, 0.0f, false, 24 },
        { 50.0f, -50.0f, false, 54 },  // a sum of 0 gives the 440 Hz base
        { 0.0f, 0.0f, false, 54 },
        { 480.0f, 0.0f, true, 54 },    // pitch x = 0: 0.918 * 480 = 440.7 Hz
    };
    for (const auto& c : cases)
    {
        // A new generator per case, so no hold counter or random state carries over between cases.
        Standalone<NoiseGenerator> noise;
        noise->setParameter (0, "freq", 0, c.freq);
        noise->setParameter (0, "freqFine", 0, c.fine);
        SlotFixture f (kBlock);
        // A constant 0 on the pitch target is enough to apply the pitch rule.
        if (c.pitched)
            f.modulate (NoiseGenerator::kPitchTarget, 0.0f);
        // Runs are measured from sample 100 on, and runLengths drops the first partial run, so
        // only whole holds are checked.
        const auto lengths = runLengths (render (*noise, f, 4000), 100);
        // Guards against a vacuous pass: about 3900 / 54 = 72 runs are expected, and at least 11
        // are required.
        ASSERT_GT (lengths.size(), 10u);
        for (int length : lengths)
            ASSERT_EQ (length, c.expected) << "freq " << c.freq << " fine " << c.fine;
    }
}

TEST (NoiseGenerator, ModesAndTheEdgesOfTheHoldLength)
{
    // Above half the sample rate, sample-and-hold takes a new value every sample: the
    // same sequence as white noise from the same state.
    Standalone<NoiseGenerator> fast, white;
    // 30000 Hz gives a hold length of 0 by the first case table.
    fast->setParameter (0, "freq", 0, 30000.0);
    white->setParameter (0, "noiseWaveform", 0, 0.5);
    SlotFixture f1 (kBlock), f2 (kBlock);
    const auto a = render (*fast, f1, 2000);
    const auto b = render (*white, f2, 2000);
    // Both generators come from a freshly reset Standalone, so equal output needs the same random
    // sequence drawn once per sample.
    EXPECT_EQ (a, b);
    // Every run has length 1: the value changes at every sample.
    EXPECT_EQ (runLengths (b, 0), std::vector<int> (runLengths (b, 0).size(), 1));
    // White values stay within -0.5..0.5.
    EXPECT_TRUE (std::all_of (b.begin(), b.end(), [] (float v) { return v >= -0.5f && v <= 0.5f; }));

    // A rate of 0 Hz ("NOI: Freq" cancelling the base) holds the last value.
    Standalone<NoiseGenerator> held;
    // One block at 1000 Hz first, so a nonzero value has already been taken before the rate drops
    // to 0.
    held->setParameter (0, "freq", 0, 1000.0);
    SlotFixture f3 (kBlock);
    render (*held, f3, kBlock);
    // Unlike a freq and fine summing to 0, which fall back to 440 Hz, a route that brings the rate
    // to 0 Hz gives the INT_MAX hold length of the first table.
    f3.modulate (NoiseGenerator::kFreqTarget, -0.4f);  // x = 2500 * -0.4 = -1000 Hz
    const auto h = render (*held, f3, 20 * kBlock);
    // Rules out silence: the held value must be a real one.
    EXPECT_NE (h.back(), 0.0f);
    EXPECT_TRUE (std::all_of (h.begin() + 4, h.end(), [&] (float v) { return v == h.back(); }));  // taken at sample 3

    // Values below 0 select no mode: silence.
    Standalone<NoiseGenerator> silent;
    // -0.6 lies below 0 and so selects no mode.
    silent->setParameter (0, "noiseWaveform", 0, -0.6);
    SlotFixture f4 (kBlock);
    const auto s = render (*silent, f4, 2000);
    EXPECT_TRUE (std::all_of (s.begin(), s.end(), [] (float v) { return v == 0.0f; }));
}

TEST (NoiseGenerator, ResetRestoresTheLevelButKeepsTheMapState)
{
    // Both generators play the same mode, but only one has its level halved, so the reference
    // gives the expected unscaled samples.
    Standalone<NoiseGenerator> reset, reference;
    reset->setParameter (0, "noiseWaveform", 0, 1.0);
    reference->setParameter (0, "noiseWaveform", 0, 1.0);
    // Level 0.5 on the amp target; each of the first 100 samples must be exactly half the
    // reference sample.
    reset->applyTarget (0, NoiseGenerator::kAmpTarget, false, 0.5f);

    SlotFixture f1 (100), f2 (100);
    const auto before = render (*reset, f1, 100);
    const auto expectedBefore = render (*reference, f2, 100);
    for (int j = 0; j < 100; ++j)
        ASSERT_FLOAT_EQ (before[(size_t) j], 0.5f * expectedBefore[(size_t) j]);

    // The reset must bring noiseWaveform back to 0 (checked next) and the level back to 1. The
    // random state is not reseeded: both generators have advanced 100 samples, and afterwards
    // their outputs still match exactly.
    reset->resetSlot (0);
    EXPECT_EQ (reset->getParameter (0, "noiseWaveform", 0), 0.0);
    reset->setParameter (0, "noiseWaveform", 0, 1.0);
    // Matching output needs both the level at 1 again and the random state still in step with the
    // reference's.
    EXPECT_EQ (render (*reset, f1, 100), render (*reference, f2, 100));
}

//==============================================================================
// LFO

TEST (Lfo, OneHertzCompletesOneCycleIn48000Samples)
{
    // At 1 Hz and 48 kHz one period is 48000 samples.
    Standalone<LowFrequencyOscillator> lfo;
    lfo->setParameter (0, "freq", 0, 1.0);
    SlotFixture f (kBlock);
    // One extra block past the first cycle, so the start of the second cycle can be checked.
    const int n = 48000 + kBlock;
    // Eight channels: the four shapes, then their negations in the same order.
    const auto out = renderAll (*lfo, f, n, 8);
    const auto& sine = out[0];
    const auto& saw = out[1];
    const auto& square = out[2];
    const auto& triangle = out[3];

    // The phase starts at 0: the sine is 0 and the saw is at its top, 1.
    EXPECT_EQ (sine[0], 0.0f);
    EXPECT_EQ (saw[0], 1.0f);
    for (int j = 0; j < n; ++j)
    {
        // The expected phase after j samples, 2 pi j / 48000.
        const double phase = 2.0 * std::numbers::pi * j / 48000.0;
        ASSERT_NEAR (sine[(size_t) j], std::sin (phase), 1.0e-5) << j;
        // Outputs 4..7 must be the exact negations of outputs 0..3, not just close to them.
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ (out[(size_t) k + 4][(size_t) j], -out[(size_t) k][(size_t) j]) << j;
    }
    for (int j = 0; j < 48000; ++j)
    {
        // ramp runs from 0 to 2 over the period. The saw 1 - ramp falls from 1 to -1, and the
        // triangle 2 (|ramp - 1| - 0.5) goes 1, -1, 1 at ramp 0, 1 and 2.
        const double ramp = j / 24000.0;  // 2 * phase / period
        ASSERT_NEAR (saw[(size_t) j], 1.0 - ramp, 1.0e-5) << j;
        ASSERT_NEAR (triangle[(size_t) j], 2.0 * (std::abs (ramp - 1.0) - 0.5), 1.0e-5) << j;
        // Samples 23999..24001, around pi, are skipped, where rounding may put the square on
        // either side.
        if (j < 23999)
            ASSERT_EQ (square[(size_t) j], 1.0f) << j;  // phase up to pi
        if (j > 24001)
            ASSERT_EQ (square[(size_t) j], -1.0f) << j;
    }
    // At sample 48001 the phase has passed 2 pi and wrapped, so the square is +1 again.
    EXPECT_EQ (square[48001], 1.0f);  // the second cycle has begun
}

TEST (Lfo, FrequencyIsLimitedToHalfTheSampleRate)
{
    // "LFO: Freq" adds 10000 Hz per unit. The sum is limited to half the rate: 20000 + 10000 gives
    // 24000 at 48 kHz, while 30000 stays at 96 kHz, whose limit is 48000.
    const struct { float rateHz, freq, freqModulation; float expected; } cases[] = {
        { 48000.0f, 1000.0f, 0.0f, 1000.0f },
        { 48000.0f, 30000.0f, 0.0f, 24000.0f },
        { 48000.0f, 20000.0f, 1.0f, 24000.0f },  // "LFO: Freq" adds 10000 Hz
        { 96000.0f, 30000.0f, 0.0f, 30000.0f },
        { 48000.0f, 1000.0f, -0.05f, 500.0f },   // adds -500 Hz
    };
    for (const auto& c : cases)
    {
        Standalone<LowFrequencyOscillator> lfo (c.rateHz);
        lfo->setParameter (0, "freq", 0, c.freq);
        SlotFixture f (kBlock);
        if (c.freqModulation != 0.0f)
            f.modulate (LowFrequencyOscillator::kFreqTarget, c.freqModulation);
        // Two samples of the saw (channel 1) are enough; at 24000 Hz one step is -1.
        const auto saw = render (*lfo, f, 2, 1);
        // The saw step converted to hertz, as in lfoFrequency, with a tolerance of 1e-5 of the
        // expected value.
        EXPECT_NEAR (-(saw[1] - saw[0]) * c.rateHz * 0.5f, c.expected, c.expected * 1.0e-5f)
            << "freq " << c.freq << " at " << c.rateHz;
    }
}

TEST (Lfo, SyncResetsThePhaseOnARisingEdgeThroughZero)
{
    // A reset needs a value below 0 followed by one at or above 0. 0 to 1 does not count (the
    // first is not negative), and neither do falling steps or a rise that stays below 0.
    const struct { float before, after; bool resets; } cases[] = {
        { -1.0f, 0.0f, true }, { -0.5f, 1.0f, true }, { 0.0f, 1.0f, false },
        { 1.0f, -1.0f, false }, { 0.5f, 0.2f, false }, { -1.0f, -0.1f, false },
    };
    for (const auto& c : cases)
    {
        Standalone<LowFrequencyOscillator> lfo;
        lfo->setParameter (0, "freq", 0, 1.0);
        SlotFixture f (kBlock);
        // The route is engaged with 0, and its buffer is then overwritten sample by sample.
        f.modulate (LowFrequencyOscillator::kSyncTarget, 0.0f);
        auto& sync = f.modulation (LowFrequencyOscillator::kSyncTarget);
        // The edge lies between samples 99 and 100.
        for (int j = 0; j < kBlock; ++j)
            sync[(size_t) j] = j < 100 ? c.before : c.after;
        const auto saw = render (*lfo, f, kBlock, 1);

        // Without a reset the saw falls by 2 / 48000 per sample from 1.
        const auto freeRunning = [] (int j) { return 1.0f - (float) j / 24000.0f; };
        EXPECT_NEAR (saw[100], freeRunning (100), 1.0e-5f);
        // The output of a sample shows the phase before that sample's advance: sample 100 still
        // runs free and sample 101 starts again at 1.
        EXPECT_NEAR (saw[101], c.resets ? 1.0f : freeRunning (101), 1.0e-5f) << c.before << " -> " << c.after;
        // With a reset, sample 300 is 199 samples past the restart at 101.
        EXPECT_NEAR (saw[300], c.resets ? freeRunning (199) : freeRunning (300), 1.0e-5f);
    }
}

TEST (Lfo, PhaseInputAdvancesByHalfAPeriodTimesOnePlusX)
{
    // At 0 Hz only the phase input moves the phase; the saw shows it (1 at 0, 0 at pi).
    const struct { float m; std::vector<float> saw; } cases[] = {
        { -1.0f, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f } },
        { 0.0f, { 1.0f, 0.0f, 1.0f, 0.0f, 1.0f } },  // pi per sample
        { -0.5f, { 1.0f, 0.5f, 0.0f, -0.5f, 1.0f } },
    };
    // The phase step is pi (1 + m) per sample and the saw is 1 - phase / pi. m = -1 never moves; m
    // = 0 alternates 1, 0; m = -0.5 steps by pi/2: 1, 0.5, 0, -0.5, then wraps at 2 pi to 1.
    for (const auto& c : cases)
    {
        Standalone<LowFrequencyOscillator> lfo;
        // At 0 Hz nothing but the phase input moves the phase.
        lfo->setParameter (0, "freq", 0, 0.0);
        // Block length 5, so one run yields all five samples.
        SlotFixture f (5);
        f.modulate (LowFrequencyOscillator::kPhaseTarget, c.m);
        const auto saw = render (*lfo, f, 5, 1);
        for (size_t j = 0; j < c.saw.size(); ++j)
            EXPECT_NEAR (saw[j], c.saw[j], 1.0e-6f) << "m " << c.m << " sample " << j;
    }
}

TEST (Lfo, RemovingThePhaseRouteStopsItsAdvance)
{
    Standalone<LowFrequencyOscillator> lfo;
    lfo->setParameter (0, "freq", 0, 0.0);
    // routed has a one-sample block; unrouted has no route, and its four samples show what the
    // phase does afterwards.
    SlotFixture routed (1), unrouted (4);
    routed.modulate (LowFrequencyOscillator::kPhaseTarget, -0.5f);
    // m = -0.5 advances pi/2, so the saw now reads 0.5.
    render (*lfo, routed, 1, 1);  // one quarter period on

    // The route is removed. A leftover phase input of 0 would add pi per sample and make the saw
    // alternate 0.5 and -0.5; a constant 0.5 shows that nothing advances.
    lfo->applyTarget (0, LowFrequencyOscillator::kPhaseTarget, true, 0.0f);
    const auto saw = render (*lfo, unrouted, 4, 1);
    for (float s : saw)
        EXPECT_NEAR (s, 0.5f, 1.0e-6f);
}

TEST (Lfo, RatioAndDetuneScaleThePitchedFrequency)
{
    // Detune is in semitones: 12 doubles and -12 halves. Ratio 0.5 with detune 7 gives 0.5 *
    // 2^(7/12) = 0.749.
    const struct { float ratio, detune; double factor; } cases[] = {
        { 1.0f, 0.0f, 1.0 }, { 2.0f, 0.0f, 2.0 }, { 1.0f, 12.0f, 2.0 },
        { 1.0f, -12.0f, 0.5 }, { 0.5f, 7.0f, 0.5 * std::exp2 (7.0 / 12.0) },
    };
    for (const auto& c : cases)
    {
        Standalone<LowFrequencyOscillator> lfo;
        lfo->setParameter (0, "freq", 0, 100.0);
        lfo->setParameter (0, "loRatio", 0, c.ratio);
        lfo->setParameter (0, "loDetune", 0, c.detune);
        SlotFixture f (kBlock);
        f.modulate (LowFrequencyOscillator::kPitchTarget, 0.0f);
        // For ratio 2: 100 * 0.918 * 2 = 183.6 Hz.
        const double expected = 100.0 * pitchFactor (0.0) * c.factor;
        EXPECT_NEAR (lfoFrequency (render (*lfo, f, kBlock, 1), 8), expected, 0.01)
            << "ratio " << c.ratio << " detune " << c.detune;
    }
}

TEST (Lfo, GroupValuesReachEveryLfoOfTheSameGroup)
{
    // Writing ugType directly marks which slots hold LFOs without building an engine.
    Standalone<LowFrequencyOscillator> lfo;
    auto& types = lfo.context->patch.ugType;
    const struct { int slot, type, group; } slots[] = {
        { 1, ModuleType::LFO, 1 }, { 2, ModuleType::LFO, 1 }, { 3, ModuleType::LFO, 2 },
        { 4, ModuleType::DCG, 1 }, { 5, ModuleType::LFO, 0 },
    };
    for (const auto& s : slots)
    {
        types[(size_t) s.slot] = s.type;
        lfo->setParameter (s.slot, "loGroup", 0, s.group);
    }

    // A ratio set on slot 1 also appears on slot 2 (an LFO of group 1). It does not reach slot 3
    // (group 2), slot 4 (group 1 but a DCG) or slot 5 (group 0). Each detune stays on its own
    // slot.
    lfo->setParameter (1, "loRatio", 0, 2.0);
    lfo->setParameter (5, "loDetune", 0, -3.0);
    lfo->setParameter (3, "loDetune", 0, 5.0);
    const struct { int slot; double ratio, detune; } expected[] = {
        { 1, 2.0, 0.0 }, { 2, 2.0, 0.0 }, { 3, 1.0, 5.0 }, { 4, 1.0, 0.0 }, { 5, 1.0, -3.0 },
    };
    for (const auto& e : expected)
    {
        EXPECT_EQ (lfo->getParameter (e.slot, "loRatio", 0), e.ratio) << "slot " << e.slot;
        EXPECT_EQ (lfo->getParameter (e.slot, "loDetune", 0), e.detune) << "slot " << e.slot;
    }
}

TEST (Lfo, ResetRestoresDefaultsButKeepsThePhase)
{
    // Level 0.5, so sample 999 is half of sin (2 pi 999 / 48000).
    Standalone<LowFrequencyOscillator> lfo;
    lfo->setParameter (0, "freq", 0, 1.0);
    lfo->applyTarget (0, LowFrequencyOscillator::kAmpTarget, false, 0.5f);
    SlotFixture f (1000);
    const auto before = render (*lfo, f, 1000);
    EXPECT_NEAR (before[999], 0.5 * std::sin (2.0 * std::numbers::pi * 999 / 48000.0), 1.0e-5);

    // resetSlot brings back level 1 and the 440 Hz default, but the phase goes on. The first
    // sample after the reset shows the phase reached at 1 Hz after 1000 samples, and the following
    // samples advance at 440 Hz.
    lfo->resetSlot (0);
    const auto after = renderAll (*lfo, f, 1000, 2);
    EXPECT_NEAR (after[0][0], std::sin (2.0 * std::numbers::pi * 1000 / 48000.0), 1.0e-5);  // level 1 again
    EXPECT_NEAR (lfoFrequency (after[1], 0), 440.0f, 0.01f);                               // freq 440 again
}

// The phase runs between pitch updates (the block path) and the per-sample path give the
// same samples on every output: at levels that take each shape limit, at block lengths
// that split the update interval, with the pitch moving at every update.
TEST (Lfo, BlockRunsMatchThePerSamplePath)
{
    // Levels 1, 0.4, -0.7 and 3.0 are each run at block lengths 128 and 37.
    for (const float level : { 1.0f, 0.4f, -0.7f, 3.0f })
        for (const int block : { 128, 37 })
        {
            // Failures report the level and block length of the loop they come from.
            SCOPED_TRACE (level);
            SCOPED_TRACE (block);
            Standalone<LowFrequencyOscillator> runs, perSample;
            SlotFixture fr (block), fp (block);
            // Both fixtures carry the same pitch curve, 0.3 sin (0.05 j), repeated in every block.
            for (auto* f : { &fr, &fp })
            {
                f->modulate (LowFrequencyOscillator::kPitchTarget, 0.0f);
                for (int j = 0; j < block; ++j)
                    f->modulation (LowFrequencyOscillator::kPitchTarget)[(size_t) j] = 0.3f * std::sin (0.05f * (float) j);
            }
            // "LFO: Freq" at 0 changes nothing but sends the slot down the per-sample path.
            fp.modulate (LowFrequencyOscillator::kFreqTarget, 0.0f);
            // Both slots run at 3000 Hz and the same level, so any difference can only come from
            // the path taken.
            for (auto* lfo : { &runs, &perSample })
            {
                (*lfo)->setParameter (0, "freq", 0, 3000.0);
                (*lfo)->applyTarget (0, LowFrequencyOscillator::kAmpTarget, false, level);
            }
            // 40 blocks for each combination, compared with exact float equality on every output.
            for (int b = 0; b < 40; ++b)
            {
                fr.run (*runs);
                fp.run (*perSample);
                for (int k = 0; k < LowFrequencyOscillator::kNumOutputs; ++k)
                    ASSERT_EQ (fr.output (k), fp.output (k)) << "output " << k << ", block " << b;
            }
        }
}

TEST (FastSine, WithinItsBoundOfTheSineOverThePhaseRange)
{
    // Every 613th float of 0..2 pi and every float near the zero crossings at pi and 2 pi;
    // the stated bound comes from every float of the range.
    auto check = [] (float x) {
        // The reference is the double sine. Its nearest float sets the size of one ulp for the
        // relative bound.
        const double exact = std::sin ((double) x);
        const float y = fastSin (x);
        const float rounded = (float) exact;
        // One ulp: the gap between the float nearest the exact sine and the next float away from
        // zero.
        const double ulp = (double) std::nextafter (std::abs (rounded), 2.0f) - std::abs ((double) rounded);
        // Two bounds: 1.3e-7 absolute, and 2.2 ulp, which is the tighter of the two where the sine
        // is near zero. The result is never above 1 in magnitude.
        ASSERT_LE (std::abs ((double) y - exact), 1.3e-7) << x;
        ASSERT_LE (std::abs ((double) y - exact), 2.2 * ulp) << x;
        ASSERT_LE (std::abs (y), 1.0f) << x;
    };
    const float top = 2.0f * std::numbers::pi_v<float>;
    // For non-negative floats, ordering by bit pattern is ordering by value, so stepping the
    // pattern by 613 walks a spread of floats from +0 up to 2 pi.
    for (std::uint32_t bits = 0; bits <= std::bit_cast<std::uint32_t> (top); bits += 613)
        check (std::bit_cast<float> (bits));
    // Near pi and 2 pi the sine passes 0 and one ulp is tiny, so 5000 floats on each side are
    // checked. Those above 2 pi lie just past the end of the range.
    for (const float zero : { std::numbers::pi_v<float>, top })
    {
        float below = zero, above = zero;
        for (int i = 0; i < 5000; ++i)
        {
            check (below = std::nextafter (below, 0.0f));
            check (above = std::nextafter (above, 8.0f));
        }
    }
    // Exactly 0 at a phase of 0, with no rounding residue.
    EXPECT_EQ (fastSin (0.0f), 0.0f);
}

//==============================================================================
// The pitch rule in every source

TEST (SourcePitch, ZeroModulationGivesPoint918OfTheBase)
{
    // 0.02325 * 5.301665 = 0.12326, and 2^-0.12326 = 0.9181.
    EXPECT_NEAR (pitchFactor (0.0), 0.918, 0.0005);
    // The engine's own float factor; 1000 Hz pitched gives about 918.1 Hz.
    const float expected = 1000.0f * rules::pitchFactor (0.0f);

    Standalone<LowFrequencyOscillator> lfo;
    lfo->setParameter (0, "freq", 0, 1000.0);
    SlotFixture f1 (kBlock);
    f1.modulate (LowFrequencyOscillator::kPitchTarget, 0.0f);
    EXPECT_NEAR (lfoFrequency (render (*lfo, f1, kBlock, 1), 8), expected, 0.01f);

    Standalone<WavetableOscillator> wto;
    wto->setParameter (0, "freq", 0, 1000.0);
    wto->setParameter (0, "nrWaves", 0, 1.0);
    // A one-wave ramp of 4800 samples, so rampFrequency reads the WTO frequency directly.
    wto->loadWavetable (0, makeTable (ramps (1, 4800)), 48000.0f, 4800);
    SlotFixture f2 (kBlock);
    f2.modulate (WavetableOscillator::kPitchTarget, 0.0f);
    EXPECT_NEAR (rampFrequency (render (*wto, f2, kBlock), 8), expected, 0.05f);

    // NOI: 24000 / (0.918 * 1000) = 26.1 samples between values.
    Standalone<NoiseGenerator> noise;
    noise->setParameter (0, "freq", 0, 1000.0);
    SlotFixture f3 (kBlock);
    // 24000 / 918.1 = 26.14, truncated to 26.
    f3.modulate (NoiseGenerator::kPitchTarget, 0.0f);
    for (int length : runLengths (render (*noise, f3, 2000), 100))
        ASSERT_EQ (length, 26);
}

TEST (SourcePitch, NonNormalResultKeepsThePreviousFrequency)
{
    Standalone<LowFrequencyOscillator> lfo;
    lfo->setParameter (0, "freq", 0, 100.0);
    SlotFixture f (kBlock);
    f.modulate (LowFrequencyOscillator::kPitchTarget, 0.0f);
    // 100 * 0.918 = 91.8 Hz with the pitch route at 0.
    const float pitched = 100.0f * rules::pitchFactor (0.0f);
    EXPECT_NEAR (lfoFrequency (render (*lfo, f, kBlock, 1), 8), pitched, 0.01f);

    // 1e37 Hz * 36.2 overflows a float: the pitched 91.8 Hz stays in force.
    lfo->setParameter (0, "freq", 0, 1.0e37);
    // The whole pitch buffer is set to 1, so every sample asks for factor 2^((1 - 0.02325) *
    // 5.301665) = 36.2.
    std::fill (f.modulation (LowFrequencyOscillator::kPitchTarget).begin(),
               f.modulation (LowFrequencyOscillator::kPitchTarget).end(), 1.0f);
    // Measured from sample 0, since the frequency does not change inside the block.
    EXPECT_NEAR (lfoFrequency (render (*lfo, f, kBlock, 1)), pitched, 0.01f);

    // Once the route has gone the (limited) base frequency applies again.
    // Once the route has gone the base frequency applies again, limited to 24000 Hz:
    // the saw moves by half its range every sample.
    lfo->applyTarget (0, LowFrequencyOscillator::kPitchTarget, true, 0.0f);
    // A new fixture with no routes, for two samples.
    SlotFixture unrouted (2);
    const auto saw = render (*lfo, unrouted, 2, 1);
    // At 24000 Hz the phase moves pi per sample, so the saw changes by 1. The step may be a fall
    // or a wrap, hence the absolute value.
    EXPECT_NEAR (std::abs (saw[1] - saw[0]), 1.0f, 1.0e-4f);
}

//==============================================================================
// WTO

TEST (Wavetable, NoTableOutputsZeroButKeepsAdvancing)
{
    Standalone<WavetableOscillator> wto;
    wto->setParameter (0, "freq", 0, 480.0);
    wto->setParameter (0, "nrWaves", 0, 1.0);
    SlotFixture f (10);
    // With no table every sample is 0, though the phase keeps moving.
    const auto silent = render (*wto, f, 10);
    EXPECT_TRUE (std::all_of (silent.begin(), silent.end(), [] (float v) { return v == 0.0f; }));

    // Ten samples of 480 Hz over the 4096-sample default wave: the phase is at 409.6.
    wto->loadWavetable (0, makeTable (ramps (1, 4800)), 48000.0f, 4800);
    // The ten silent samples advanced the phase by 480 * 4096 / 48000 = 40.96 each, so 409.6. The
    // 4800-sample wave then steps by 480 * 4800 / 48000 = 48, and the ramp outputs phase / 4800.
    const auto playing = render (*wto, f, 10);
    EXPECT_NEAR (playing[0], 409.6f / 4800.0f, 1.0e-4f);
    EXPECT_NEAR (playing[1], (409.6f + 48.0f) / 4800.0f, 1.0e-4f);
}

TEST (Wavetable, CubePositionsInterpolateBetweenWaves)
{
    // Eight constant waves (N = 2); wave w holds (w + 1) / 10, its index c + N * (b + N * a).
    std::vector<float> table;
    // Eight constant waves of 16 samples each, holding 0.1 to 0.8.
    for (int w = 0; w < 8; ++w)
        table.insert (table.end(), 16, (float) (w + 1) / 10.0f);

    // Each position times N = 2 picks waves: X 0.25 gives 0.5, half of wave 0 (0.1) and half of
    // wave 4 (0.5), so 0.3. X 0.75 gives 1.5, between index 1 and index 2, which wraps to 0, so
    // 0.3 again. The modulation adds 0.5 to X: 0.75 + 0.5 is limited to 1, which reduces to index
    // 0, so 0.1.
    const struct { float x, y, z, xModulation; float expected; } cases[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.1f },
        { 0.25f, 0.0f, 0.0f, 0.0f, 0.3f },   // waves 0 and 4 half and half
        { 0.5f, 0.0f, 0.0f, 0.0f, 0.5f },    // wave 4 alone
        { 0.75f, 0.0f, 0.0f, 0.0f, 0.3f },   // wave 4 and its neighbour, wrapped to wave 0
        { 1.0f, 0.0f, 0.0f, 0.0f, 0.1f },    // index N is reduced to 0
        { 0.0f, 0.5f, 0.0f, 0.0f, 0.3f },    // wave 2
        { 0.0f, 0.0f, 0.5f, 0.0f, 0.2f },    // wave 1
        { 0.5f, 0.5f, 0.5f, 0.0f, 0.8f },    // wave 7
        { 0.0f, 0.0f, 0.0f, 1.0f, 0.5f },    // "WTO: X" adds 0.5
        { 0.75f, 0.0f, 0.0f, 1.0f, 0.1f },   // stored + x limited to 1
    };
    for (const auto& c : cases)
    {
        Standalone<WavetableOscillator> wto;
        wto->setParameter (0, "nrWaves", 0, 8.0);
        wto->setParameter (0, "wavetableX", 0, c.x);
        wto->setParameter (0, "wavetableY", 0, c.y);
        wto->setParameter (0, "wavetableZ", 0, c.z);
        // The table is loaded after nrWaves is set to 8, so each wave is 16 samples.
        wto->loadWavetable (0, makeTable (table), 48000.0f, (int) table.size());
        SlotFixture f (64);
        if (c.xModulation != 0.0f)
            f.modulate (WavetableOscillator::kXTarget, c.xModulation);
        // The waves are constant, so any settled sample shows the mix; the last of 64 is taken.
        EXPECT_NEAR (render (*wto, f, 64).back(), c.expected, 1.0e-6f)
            << "X " << c.x << " Y " << c.y << " Z " << c.z << " m " << c.xModulation;
    }
}

TEST (Wavetable, OscillatorsRunAtMultiplesOfTheSpread)
{
    // A one-wave ramp: the output rises by the mean of the oscillators' increments.
    const struct { int count; float spread; double multiple; } cases[] = {
        { 1, 1.5f, 1.0 }, { 2, 2.0f, 1.5 }, { 3, 2.0f, 7.0 / 3.0 }, { 4, 1.5f, (1 + 1.5 + 2.25 + 3.375) / 4 },
    };
    for (const auto& c : cases)
    {
        Standalone<WavetableOscillator> wto;
        wto->setParameter (0, "freq", 0, 100.0);
        wto->setParameter (0, "nrWaves", 0, 1.0);
        wto->setParameter (0, "wavetableSpread", 0, c.spread);
        wto->loadWavetable (0, makeTable (ramps (1, 4800)), 48000.0f, 4800);
        SlotFixture f (kBlock);
        render (*wto, f, kBlock);  // one oscillator first: raising the count later must not
        wto->setParameter (0, "wavetableNrOscs", 0, c.count);  // find stale increments
        // Two oscillators at spread 2 rise at 100 * 1.5 = 150 Hz.
        EXPECT_NEAR (rampFrequency (render (*wto, f, 4 * kBlock)), 100.0 * c.multiple, 0.05)
            << c.count << " oscillators, spread " << c.spread;
    }
}

// "WTO: Spread" through a route from a DC level: the spread is the stored one plus a
// quarter per unit of level (half its range times its target scale 0.5), limited to 1..2,
// and the stored one again once the route goes.
// Two oscillators on a one-wave ramp at 100 Hz rise at 100 * (1 + spread) / 2 per second.
TEST (Wavetable, SpreadTargetThroughARouteOffsetsTheStoredSpread)
{
    constexpr int kSpreadTarget = WavetableOscillator::kSpreadTarget;
    // Stored spread plus 0.25 per unit of level, limited to 1..2: 1.01 + 0.15 = 1.16, 2.0 - 0.125
    // = 1.875, 1.9 + 0.25 gives 2.0, 1.1 - 0.25 gives 1.0.
    const struct { float stored, level, expected; } cases[] = {
        { 1.01f, 0.6f, 1.16f }, { 1.5f, -1.0f, 1.25f }, { 2.0f, -0.5f, 1.875f }, { 1.9f, 1.0f, 2.0f }, { 1.1f, -1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.stored) + " by " + std::to_string (c.level));
        // A full engine per case, with a DC source in slot 0 and the WTO in slot 1.
        EngineHarness h (kBlock, kRate);
        h.addModule (0, ModuleType::DCG);
        ASSERT_TRUE (h.engine.setParameter (0, "dcLevel", 0, c.level));
        h.addModule (1, ModuleType::WTO);
        // The engine holds one processor per module type; the slot is named in each call, as with
        // loadWavetable below.
        auto& wto = static_cast<WavetableOscillator&> (h.engine.processor (ModuleType::WTO));
        for (const auto& [id, value] : { std::pair { "freq", 100.0 }, { "nrWaves", 1.0 }, { "wavetableNrOscs", 2.0 },
                                         { "wavetableSpread", (double) c.stored } })
            ASSERT_TRUE (h.engine.setParameter (1, id, 0, value)) << id;
        wto.loadWavetable (1, makeTable (ramps (1, 4800)), kRate, 4800);

        // Four blocks run first so that a route change is in force before four more blocks are
        // gathered and measured.
        const auto measure = [&h] {
            h.runBlocks (4);
            std::vector<float> out;
            for (int b = 0; b < 4; ++b)
            {
                h.runBlock();
                h.settle();
                const auto block = h.slotOutput (1, 0);
                out.insert (out.end(), block.begin(), block.end());
            }
            return rampFrequency (out);
        };
        h.route (0, 0, 1, kSpreadTarget);
        // For stored 1.01 and level 0.6: 100 * (1 + 1.16) / 2 = 108 Hz.
        EXPECT_NEAR (measure(), 100.0f * (1.0f + c.expected) / 2.0f, 0.05f);
        h.unroute (0, 0, 1, kSpreadTarget);
        // For stored 1.01: 100 * 2.01 / 2 = 100.5 Hz again.
        EXPECT_NEAR (measure(), 100.0f * (1.0f + c.stored) / 2.0f, 0.05f) << "after the route is removed";
    }
}

TEST (Wavetable, WaveCountAndFrequencyInputsKeepThePitchRight)
{
    // Two ramps of 4800 samples. As one wave of 9600 the table plays both ramps per
    // period; as two waves (N = 1, so wave 0 only) it plays one, at the same pitch.
    Standalone<WavetableOscillator> wto;
    wto->setParameter (0, "freq", 0, 100.0);
    wto->setParameter (0, "nrWaves", 0, 1.0);
    wto->loadWavetable (0, makeTable (ramps (2, 4800)), 48000.0f, 9600);
    SlotFixture f (kBlock);
    // As one 9600-sample wave at 100 Hz, each 4800-sample ramp passes twice per period, so the
    // ramp rate is 200 Hz.
    EXPECT_NEAR (rampFrequency (render (*wto, f, kBlock)), 200.0f, 0.05f);
    wto->setParameter (0, "nrWaves", 0, 2.0);
    // As two waves of 4800 only wave 0 plays, once per period: 100 Hz.
    EXPECT_NEAR (rampFrequency (render (*wto, f, kBlock)), 100.0f, 0.05f);

    // "WTO: Freq" taking the frequency below 0 plays the wave backwards, phases in range.
    wto->setParameter (0, "freq", 0, 0.0);
    // The freq target adds 2500 Hz per unit.
    f.modulate (WavetableOscillator::kFreqTarget, -0.2f);  // x = 2500 * -0.2 = -500 Hz
    const auto backwards = render (*wto, f, 20 * kBlock);
    // The median step is -500 / 48000 per sample; the wraps upward do not change it.
    EXPECT_NEAR (rampFrequency (backwards, 8), -500.0f, 0.05f);
    // Every output stays within 0..1, so the phase never leaves the wave, even running backwards.
    EXPECT_TRUE (std::all_of (backwards.begin(), backwards.end(), [] (float v) { return v >= 0.0f && v < 1.0f; }));
}

TEST (Wavetable, SyncRestartsTheRunningOscillators)
{
    Standalone<WavetableOscillator> wto;
    wto->setParameter (0, "freq", 0, 100.0);
    wto->setParameter (0, "nrWaves", 0, 1.0);
    wto->setParameter (0, "wavetableNrOscs", 0, 2.0);
    wto->loadWavetable (0, makeTable (ramps (1, 4800)), 48000.0f, 4800);
    // The sync buffer is -1 up to sample 49 and 0 from sample 50.
    SlotFixture f (kBlock);
    f.modulate (WavetableOscillator::kSyncTarget, 0.0f);
    auto& sync = f.modulation (WavetableOscillator::kSyncTarget);
    for (int j = 0; j < kBlock; ++j)
        sync[(size_t) j] = j < 50 ? -1.0f : 0.0f;
    const auto out = render (*wto, f, kBlock);
    // Taken every fourth sample: -1 up to sample 47, 0 at sample 51.
    EXPECT_GT (out[50], 0.0f);
    // The ramp is 0 only at the start of the wave, so an exact 0 means both oscillators restarted
    // together.
    EXPECT_EQ (out[51], 0.0f);
    EXPECT_GT (out[52], 0.0f);
}

TEST (Wavetable, LoaderAndResetOwnTheTable)
{
    Standalone<WavetableOscillator> wto;
    wto->setTextParameter (0, "waveTable", 0, "/samples/saw.wav");
    // A requested length of 5000 is cut to the 100 samples the buffer has.
    wto->loadWavetable (0, makeTable (ramps (1, 100)), 44100.0f, 5000);
    EXPECT_EQ (wto->wavetableLength (0), 100);  // limited to the buffer
    // A buffer with no channel leaves no table at all.
    wto->loadWavetable (0, std::make_unique<juce::AudioBuffer<float>> (0, 100), 44100.0f, 100);
    EXPECT_EQ (wto->wavetableLength (0), 0);    // no channel: no table
    // A valid table is loaded again, so it is the reset that has to remove it.
    wto->loadWavetable (0, makeTable (ramps (1, 100)), 44100.0f, 100);

    // The reset clears both the table and its path text; output is then silent.
    wto->resetSlot (0);
    EXPECT_EQ (wto->wavetableLength (0), 0);
    EXPECT_EQ (wto->getTextParameter (0, "waveTable", 0), std::string());
    SlotFixture f (64);
    const auto out = render (*wto, f, 64);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 0.0f; }));
}

//==============================================================================
// Parameters of every source

TEST (SourceParameters, SettersClampAndDeriveTheBase)
{
    auto context = std::make_unique<StandaloneContext>();
    NoiseGenerator noise (context->context);
    LowFrequencyOscillator lfo (context->context);
    WavetableOscillator wto (context->context);
    // Each processor starts from reset defaults in slot 0.
    for (ModuleProcessor* p : { (ModuleProcessor*) &noise, (ModuleProcessor*) &lfo, (ModuleProcessor*) &wto })
        p->resetSlot (0);

    // freq + fine, with different handling when the sum is 0 or out of range. 50 - 50 = 0 gives
    // noise its 440 Hz base and leaves 0 for LFO and WTO. 10 - 50 = -40 stays negative for noise
    // and LFO, while the WTO uses 0. 19990 + 50 = 20040, except for the WTO, which stops at 20000.
    const struct { float freq, fine; float noiseBase, lfoBase, wtoBase; } bases[] = {
        { 100.0f, 10.0f, 110.0f, 110.0f, 110.0f },
        { 50.0f, -50.0f, 440.0f, 0.0f, 0.0f },
        { 10.0f, -50.0f, -40.0f, -40.0f, 0.0f },
        { 19990.0f, 50.0f, 20040.0f, 20040.0f, 20000.0f },
    };
    for (const auto& b : bases)
    {
        for (ModuleProcessor* p : { (ModuleProcessor*) &noise, (ModuleProcessor*) &lfo, (ModuleProcessor*) &wto })
        {
            p->setParameter (0, "freq", 0, b.freq);
            p->setParameter (0, "freqFine", 0, b.fine);
        }
        EXPECT_EQ (noise.baseRate (0), b.noiseBase) << b.freq << " + " << b.fine;
        EXPECT_EQ (lfo.baseFrequency (0), b.lfoBase) << b.freq << " + " << b.fine;
        EXPECT_EQ (wto.baseFrequency (0), b.wtoBase) << b.freq << " + " << b.fine;
    }

    // X and Y are limited to 0..1, spread to 1..2 and nrWaves to 1..256. The oscillator count is
    // rounded to the nearest whole number (2.6 to 3, 2.4 to 2) and limited to 1..4. The NaN freq
    // keeps the 19990 left by the last row of bases.
    const struct { const char* id; double value, stored; } clamps[] = {
        { "wavetableX", 2.0, 1.0 },        { "wavetableY", -1.0, 0.0 },     { "wavetableZ", 0.25, 0.25 },
        { "wavetableSpread", 3.0, 2.0 },   { "wavetableSpread", 0.5, 1.0 }, { "nrWaves", 0.0, 1.0 },
        { "nrWaves", 300.0, 256.0 },       { "nrWaves", 27.0, 27.0 },       { "wavetableNrOscs", 2.6, 3.0 },
        { "wavetableNrOscs", 2.4, 2.0 },   { "wavetableNrOscs", 9.0, 4.0 }, { "wavetableNrOscs", 0.0, 1.0 },
        { "freq", std::numeric_limits<double>::quiet_NaN(), 19990.0 },    // not finite: refused
    };
    for (const auto& c : clamps)
    {
        // setParameter returns true for a known id even when the value is clamped or refused.
        EXPECT_TRUE (wto.setParameter (0, c.id, 0, c.value));
        EXPECT_EQ (wto.getParameter (0, c.id, 0), c.stored) << c.id << " = " << c.value;
    }
    // An id the WTO does not have gives false, and a get gives an empty optional.
    EXPECT_FALSE (wto.setParameter (0, "dcLevel", 0, 0.0));
    EXPECT_FALSE (wto.getParameter (0, "loRatio", 0).has_value());
}

TEST (SourceParameters, SlotResetRestoresEveryDefault)
{
    auto context = std::make_unique<StandaloneContext>();
    // One processor per module type, indexed by ModuleType.
    auto processors = createModuleProcessors (context->context);
    // The spread default is compared as 1.01f widened to double, so it must equal the float
    // nearest 1.01 exactly.
    const struct { int type; const char* id; double changed, initial; } cases[] = {
        { ModuleType::NOI, "freq", 1000.0, 440.0 },           { ModuleType::NOI, "freqFine", 5.0, 0.0 },
        { ModuleType::NOI, "noiseWaveform", 1.0, 0.0 },       { ModuleType::LFO, "freq", 3.0, 440.0 },
        { ModuleType::LFO, "freqFine", -5.0, 0.0 },           { ModuleType::LFO, "lfoWaveform", 0.5, 0.0 },
        { ModuleType::LFO, "loRatio", 4.0, 1.0 },             { ModuleType::LFO, "loDetune", 2.0, 0.0 },
        { ModuleType::LFO, "loGroup", 3.0, 0.0 },             { ModuleType::WTO, "freq", 50.0, 440.0 },
        { ModuleType::WTO, "freqFine", 1.0, 0.0 },            { ModuleType::WTO, "wavetableX", 0.5, 0.0 },
        { ModuleType::WTO, "wavetableY", 0.5, 0.0 },          { ModuleType::WTO, "wavetableZ", 0.5, 0.0 },
        { ModuleType::WTO, "wavetableSpread", 1.5, 1.01f },   { ModuleType::WTO, "nrWaves", 8.0, 64.0 },
        { ModuleType::WTO, "wavetableNrOscs", 4.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        auto& p = *processors[(size_t) c.type];
        // A reset first, so a value left by an earlier case on slot 7 cannot matter.
        p.resetSlot (7);
        EXPECT_EQ (p.getParameter (7, c.id, 0), c.initial) << c.id;
        p.setParameter (7, c.id, 0, c.changed);
        EXPECT_EQ (p.getParameter (7, c.id, 0), c.changed) << c.id;
        p.resetSlot (7);
        EXPECT_EQ (p.getParameter (7, c.id, 0), c.initial) << c.id;
    }
}

//==============================================================================
// Through the engine

TEST (SourcesInTheEngine, PitchRoutesAndOutputsReachTheDevice)
{
    auto h = std::make_unique<EngineHarness> (128);
    auto& engine = h->engine;
    // Slot numbers of the modules; the OUT module sits in slot 10.
    enum { dc = 0, noise = 1, lfo = 2, wto = 3, macro = 4, out = 10 };
    h->addModule (dc, ModuleType::DCG);                 // level 0.5: x = 0.5 on each pitch target
    h->addModule (noise, ModuleType::NOI);
    h->addModule (lfo, ModuleType::LFO);
    h->addModule (wto, ModuleType::WTO);
    h->addModule (macro, ModuleType::MAC);
    h->addModule (out, ModuleType::OUT);
    engine.setParameter (noise, "freq", 0, 480.0);
    engine.setParameter (lfo, "freq", 0, 100.0);
    engine.setParameter (wto, "freq", 0, 100.0);
    engine.setParameter (wto, "nrWaves", 0, 1.0);
    dynamic_cast<WavetableOscillator&> (engine.processor (ModuleType::WTO))
        .loadWavetable (wto, makeTable (ramps (1, 4800)), 48000.0f, 4800);
    // Macro output 2 is held at -0.25 and must reach the device unchanged.
    engine.setMacroLevel (2, -0.25f);

    // Each source's pitch target gets x = 0.5 from the DC module.
    h->route (dc, 0, noise, NoiseGenerator::kPitchTarget);
    h->route (dc, 0, lfo, LowFrequencyOscillator::kPitchTarget);
    h->route (dc, 0, wto, WavetableOscillator::kPitchTarget);
    // The OUT targets in order; one source goes to each of the first four.
    const auto outTargets = catalog::targetsOfType (ModuleType::OUT);  // "OUT: In1", "In2", ...
    h->route (noise, 0, out, outTargets[0]);
    h->route (lfo, 1, out, outTargets[1]);  // "Sw"
    h->route (wto, 0, out, outTargets[2]);
    h->route (macro, 2, out, outTargets[3]);  // "M3"

    // Four warm-up blocks, then 40 blocks of 128 (5120 samples) gathered from each device channel.
    h->runBlocks (4);
    std::vector<std::vector<float>> device (4);
    for (int block = 0; block < 40; ++block)
    {
        h->runBlock();
        for (int c = 0; c < 4; ++c)
            device[(size_t) c].insert (device[(size_t) c].end(), h->output (c).begin(), h->output (c).end());
    }

    // 2^((0.5 - 0.02325) * 5.301665) = 2^2.5276 = 5.767.
    const double factor = pitchFactor (0.5);  // 5.767
    for (int length : runLengths (device[0], 0))
        ASSERT_EQ (length, noiseHoldLength (48000.0f, 480.0f * (float) factor));
    // LFO and WTO both run at 100 * 5.767 = 576.7 Hz.
    EXPECT_NEAR (lfoFrequency (device[1]), 100.0 * factor, 0.05);
    EXPECT_NEAR (rampFrequency (device[2]), 100.0 * factor, 0.05);
    EXPECT_TRUE (std::all_of (device[3].begin(), device[3].end(), [] (float v) { return v == -0.25f; }));
    // Every device sample must be finite and within -1..1.
    for (const auto& channel : device)
        for (float v : channel)
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 1.0f);
}

TEST (SourcesInTheEngine, FullyModulatedSourcesWithATableNeverAllocate)
{
    auto h = std::make_unique<EngineHarness> (128);
    // Slot 0 is an LFO and slot 1 a DC module, both used to drive every target; the sources sit in
    // slots 2..5.
    enum { lfoSource = 0, dcSource = 1, out = 10 };
    h->addModule (lfoSource, ModuleType::LFO);
    h->addModule (dcSource, ModuleType::DCG);
    h->addModule (out, ModuleType::OUT);
    const int sources[] = { ModuleType::NOI, ModuleType::LFO, ModuleType::WTO, ModuleType::MAC };
    // Each source gets both modulators on every one of its targets, and its output 0 goes to its
    // own OUT input.
    for (int i = 0; i < 4; ++i)
    {
        const int slot = 2 + i;
        h->addModule (slot, sources[i]);
        for (int t : catalog::targetsOfType (sources[i]))
        {
            h->route (lfoSource, 0, slot, t);
            h->route (dcSource, 0, slot, t);
        }
        h->route (slot, 0, out, catalog::targetsOfType (ModuleType::OUT)[(size_t) i]);
    }
    // Slot 4 is the WTO (2 + 2): four oscillators over eight waves of 256 samples.
    h->engine.setParameter (4, "wavetableNrOscs", 0, 4.0);
    h->engine.setParameter (4, "nrWaves", 0, 8.0);
    dynamic_cast<WavetableOscillator&> (h->engine.processor (ModuleType::WTO))
        .loadWavetable (4, makeTable (ramps (8, 256)), 48000.0f, 8 * 256);
    // Warm-up and settle happen before counting, so setup allocations are not counted.
    h->runBlocks (4);
    h->settle();

    AllocationCounts counts;
    {
        // Only allocations made while counting is alive are counted; counts are read before it
        // ends.
        CountingAllocations counting;
        for (int block = 0; block < 200; ++block)
        {
            // Every 20 blocks the DC connection to one source is toggled, cycling slots 2, 3, 4,
            // 5. Block 180 gives 9 % 4 = 1, slot 3, so routes change while allocations are being
            // counted.
            if (block % 20 == 0)
                h->engine.patch().toggleConnection (dcSource, 2 + (block / 20) % 4);
            h->runBlock();
        }
        h->settle();
        counts = counting.counts();
    }
    // Neither an allocation nor a deallocation may occur across 200 blocks with routes changing.
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.deallocations, 0u);
    // The last block's output must still be finite and within -1..1 on all four channels.
    for (int c = 0; c < 4; ++c)
        for (float v : h->output (c))
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 1.0f);
}
} // namespace sonavor::test
