// Tests of the filter and shaper modules (COM, WS, SVF, BCR), driven directly and through the engine.
#include "engine/TargetRules.h"
#include "engine/modules/FilterModules.h"
#include "engine/modules/ModuleRegistry.h"

#include "AllocationCounter.h"
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace sonavor
{
namespace
{
    using namespace ModuleType;
    using test::SlotFixture;

    // Target ids of this family.
    constexpr int comInput = 3;
    // Each id indexes the fixture's modulation buffers and countdowns, and names the target in
    // slot 1 that the engine routes below feed. The input ids carry audio; the others shift a
    // setting or a level.
    constexpr int wsDrive = 4, wsAmp = 5, wsInput = 6;
    constexpr int svfPitch = 7, svfCutoff = 8, svfReso = 9, svfAmp = 10, svfInput = 11;
    constexpr int bcrInput = 67, bcrBits = 68;
    // This is the target on the OUT module in slot 2 that FilterChain routes the filtered signal
    // into.
    constexpr int outIn1 = 37;

    // Processors built outside the engine, over a context they share.
    struct Processors
    {
        // Members initialize in declaration order, so the context exists before set is built from
        // it. The unique_ptr keeps context->context at one address even if a Processors value is
        // moved.
        std::unique_ptr<test::StandaloneContext> context = std::make_unique<test::StandaloneContext>();
        // This holds one processor per module type, indexed by the type constant. Each test builds
        // a fresh set, so no filter memory or stored setting carries over between cases.
        ModuleProcessorSet set = createModuleProcessors (context->context);

        ModuleProcessor& operator[] (int type) { return *set[(size_t) type]; }
        // The dynamic_cast on a reference throws std::bad_cast if the processor at that index is
        // not a T. A wrong type therefore fails the test instead of being read as the wrong class.
        template <typename T>
        T& as (int type) { return dynamic_cast<T&> (*set[(size_t) type]); }
    };

    // The seeded std::mt19937 makes the samples a pure function of n, amplitude and seed. Separate
    // runs fed noise with the same arguments get identical input, so their outputs can be compared
    // for exact equality.
    std::vector<float> noise (int n, float amplitude, unsigned seed = 7)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
        std::vector<float> v ((size_t) n);
        for (auto& x : v)
            x = uniform (generator);
        return v;
    }

    // The single 1 at index 0 lets every nonzero output sample be traced to a count of samples
    // since the input. n must be at least 1.
    std::vector<float> impulse (int n)
    {
        std::vector<float> v ((size_t) n, 0.0f);
        v[0] = 1.0f;
        return v;
    }

    // Feeds the signal (as the clamped modulation, -1..1) into an audio input target.
    void feed (SlotFixture& fixture, int target, const std::vector<float>& signal)
    {
        // The constant 0 only marks the target as modulated. The copy then overwrites the first
        // signal.size() values of its buffer, and every caller passes a signal as long as the
        // fixture.
        fixture.modulate (target, 0.0f);
        std::copy (signal.begin(), signal.end(), fixture.modulation (target).begin());
    }

    // Marks the target modulated by m and makes its first value apply at sample 0.
    void modulateNow (SlotFixture& fixture, int target, float m)
    {
        fixture.modulate (target, m);
        // Tests that read sample 0, or compare every sample against a stored setting, depend on
        // this.
        fixture.io.countdowns[target] = 1.0f;
    }

    // Returns the largest magnitude from index from to the end, or 0 when from is at or past the
    // end. Starting later lets callers skip a filter's settling time.
    float peak (const std::vector<float>& v, size_t from)
    {
        float p = 0.0f;
        for (size_t j = from; j < v.size(); ++j)
            p = std::max (p, std::abs (v[j]));
        return p;
    }
} // namespace

//==============================================================================
TEST (CombFilter, LineLengthIsTheSmallestPrimeForOneMillisecond)
{
    Processors p;
    auto& comb = p.as<CombFilter> (COM);
    EXPECT_EQ (comb.lineLength (0), 47) << "lines exist from construction, built for 44100 Hz";

    // One millisecond is rate / 1000 samples, taken up to the next prime: 44.1 gives 47 (43 is too
    // short), 48 gives 53, 96 gives 97, 192 gives 193 and 1 gives 2. Below one sample, at 0.5 or
    // 0, there is no line at all.
    const struct { float rateHz; int length; } cases[] = {
        { 44100.0f, 47 }, { 48000.0f, 53 }, { 96000.0f, 97 }, { 192000.0f, 193 },
        { 1000.0f, 2 },   { 500.0f, 0 },    { 0.0f, 0 },
    };
    for (const auto& c : cases)
    {
        // Rates are set per slot; slot 3 is the one the fixture below runs.
        comb.setSampleRate (3, c.rateHz);
        EXPECT_EQ (comb.lineLength (3), c.length) << c.rateHz << " Hz";
    }

    // A line too short to delay leaves the module silent instead of reading outside it.
    comb.setSampleRate (3, 500.0f);
    // The second argument selects the slot the fixture runs, here the zero-length line set at 500
    // Hz just above.
    SlotFixture fixture (64, 3);
    feed (fixture, comInput, noise (64, 0.5f));
    fixture.run (comb);
    // The check is exactly 0, not merely small: with no line, no input sample reaches the output.
    EXPECT_EQ (peak (fixture.output (0), 0), 0.0f);
}

TEST (CombFilter, WithoutFeedbackTheOutputIsTheInputDelayed)
{
    // delay 0 reads 1 sample back, delay 1 reads length - 1; stored values outside 0..1
    // are limited like the working value.
    const struct { float rateHz, delay; int samples; } cases[] = {
        { 44100.0f, 0.0f, 1 },  { 44100.0f, 1.0f, 46 }, { 48000.0f, 1.0f, 52 },
        { 96000.0f, 1.0f, 96 }, { 44100.0f, 5.0f, 46 }, { 44100.0f, -3.0f, 1 },
    };
    const int n = 256;
    const auto signal = noise (n, 0.5f);

    for (const auto& c : cases)
    {
        Processors p;
        auto& comb = p[COM];
        comb.setSampleRate (0, c.rateHz);
        // At 44100 Hz the line is 47, so delay 1 reads 46 back, and so does delay 5 once limited
        // to 1. Delay -3 is limited to 0 and reads 1 back.
        comb.setParameter (0, "delay", 0, c.delay);
        // Feedback 0 keeps anything from re-entering the line, so the output is a plain shifted
        // copy of the input.
        comb.setParameter (0, "feedback", 0, 0.0);
        comb.setParameter (0, "damp", 0, 0.9);  // damping acts only on the fed-back signal

        SlotFixture fixture (n);
        feed (fixture, comInput, signal);
        fixture.run (comb);

        const auto& out = fixture.output (0);
        for (int j = 0; j < n; ++j)
        {
            // Until the delay has passed, the line is still empty and the expected value is 0.
            // After that it is the input shifted by the case's sample count, within 1e-5.
            const float expected = j >= c.samples ? signal[(size_t) (j - c.samples)] : 0.0f;
            ASSERT_NEAR (out[(size_t) j], expected, 1.0e-5f) << c.rateHz << " Hz, delay " << c.delay << ", sample " << j;
        }
    }
}

TEST (CombFilter, FeedbackRecirculatesThroughTheDampingLowPass)
{
    // At 44100 Hz with delay 1 an impulse returns every 46 samples, scaled by the
    // feedback; full damping holds the low-pass still, so nothing is fed back.
    const struct { float damp, feedback; float echoes[3]; } cases[] = {
        { 0.0f, 0.5f, { 1.0f, 0.5f, 0.25f } },
        { 0.0f, -1.0f, { 1.0f, -1.0f, 1.0f } },
        { 1.0f, 0.5f, { 1.0f, 0.0f, 0.0f } },
    };
    for (const auto& c : cases)
    {
        Processors p;
        auto& comb = p[COM];
        // Delay 1 on the default 44100 Hz line of 47 gives the 46-sample spacing, so echoes land
        // at 46, 92 and 138.
        comb.setParameter (0, "delay", 0, 1.0);
        comb.setParameter (0, "damp", 0, c.damp);
        comb.setParameter (0, "feedback", 0, c.feedback);

        SlotFixture fixture (200);
        feed (fixture, comInput, impulse (200));
        fixture.run (comb);

        const auto& out = fixture.output (0);
        // The first echo is the input itself at full size in every case. Each later echo is
        // multiplied once more by the feedback, giving 0.5 then 0.25, or alternating signs for -1.
        for (int e = 0; e < 3; ++e)
            EXPECT_NEAR (out[(size_t) (46 * (e + 1))], c.echoes[e], 1.0e-6f) << "damp " << c.damp << ", feedback " << c.feedback << ", echo " << e;
        // out[45] reads the still-empty line and out[47] the zero at input index 1. Together they
        // pin the delay at exactly 46 samples.
        EXPECT_EQ (out[45], 0.0f);
        EXPECT_NEAR (out[47], 0.0f, 1.0e-6f);
    }
}

TEST (CombFilter, LineKeepsItsContentOverSlotResetAndEmptiesOnSampleRate)
{
    const struct { bool setRate; bool expectSound; } cases[] = { { false, true }, { true, false } };
    for (const auto& c : cases)
    {
        Processors p;
        auto& comb = p[COM];
        comb.setParameter (0, "delay", 0, 1.0);

        SlotFixture fill (8);
        feed (fill, comInput, impulse (8));
        fill.run (comb);

        // Both branches follow the same fill. The drain below has no input, so any sound in it
        // comes from what the line kept.
        if (c.setRate)
            comb.setSampleRate (0, 44100.0f);
        else
            comb.resetSlot (0);

        SlotFixture drain (64);
        drain.run (comb);
        EXPECT_EQ (peak (drain.output (0), 0) > 0.1f, c.expectSound) << (c.setRate ? "sample rate set" : "slot reset");
        // Slot reset returns delay to its default 0.5, while setting the rate keeps the stored 1.
        // Reset thus touches the settings but not the line, and the rate touches the line but not
        // the settings.
        EXPECT_EQ (comb.getParameter (0, "delay", 0), c.setRate ? 1.0 : 0.5);
    }
}

//==============================================================================
TEST (Waveshaper, CurveAndDryWetMix)
{
    // shaped = d - 0.15 d^2 - 0.15 d^3 with d = input * drive; out = input * (1 - wet) + shaped * wet.
    const struct { double drive, wet; float input, expected; } cases[] = {
        { 1.0, 1.0, 1.0f, 0.7f },
        { 1.0, 0.0, 0.6f, 0.6f },
        { 5.0, 0.0, -0.3f, -0.3f },
        { 2.0, 1.0, 0.5f, 0.7f },
        { 0.5, 0.5, 1.0f, 0.721875f },   // d 0.5, shaped 0.44375
        { 1.0, 1.0, -1.0f, -1.0f },      // d -1: -1 - 0.15 + 0.15
    };
    for (const auto& c : cases)
    {
        Processors p;
        auto& ws = p[WS];
        ws.setParameter (0, "drive", 0, c.drive);
        ws.setParameter (0, "wet", 0, c.wet);

        SlotFixture fixture (4);
        fixture.modulate (wsInput, c.input);
        fixture.run (ws);
        // EXPECT_FLOAT_EQ allows four units in the last place, so each expected value comes
        // straight from the curve. For example, drive 2 on input 0.5 gives d 1 and shaped 1 - 0.15
        // - 0.15 = 0.7.
        EXPECT_FLOAT_EQ (fixture.output (0)[3], c.expected) << "drive " << c.drive << ", wet " << c.wet << ", input " << c.input;
    }
}

TEST (Waveshaper, DriveAddsToStoredDriveAndAmpReturnsToUnity)
{
    Processors p;
    auto& ws = p[WS];
    ws.setParameter (0, "wet", 0, 1.0);

    SlotFixture fixture (4);
    fixture.modulate (wsInput, 1.0f);
    modulateNow (fixture, wsDrive, 0.2f);   // 0.5 + 2.5 * 0.2 = drive 1
    modulateNow (fixture, wsAmp, -0.5f);
    fixture.run (ws);
    // Sample 0 already carries both modulations: shape(1) is 0.7 with wet 1, and amp -0.5 scales
    // it to -0.35.
    EXPECT_FLOAT_EQ (fixture.output (0)[0], -0.35f);

    // Forcing each target with 0 drops its modulation: amp goes back to unity and drive back to
    // the stored 0.5, as the next run checks.
    ws.applyTarget (0, wsAmp, true, 0.0f);
    ws.applyTarget (0, wsDrive, true, 0.0f);
    SlotFixture unmodulated (1);
    unmodulated.modulate (wsInput, 1.0f);
    unmodulated.run (ws);
    EXPECT_FLOAT_EQ (unmodulated.output (0)[0], Waveshaper::shape (0.5f)) << "unity level, stored drive 0.5";
}

//==============================================================================
TEST (StateVariableFilter, NotchIsHighPlusLowAndPeakIsHighMinusLow)
{
    const struct { double freq, reso; } cases[] = { { 440.0, 0.5 }, { 50.0, 0.0 }, { 3000.0, 0.9 }, { 20000.0, 0.95 } };
    const int n = 512;
    // The small amplitude keeps high and low inside the output limit, as asserted below, so the
    // sums compared are not altered by limiting.
    const auto signal = noise (n, 0.05f);
    for (const auto& c : cases)
    {
        Processors p;
        auto& svf = p[SVF];
        svf.setSampleRate (0, 48000.0f);
        svf.setParameter (0, "freq", 0, c.freq);
        svf.setParameter (0, "reso", 0, c.reso);

        SlotFixture fixture (n);
        feed (fixture, svfInput, signal);
        fixture.run (svf);

        using O = StateVariableFilter::Output;
        // Notch and peak are checked against the same sample's high and low, to 1e-6, for cutoffs
        // from 50 Hz to 20 kHz and resonance from 0 to 0.95.
        for (size_t j = 0; j < (size_t) n; ++j)
        {
            const float high = fixture.output (O::high)[j], low = fixture.output (O::low)[j];
            ASSERT_LT (std::abs (high) + std::abs (low), 1.0f) << "responses must stay below the output limit";
            ASSERT_NEAR (fixture.output (O::notch)[j], high + low, 1.0e-6f) << c.freq << " Hz, sample " << j;
            ASSERT_NEAR (fixture.output (O::peak)[j], high - low, 1.0e-6f) << c.freq << " Hz, sample " << j;
        }
    }
}

TEST (StateVariableFilter, RespondsAsASecondOrderFilter)
{
    using O = StateVariableFilter::Output;
    // 9600 samples is 0.2 s at 48 kHz. The last 480 samples span ten periods of the 1 kHz sine,
    // after the start-up transient.
    const float rateHz = 48000.0f, cutoffHz = 1000.0f, amplitude = 0.1f;
    const int n = 9600;

    // A sine at the cutoff: the notch cancels it and the band passes it with gain 1 / k.
    for (const double reso : { 0.5, 0.8 })
    {
        Processors p;
        auto& svf = p[SVF];
        svf.setSampleRate (0, rateHz);
        svf.setParameter (0, "freq", 0, cutoffHz);
        svf.setParameter (0, "reso", 0, reso);

        std::vector<float> sine ((size_t) n);
        for (int j = 0; j < n; ++j)
            sine[(size_t) j] = amplitude * (float) std::sin (2.0 * std::numbers::pi * cutoffHz * j / rateHz);
        SlotFixture fixture (n);
        feed (fixture, svfInput, sine);
        fixture.run (svf);

        const size_t settled = (size_t) n - 480;
        EXPECT_LT (peak (fixture.output (O::notch), settled), 1.0e-3f) << "reso " << reso;
        // With k = 1 - reso, the band peak is 0.1 / 0.5 = 0.2 at reso 0.5 and 0.1 / 0.2 = 0.5 at
        // reso 0.8.
        EXPECT_NEAR (peak (fixture.output (O::band), settled), amplitude / (1.0f - (float) reso), 0.01f) << "reso " << reso;
    }

    // A constant passes the low-pass whole and nothing of it reaches the high-pass.
    Processors p;
    auto& svf = p[SVF];
    svf.setSampleRate (0, rateHz);
    svf.setParameter (0, "freq", 0, cutoffHz);
    // 4800 samples is 0.1 s, long enough for the 1 kHz low-pass to reach the constant within 1e-5.
    SlotFixture fixture (4800);
    fixture.modulate (svfInput, 0.3f);
    fixture.run (svf);
    EXPECT_NEAR (fixture.output (O::low).back(), 0.3f, 1.0e-5f);
    EXPECT_NEAR (fixture.output (O::high).back(), 0.0f, 1.0e-5f);
}

TEST (StateVariableFilter, CutoffIsLimitedToOneHertzAndHalfTheRate)
{
    // Each setting must give exactly the response of the cutoff it is limited to.
    const struct { float rateHz; double freq, freqFine, equivalentHz; } cases[] = {
        { 48000.0f, 0.2, 0.0, 1.0 },       { 48000.0f, 0.0, 0.0, 1.0 },
        { 48000.0f, -0.5, 0.0, 1.0 },      { 48000.0f, -1000.0, 0.0, 1000.0 },  // the magnitude is used
        { 48000.0f, 30000.0, 0.0, 24000.0 }, { 44100.0f, 100000.0, 0.0, 22050.0 },
        { 48000.0f, 440.0, -439.5, 1.0 },  { 48000.0f, 23990.0, 10.0, 24000.0 },
        { 48000.0f, std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0 },  // not a number counts as 0
    };
    // freq and freqFine are added before limiting. 440 - 439.5 = 0.5 is raised to the 1 Hz floor,
    // and 23990 + 10 = 24000 stays at half of 48000. -1000 plays as 1000, and NaN falls to the 1
    // Hz floor.
    const int n = 256;
    const auto signal = noise (n, 0.2f);
    for (const auto& c : cases)
    {
        Processors p;
        auto& svf = p[SVF];
        // Both slots share the rate. Slot 0 gets the setting under test and slot 1 the cutoff it
        // should be limited to; the two fixtures below run the same processor on each slot.
        for (int slot : { 0, 1 })
            svf.setSampleRate (slot, c.rateHz);
        svf.setParameter (0, "freq", 0, c.freq);
        svf.setParameter (0, "freqFine", 0, c.freqFine);
        svf.setParameter (1, "freq", 0, c.equivalentHz);

        SlotFixture limited (n, 0), reference (n, 1);
        feed (limited, svfInput, signal);
        feed (reference, svfInput, signal);
        limited.run (svf);
        reference.run (svf);
        for (int k = 0; k < StateVariableFilter::numOutputs; ++k)
        {
            // Vector equality is exact, so the limited setting must give the very same samples as
            // the reference cutoff, not just close ones.
            EXPECT_EQ (limited.output (k), reference.output (k)) << "freq " << c.freq << " + " << c.freqFine << ", output " << k;
            EXPECT_TRUE (std::all_of (limited.output (k).begin(), limited.output (k).end(), [] (float v) { return std::isfinite (v); }));
        }
    }
}

TEST (StateVariableFilter, TargetsActLikeTheirParametersAndForceRestoresThem)
{
    // Modulating a target must sound exactly like the stored setting it stands for; after
    // a forced reset the filter sounds like the unmodulated one.
    const auto pitched = 440.0f * rules::pitchFactor (catalog::targetHalfRange (svfPitch) * 0.5f);
    const auto resonance = rules::offset (0.5f, catalog::targetHalfRange (svfReso) * 0.5f, 0.0f, 1.0f);
    const auto offset = catalog::targetHalfRange (svfCutoff) * 0.5f;
    const struct { int target; std::function<void (ModuleProcessor&)> equivalent; } cases[] = {
        { svfPitch, [&] (ModuleProcessor& m) { m.setParameter (0, "freq", 0, pitched); } },
        { svfReso, [&] (ModuleProcessor& m) { m.setParameter (0, "reso", 0, resonance); } },
        { svfCutoff, [&] (ModuleProcessor& m) { m.setParameter (0, "freqFine", 0, offset); } },
    };
    const int n = 256;
    const auto signal = noise (n, 0.2f);
    auto playSignal = [&] (ModuleProcessor& svf) {
        SlotFixture fixture (n);
        feed (fixture, svfInput, signal);
        fixture.run (svf);
        return fixture.output (StateVariableFilter::low);
    };

    for (const auto& c : cases)
    {
        const char* name = catalog::targetName (c.target);
        // Three separate sets, each on its own context, so state in one cannot reach another. Only
        // the equivalent set is given the stored setting.
        Processors modulated, equivalent, plain;
        c.equivalent (equivalent[SVF]);

        SlotFixture fixture (n);
        feed (fixture, svfInput, signal);
        modulateNow (fixture, c.target, 0.5f);
        fixture.run (modulated[SVF]);
        EXPECT_EQ (fixture.output (StateVariableFilter::low), playSignal (equivalent[SVF])) << name;

        // From silent filter memories: modulate with no input, force, then play.
        Processors forced;
        SlotFixture silent (8);
        modulateNow (silent, c.target, 0.5f);
        silent.run (forced[SVF]);
        // The forced set only ever saw silence. If forcing left any part of the modulation in
        // place, its play would differ from the never-modulated set.
        forced[SVF].applyTarget (0, c.target, true, 0.0f);
        EXPECT_EQ (playSignal (forced[SVF]), playSignal (plain[SVF])) << name;
    }

    // "SVF: Amp" scales every response, limited to -1..1; force returns it to unity.
    Processors amp, plain;
    SlotFixture fixture (n);
    feed (fixture, svfInput, signal);
    modulateNow (fixture, svfAmp, -0.5f);
    fixture.run (amp[SVF]);
    const auto reference = playSignal (plain[SVF]);
    // Amp -0.5 must scale every low-pass sample of the unmodulated run by -0.5, to within four
    // units in the last place.
    for (size_t j = 0; j < (size_t) n; ++j)
        ASSERT_FLOAT_EQ (fixture.output (StateVariableFilter::low)[j], -0.5f * reference[j]);
}

//==============================================================================
TEST (Bitcrusher, QuantizesTowardZeroOnAGridOfTwoToTheBitsMinusOne)
{
    const struct { int bits; float bitsModulation; float input, expected; } cases[] = {
        { 1, 0.0f, 0.99f, 0.0f },   { 1, 0.0f, -0.99f, 0.0f },  { 1, 0.0f, 0.5f, 0.0f },
        { 2, 0.0f, 0.5f, 0.5f },    { 2, 0.0f, 0.99f, 0.5f },   { 2, 0.0f, 0.49f, 0.0f },
        { 2, 0.0f, -0.49f, 0.0f },  { 2, 0.0f, -0.5f, -0.5f },  { 2, 0.0f, -0.99f, -0.5f },
        { 8, 0.0f, 0.3f, 0.296875f },
        { 32, 0.0f, 1.0f, 1.0f },   { 32, 0.0f, -1.0f, -1.0f },  // 2^31 saturates to the integer range
        { 40, 0.0f, 1.0f, 1.0f },   // a stored 40 works as 32 bits
        { 8, -0.4f, 0.9f, 0.0f },   // 8 - 15.5 * 0.4 = 1.8: 1 bit
        { 8, -1.0f, 0.9f, 0.0f },   // 8 - 15.5 below 1: 1 bit
        { 8, 0.4f, 0.3f, 2457.0f / 8192.0f },  // 14.2: 14 bits, 0.3 * 8192 = 2457.6
    };
    for (const auto& c : cases)
    {
        Processors p;
        auto& bcr = p[BCR];
        bcr.setParameter (0, "bcrBits", 0, c.bits);
        // Rate 1 takes a new sample every sample, so the single output sample is the quantized
        // input.
        bcr.setParameter (0, "bcrRate", 0, 1.0);

        SlotFixture fixture (1);
        fixture.modulate (bcrInput, c.input);
        if (c.bitsModulation != 0.0f)
            modulateNow (fixture, bcrBits, c.bitsModulation);
        fixture.run (bcr);
        // The expected values are exact binary fractions, so exact equality is used. For example,
        // 8 bits give a grid of 128, and 0.3 * 128 = 38.4 truncates to 38, which is 0.296875. With
        // 2 bits the grid is 2, so 0.99 gives 1.98, truncated to 1, which is 0.5.
        EXPECT_EQ (fixture.output (0)[0], c.expected) << c.bits << " bits, input " << c.input;
    }
}

TEST (Bitcrusher, RateTakesANewValueEveryOneOverRateSamples)
{
    Processors p;
    auto& bcr = p[BCR];
    // From an empty accumulator, rate 0.25 reaches one on the fourth sample, index 3, and then
    // every four samples, at 7 and 11. Before the first take, the held value is 0.
    bcr.setParameter (0, "bcrRate", 0, 0.25);

    // Inputs j / 128 lie on the 8-bit grid, so the output shows which sample was taken.
    const int n = 12;
    // The default 8 bits give a grid of 128, so j / 128 passes unchanged and the output shows
    // which sample it came from.
    std::vector<float> ramp ((size_t) n);
    for (int j = 0; j < n; ++j)
        ramp[(size_t) j] = (float) j / 128.0f;
    SlotFixture fixture (n);
    feed (fixture, bcrInput, ramp);
    fixture.run (bcr);

    const std::vector<float> expected { 0, 0, 0, 3, 3, 3, 3, 7, 7, 7, 7, 11 };
    for (int j = 0; j < n; ++j)
        EXPECT_EQ (fixture.output (0)[(size_t) j], expected[(size_t) j] / 128.0f) << "sample " << j;
}

//==============================================================================
TEST (FilterModules, FilterMemoriesSurviveSlotReset)
{
    Processors p;
    auto& svf = p[SVF];
    auto& bcr = p[BCR];

    SlotFixture excite (64);
    feed (excite, svfInput, noise (64, 0.5f));
    excite.modulate (bcrInput, 0.5f);
    // One fixture excites both modules, each reading its own input target. The BCR gets rate 1 so
    // it holds the latest input, 0.5, which lies exactly on the 8-bit grid.
    excite.run (svf);
    bcr.setParameter (0, "bcrRate", 0, 1.0);
    excite.run (bcr);

    // resetSlot restores the settings, so the BCR rate returns to its default 0.5. As checked
    // below, it keeps the SVF memories and the held BCR value.
    svf.resetSlot (0);
    bcr.resetSlot (0);
    SlotFixture silence (2);
    silence.run (svf);
    EXPECT_GT (std::abs (silence.output (StateVariableFilter::low)[0]), 1.0e-4f) << "the SVF rings on from its memories";

    silence.run (bcr);
    EXPECT_EQ (silence.output (0)[0], 0.5f) << "the held value is kept; rate 0.5 from an empty accumulator holds it a sample";
    // The second sample takes a new input, which is 0 in the silent fixture.
    EXPECT_EQ (silence.output (0)[1], 0.0f);
}

TEST (FilterModules, ParametersStoreAndLimitTheirWorkingValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Stored values are compared after a cast to float, so settings keep float precision. They are
    // kept as given even where use limits them, as with delay 5 and 40 bits. bcrBits drops its
    // fraction (7.9 becomes 7), and NaN becomes 0, or 1 for bcrBits.
    const struct { int type; const char* id; double value, stored; } cases[] = {
        { COM, "damp", 0.25, 0.25 },   { COM, "feedback", -0.75, -0.75 }, { COM, "delay", 5.0, 5.0 },
        { COM, "delay", nan, 0.0 },    { WS, "drive", 4.5, 4.5 },         { WS, "wet", 0.2, 0.2 },
        { WS, "wsMode", 1.0, 1.0 },    { SVF, "freq", 1234.0, 1234.0 },   { SVF, "freqFine", -12.5, -12.5 },
        { SVF, "reso", 0.99, 0.99 },   { SVF, "svfMode", 2.0, 2.0 },      { SVF, "freq", nan, 0.0 },
        { BCR, "bcrBits", 7.9, 7.0 },  { BCR, "bcrBits", 40.0, 40.0 },    { BCR, "bcrBits", -3.0, -3.0 },
        { BCR, "bcrBits", nan, 1.0 },  { BCR, "bcrRate", 0.125, 0.125 },
    };
    for (const auto& c : cases)
    {
        Processors p;
        // Each case writes slot 5 of a fresh set and reads the same slot back; a known id must be
        // accepted.
        EXPECT_TRUE (p[c.type].setParameter (5, c.id, 0, c.value)) << c.id;
        EXPECT_EQ (p[c.type].getParameter (5, c.id, 0), std::optional<double> ((float) c.stored)) << c.id << " = " << c.value;
    }

    Processors p;
    for (int type : { COM, WS, SVF, BCR })
    {
        // dcLevel is set on the DCG in the engine tests but not on these modules. Setting it is
        // refused, and reading it yields no value.
        EXPECT_FALSE (p[type].setParameter (0, "dcLevel", 0, 1.0));
        EXPECT_FALSE (p[type].getParameter (0, "dcLevel", 0).has_value());
        // Every parameter the catalog lists as stored for the type must be readable.
        for (const auto& parameter : catalog::storedParameters (type))
            EXPECT_TRUE (p[type].getParameter (0, parameter.id, 0).has_value()) << parameter.id;
    }

    // Slot reset restores the defaults.
    const struct { int type; const char* id; double value; } defaults[] = {
        { COM, "damp", 0.5 }, { COM, "feedback", 0.0 }, { COM, "delay", 0.5 }, { WS, "drive", 0.5 },
        { WS, "wet", 0.5 },   { SVF, "freq", 440.0 },  { SVF, "freqFine", 0.0 }, { SVF, "reso", 0.5 },
        { BCR, "bcrBits", 8.0 }, { BCR, "bcrRate", 0.5 },
    };
    for (const auto& d : defaults)
    {
        // 0.75 differs from every default, so the check fails if resetSlot leaves the written
        // value in place.
        p[d.type].setParameter (2, d.id, 0, 0.75);
        p[d.type].resetSlot (2);
        EXPECT_EQ (p[d.type].getParameter (2, d.id, 0), std::optional<double> (d.value)) << d.id;
    }
}

//==============================================================================
namespace
{
    // A DCG in slot 0 at the level, routed into the targets of the module in slot 1, whose
    // output goes to "OUT: In1" of slot 2.
    struct FilterChain
    {
        // All three modules are added before any route. From usage, each route names the source
        // slot and output, then the destination slot and target.
        FilterChain (int type, std::initializer_list<int> targets, int output, float dcLevel)
        {
            engine.addModule (0, DCG);
            engine.addModule (1, type);
            engine.addModule (2, OUT);
            engine.engine.setParameter (0, "dcLevel", 0, dcLevel);
            for (int t : targets)
                engine.route (0, 0, 1, t);
            engine.route (1, output, 2, outIn1);
        }
        // Returns the last sample of the device's first output channel after the most recent run.
        float deviceOut() const { return engine.output (0).back(); }

        test::EngineHarness engine;
    };
} // namespace

TEST (FilterModulesEngine, EveryModulePlaysFromItsInputToTheDevice)
{
    // Steady outputs for a constant 0.3 from a DCG.
    const struct { int type, input, output; int blocks; float expected; } cases[] = {
        { COM, comInput, 0, 6, 0.3f },
        { WS, wsInput, 0, 6, 0.223059375f },   // 0.5 * 0.3 + 0.5 * shape (0.15)
        { SVF, svfInput, StateVariableFilter::low, 40, 0.3f },
        { BCR, bcrInput, 0, 6, 0.296875f },    // 38 / 128
    };
    for (const auto& c : cases)
    {
        // COM passes the constant through its delay with the default feedback 0. WS with the
        // default drive 0.5 shapes d = 0.15 to 0.14611875 and mixes half of that with half the
        // input. BCR truncates 0.3 * 128 = 38.4 to 38. SVF needs 40 blocks for its low-pass to
        // settle.
        FilterChain chain (c.type, { c.input }, c.output, 0.3f);
        chain.engine.runBlocks (c.blocks);
        EXPECT_NEAR (chain.deviceOut(), c.expected, 1.0e-5f) << catalog::moduleShortName (c.type);
    }
}

TEST (FilterModulesEngine, RemovingTheOnlyAmpRouteRestoresUnityLevel)
{
    // The DCG feeds both the input and the amp target, so the steady output is the mixed
    // 0.223059375 scaled by the 0.3 level.
    FilterChain chain (WS, { wsInput, wsAmp }, 0, 0.3f);
    chain.engine.runBlocks (4);
    EXPECT_NEAR (chain.deviceOut(), 0.223059375f * 0.3f, 1.0e-6f);

    // One block fades the route out, the next rebuild resets the target, two more
    // carry the output to the device.
    chain.engine.unroute (0, 0, 1, wsAmp);
    chain.engine.runBlocks (5);
    // Back at unity, the output equals the steady WS value of the previous test.
    EXPECT_NEAR (chain.deviceOut(), 0.223059375f, 1.0e-6f);
}

TEST (FilterModulesEngine, AllTargetsModulatedWithoutAllocating)
{
    for (int type : { COM, WS, SVF, BCR })
    {
        const char* name = catalog::moduleShortName (type);
        const auto targets = catalog::targetsOfType (type);
        // The chain starts with no routes; every target of the type, inputs included, is then fed
        // by the DCG at 0.7.
        FilterChain chain (type, {}, 0, 0.7f);
        for (int t : targets)
            chain.engine.route (0, 0, 1, t);
        // Three blocks and a settle before counting let any one-time allocation happen outside the
        // counted run.
        chain.engine.runBlocks (3);
        chain.engine.settle();

        std::size_t allocations = 0;
        {
            test::CountingAllocations scope;
            chain.engine.runBlocks (16);
            chain.engine.settle();
            // The count is copied out while the scope is open; the assertion runs after it closes.
            allocations = scope.counts().allocations;
        }
        EXPECT_EQ (allocations, 0u) << name;

        // Every output of slot 1 must stay finite and below 2 in magnitude with all targets driven
        // at once.
        for (int k = 0; k < catalog::outputCount (type); ++k)
            for (float v : chain.engine.slotOutput (1, k))
                ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 2.0f) << name << " output " << k;
        // Each target must show exactly one route into slot 1, the one added in the loop above.
        for (int t : targets)
            EXPECT_EQ (chain.engine.engine.shownRouteCount (t, 1), 1) << catalog::targetName (t);
    }
}
} // namespace sonavor
