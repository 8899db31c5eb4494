// Tests of the level family: envelopes, followers, switcher, VCA and the device input.
#include "engine/modules/LevelModules.h"
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace sonavor
{
namespace
{
    using test::EngineHarness;
    using test::SlotFixture;
    using test::StandaloneContext;

    // Inputs the level arithmetic must treat as out of range; the tests below expect a defined
    // fallback for them, never NaN in the output.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();

    // Modulation target indices passed to fixture.modulate, fixture.modulation and applyTarget;
    // the tests address later channels by adding an offset, as kEflIn1 + 2 or kVcaA1 + i.
    constexpr int kEnvGate = 38, kEnvAmp = 39, kEnvAttack = 152;
    constexpr int kEflIn1 = 70;
    constexpr int kSwiSel = 82, kSwiSig = 83;
    constexpr int kVcaA1 = 177, kVcaC1 = 181;
    constexpr int kOutIn1 = 37;

    // A processor outside the engine, as placed after the device started: every slot at
    // the rate, then reset.
    template <typename Module>
    struct Standalone
    {
        // The default of 48000 Hz is the rate the expected coefficients and stage lengths below
        // are computed at; the first envelope test passes 44100 and then sets the real rate on
        // slot 0 only.
        explicit Standalone (float rateHz = 48000.0f)
        {
            for (int slot = 0; slot < kNumSlots; ++slot)
            {
                // The rate is set before the reset on each slot, so whatever the reset derives
                // from the rate already sees the final value.
                module->setSampleRate (slot, rateHz);
                module->resetSlot (slot);
            }
        }

        // ASSERT_TRUE inside this helper returns only from the helper, so a rejected id or index
        // marks the test failed but the caller keeps running.
        void set (int slot, std::string_view id, double value, int index = 0)
        {
            ASSERT_TRUE (module->setParameter (slot, id, index, value)) << id;
        }

        // Members are built in declaration order, so the context must stay above the module that
        // is constructed from a reference into it; destruction runs in reverse, so the module goes
        // first.
        std::unique_ptr<StandaloneContext> context = std::make_unique<StandaloneContext>();
        std::unique_ptr<Module> module = std::make_unique<Module> (context->context);
    };

    // Runs the fixture's slot for `blocks` blocks and returns output channel 0 of all of them.
    std::vector<float> render (ModuleProcessor& module, SlotFixture& fixture, int blocks)
    {
        // The result holds blocks × numSamples samples, e.g. 1000 blocks of 480 give 480000.
        std::vector<float> out;
        out.reserve ((size_t) (blocks * fixture.numSamples));
        for (int b = 0; b < blocks; ++b)
        {
            fixture.run (module);
            // Channel 0 is copied after every run, before the next run writes the fixture's output
            // again, so the result is the blocks joined in order.
            out.insert (out.end(), fixture.output (0).begin(), fixture.output (0).end());
        }
        return out;
    }

    size_t findFrom (const std::vector<float>& v, size_t from, float value)
    {
        // Returns v.size() when the value is absent; callers guard with ASSERT_LT against
        // out.size() before indexing with it.
        return (size_t) (std::find (v.begin() + (long) from, v.end(), value) - v.begin());
    }

    // True when v never rises over [from, to) and ends strictly below v[from]; e.g. {1, 0.8, 0.8,
    // 0.5} over 0..4 passes, while a flat run fails. Needs to > from.
    bool neverRises (const std::vector<float>& v, size_t from, size_t to)
    {
        for (size_t i = from + 1; i < to; ++i)
            if (v[i] > v[i - 1])
                return false;
        return v[to - 1] < v[from];
    }

    // Short stages so a test reaches any stage within a few hundred samples.
    void setShortStages (Standalone<EnvelopeModule>& env, int slot)
    {
        // At 48000 Hz each stage lasts about 48 samples, so one pass takes about 192 samples.
        for (auto id : { "attack", "decay", "sustain", "release" })
            env.set (slot, id, 0.001);
    }
} // namespace

//==============================================================================
// ENV

TEST (EnvelopeModule, NewEnvelopeRunsFreeThroughEveryStage)
{
    // The engine resets its slots at 44100 Hz before the device sets the rate.
    const struct { float rateHz, attackSec; } cases[] = { { 48000, 1 }, { 96000, 1 }, { 48000, 5 } };

    // Each case builds a fresh processor, so no state carries over between cases.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rateHz << " Hz, attack " << c.attackSec << " s");
        Standalone<EnvelopeModule> env (44100.0f);
        env.module->setSampleRate (0, c.rateHz);
        env.set (0, "attack", c.attackSec);
        // Blocks of rate / 100 samples are 10 ms long, so 100 blocks make one second.
        SlotFixture fixture ((int) c.rateHz / 100);
        // Attack time plus 9 s, e.g. 1000 blocks of 480 samples for a 1 s attack at 48 kHz,
        // leaving room for decay, the 3 s sustain, the release and the loop's restart.
        const auto out = render (*env.module, fixture, (int) ((c.attackSec + 9.0f) * 100));

        // The attack crosses 1 after its time in samples; the last step may land one over.
        const size_t attackEnd = findFrom (out, 0, 1.0f);
        // attackEnd is the index of the first sample equal to 1, so attackEnd + 1 counts samples;
        // for 1 s at 96 kHz it should be 96000 ± 1.
        EXPECT_NEAR ((double) attackEnd + 1, c.attackSec * c.rateHz, 1.0);
        // The envelope starts rising on the very first sample with no gate routed: it runs free.
        EXPECT_GT (out[0], 0.0f);

        // The decay has to land exactly on 0.5; a value that never hits it would make findFrom
        // return out.size() and fail the next assertion.
        const size_t sustainStart = findFrom (out, attackEnd, 0.5f);
        ASSERT_LT (sustainStart, out.size());
        EXPECT_TRUE (neverRises (out, attackEnd, sustainStart + 1));

        // The decay's last sample lands on the sustain level, then 3 s of sustain (the decay
        // step before it may already round to 0.5 in the float output).
        const auto sustainEnd = (size_t) (std::find_if (out.begin() + (long) sustainStart, out.end(),
                                                        [] (float v) { return v != 0.5f; })
                                          - out.begin());
        // Expected span is 3 × rate + 1, e.g. 144001 samples at 48 kHz.
        EXPECT_NEAR ((double) (sustainEnd - sustainStart), 3.0 * c.rateHz + 1.0, 1.0);

        // The release must reach exactly 0.0, and there must be at least one sample after it to
        // check the restart.
        const size_t releaseEnd = findFrom (out, sustainEnd, 0.0f);
        ASSERT_LT (releaseEnd + 1, out.size());
        EXPECT_TRUE (neverRises (out, sustainEnd - 1, releaseEnd + 1));
        EXPECT_GT (out[releaseEnd + 1], 0.0f) << "loop restarts the attack";
    }
}

TEST (EnvelopeModule, RisingGateDuringReleaseRestartsAttackFromCurrentLevel)
{
    // Every stage but the release is 10 ms, 480 samples at 48 kHz, so attack, decay and sustain
    // end after 1440 samples.
    Standalone<EnvelopeModule> env;
    for (auto id : { "attack", "decay", "sustain" })
        env.set (0, id, 0.01);
    env.set (0, "release", 1.0);
    // After 4800 samples the 1 s release has run for about 3360 samples; the range asserted next
    // confirms it is mid-release rather than finished or restarted.
    SlotFixture fixture (4800);
    fixture.run (*env.module);  // 0.1 s: well into the release
    const float releasing = fixture.output (0).back();
    ASSERT_GT (releasing, 0.1f);
    ASSERT_LT (releasing, 0.5f);

    // The gate is high for the whole next block, so the rise has to come from the gate and not
    // from a loop restart.
    fixture.modulate (kEnvGate, 1.0f);
    fixture.run (*env.module);
    const auto& out = fixture.output (0);
    // The gate is taken on the fourth sample (update interval 4).
    EXPECT_LT (out[2], releasing);
    // The first attack step must be small: a restart from 0 would drop below out[2] instead of
    // rising from it.
    EXPECT_GT (out[3], out[2]);
    EXPECT_LT (out[3] - out[2], 0.02f) << "continues from the level, not from 0";
}

TEST (EnvelopeModule, GateValuesBelowHalfOrNotNormalRelease)
{
    // 0.5 is the lowest value that holds; subnormal, NaN, infinite and negative gates all count as
    // low.
    const struct { float gate; bool releases; } cases[] = {
        { 0.5f, false }, { 1.0f, false }, { 0.49f, true }, { 0.0f, true },
        { 1e-39f, true }, { kNaN, true },  { kInf, true },  { -1.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "gate " << c.gate);
        Standalone<EnvelopeModule> env;
        setShortStages (env, 0);
        // sustainHold keeps the envelope at the sustain level while the gate stays high, even
        // though the sustain time is only 1 ms; loop 0 stops a restart after the release.
        env.set (0, "sustainHold", 1);
        env.set (0, "loop", 0);
        // 1000 samples cover the roughly 96 samples of attack and decay with ample margin before
        // the check of the held level.
        SlotFixture fixture (1000);
        fixture.modulate (kEnvGate, 1.0f);
        fixture.run (*env.module);
        ASSERT_EQ (fixture.output (0).back(), 0.5f) << "held in sustain";

        // Overwrites the whole gate block with the case's value, replacing the 1.0 of the first
        // block.
        std::fill (fixture.modulation (kEnvGate).begin(), fixture.modulation (kEnvGate).end(), c.gate);
        fixture.run (*env.module);
        // With a 1 ms release, 48 samples, a released envelope reaches 0 well within the
        // 1000-sample block.
        EXPECT_EQ (fixture.output (0).back() < 0.5f, c.releases);
        if (c.releases)
            EXPECT_EQ (fixture.output (0).back(), 0.0f) << "released to idle, no loop";
    }
}

TEST (EnvelopeModule, InvertGivesOutputLevelMinusEnvelope)
{
    Standalone<EnvelopeModule> env;
    for (int slot : { 0, 1 })
    {
        setShortStages (env, slot);
        env.set (slot, "loop", 0);
    }
    env.set (1, "invert", 1);
    // The second fixture argument selects the slot run, so both fixtures drive the same processor
    // on slots 0 and 1.
    SlotFixture plain (400, 0), inverted (400, 1);
    const auto a = render (*env.module, plain, 1);
    const auto b = render (*env.module, inverted, 1);
    for (size_t j = 0; j < a.size(); ++j)
        ASSERT_FLOAT_EQ (b[j], 1.0f - a[j]) << "sample " << j;
    ASSERT_EQ (a.back(), 0.0f) << "idle after one pass without loop";

    // An idle inverted envelope outputs the full output level; Amp values that are not
    // normal floats give level 0; removing the last Amp route restores 1.
    const struct { float amp, expected; } amps[] = {
        { 0.5f, 0.5f }, { -1.0f, -1.0f }, { 1e-39f, 0.0f }, { kNaN, 0.0f }, { kInf, 0.0f },
    };
    for (const auto& c : amps)
    {
        SCOPED_TRACE (testing::Message() << "amp " << c.amp);
        // Slot 1 is idle by now, so the inverted output equals the output level itself; e.g. Amp
        // 0.5 gives 0.5 and Amp -1 gives -1, so the level is not clamped.
        SlotFixture fixture (8, 1);
        fixture.modulate (kEnvAmp, c.amp);
        fixture.run (*env.module);
        EXPECT_EQ (fixture.output (0).back(), c.expected);
    }
    // After this call no Amp route is in force on slot 1, so the next block must show the default
    // level of 1.
    env.module->applyTarget (1, kEnvAmp, true, 0.0f);
    SlotFixture unmodulated (8, 1);
    unmodulated.run (*env.module);
    EXPECT_EQ (unmodulated.output (0).back(), 1.0f);
}

TEST (EnvelopeModule, ArithmeticFallsBackOnValuesOutOfRange)
{
    EXPECT_FLOAT_EQ (envelope::targetRatio (10.0f), 0.0008221188f);
    EXPECT_NEAR (envelope::targetRatio (150.0f), 8.1021, 1e-3);

    // Negative, zero, NaN, infinite and very large values (1e6) all fall back to the same tiny
    // ratio of 1e-9.
    const struct { float value; } lowRatios[] = { { -100.0f }, { 0.0f }, { kNaN }, { 1e6f }, { -kInf } };
    for (const auto& c : lowRatios)
        EXPECT_EQ (envelope::targetRatio (c.value), 1e-9f) << c.value;

    // Zero, NaN and infinite times, and a modulation that would push the time to zero or below,
    // all end at one sample, the floor of every case here.
    const struct { float timeSec, x, expected; } rates[] = {
        { 1.0f, 0.0f, 48000.0f }, { 1.0f, -0.5f, 24000.0f }, { 1.0f, -2.4995f, 1.0f },
        { 0.0f, 0.0f, 1.0f },     { kNaN, 0.0f, 1.0f },      { kInf, 0.0f, 1.0f },
    };
    for (const auto& c : rates)
        EXPECT_EQ (envelope::stageRate (c.timeSec, c.x, 48000.0f), c.expected) << c.timeSec << " + " << c.x;

    // 3 s at 48 kHz is 144000 samples; 1e30 saturates at 2147483520, the largest float below 2^31,
    // so the length stays within int range.
    const struct { float timeSec; int expected; } lengths[] = {
        { 3.0f, 144000 }, { 0.0f, 1 }, { -2.0f, 1 }, { 1e-9f, 1 }, { kNaN, 1 }, { 1e30f, 2147483520 },
    };
    for (const auto& c : lengths)
        EXPECT_EQ (envelope::sustainLength (c.timeSec, 0.0f, 48000.0f), c.expected) << c.timeSec;

    // Only levels that are not positive normal floats fall back to 0.001; 2.0 passes unchanged, so
    // there is no upper clamp.
    const struct { float level, expected; } levels[] = {
        { 0.5f, 0.5f }, { 2.0f, 2.0f }, { 0.0f, 0.001f }, { -0.3f, 0.001f }, { 1e-40f, 0.001f }, { kNaN, 0.001f },
    };
    for (const auto& c : levels)
        EXPECT_EQ (envelope::sustainLevel (c.level, 0.0f), c.expected) << c.level;

    // A NaN ratio falls back to the curve of ratio 0.001: ln((1 + 0.001) / 0.001) = ln 1001 ≈
    // 6.908755, spread over 100 samples.
    EXPECT_DOUBLE_EQ (envelope::coefficient (kNaN, 100.0f), std::exp (-6.908755 / 100.0));
    EXPECT_DOUBLE_EQ (envelope::coefficient (0.001f, 100.0f), std::exp (-std::log ((1.0 + (double) 0.001f) / (double) 0.001f) / 100.0));

    // An attack modulated below zero seconds takes one sample.
    Standalone<EnvelopeModule> env;
    SlotFixture fixture (8);
    // -1 on the attack modulation, with the default attack, brings its time to zero or below.
    fixture.modulate (kEnvAttack, -1.0f);
    fixture.run (*env.module);
    EXPECT_LT (fixture.output (0)[2], 0.01f);
    // Because the modulation is read every fourth sample, the new attack takes effect at sample 3,
    // which reaches 1 in one step.
    EXPECT_EQ (fixture.output (0)[3], 1.0f);
}

TEST (EnvelopeModule, ShorterSustainEndsARunningSustainAtOnce)
{
    Standalone<EnvelopeModule> env;
    env.set (0, "attack", 0.001);
    env.set (0, "decay", 0.001);
    // About 96 samples go to attack and decay, so the block ends some 900 samples into the default
    // 3 s sustain.
    SlotFixture fixture (1000);
    fixture.run (*env.module);
    ASSERT_EQ (fixture.output (0).back(), 0.5f) << "in the 3 s sustain";

    env.set (0, "sustain", 0.0001);  // 4 samples, fewer than already spent
    fixture.run (*env.module);
    // The first sample of the next block still shows the sustain level; the shortened sustain ends
    // from the second sample on.
    EXPECT_EQ (fixture.output (0)[0], 0.5f);
    EXPECT_LT (fixture.output (0)[1], 0.5f);
}

TEST (EnvelopeModule, GroupSharesEditsAmongItsEnvelopes)
{
    Standalone<EnvelopeModule> env;
    // Only slots 0, 1, 2 and 4 are marked ENV in the patch; slot 3 keeps its type, so group edits
    // must skip it even though it claims group 2.
    for (int slot : { 0, 1, 2, 4 })
        env.context->patch.ugType[slot] = ModuleType::ENV;
    env.set (0, "envGroup", 2);
    env.set (1, "envGroup", 2);
    env.set (2, "envGroup", 3);
    env.set (3, "envGroup", 2);  // not an ENV slot
    EXPECT_EQ (env.module->getParameter (0, "envGroup", 0), 2.0) << "joining a group moves no one else";

    // These edits on slot 0 reach slot 1 of the same group, but not slot 2 in group 3 or slot 3,
    // which stay at the 1.0 default.
    env.set (0, "attack", 0.25);
    env.set (0, "sustainHold", 1);
    // Slot 4 joins no group and gets the same edits directly, as a reference for slot 1.
    env.set (4, "attack", 0.25);
    env.set (4, "sustainHold", 1);
    const struct { int slot; double attack; } expected[] = { { 0, 0.25 }, { 1, 0.25 }, { 2, 1.0 }, { 3, 1.0 } };
    for (const auto& c : expected)
        EXPECT_EQ (env.module->getParameter (c.slot, "attack", 0), c.attack) << "slot " << c.slot;

    // The group member recomputed its stages: it runs like an envelope set directly.
    SlotFixture member (48000, 1), direct (48000, 4);
    // A full second at 48 kHz covers the 0.25 s attack, so any stage that missed the group edit
    // would show in the comparison.
    EXPECT_EQ (render (*env.module, member, 1), render (*env.module, direct, 1));

    env.set (1, "envGroup", 0);
    env.set (1, "decay", 0.5);
    // Once slot 1 has left the group, its decay edit no longer reaches slot 0, whose decay stays
    // at 2.0.
    EXPECT_EQ (env.module->getParameter (0, "decay", 0), 2.0);
}

//==============================================================================
// EFL

TEST (EnvelopeFollowerModule, HeldInputPulsesGateAtEveryBlockStart)
{
    Standalone<EnvelopeFollowerModule> efl;
    // 10 ms at 48 kHz is 480 samples; the input is held at 0.8 in 64-sample blocks.
    efl.set (0, "efAttack", 10.0);
    efl.set (0, "efRelease", 10.0);
    SlotFixture fixture (64);
    fixture.modulate (kEflIn1, 0.8f);

    const double k = EnvelopeFollowerModule::coefficient (10.0, 48000.0f);
    double follower = 0.0;
    for (int block = 0; block < 4; ++block)
    {
        SCOPED_TRACE (testing::Message() << "block " << block);
        fixture.run (*efl.module);
        for (int j = 0; j < fixture.numSamples; ++j)
        {
            ASSERT_EQ (fixture.output (4)[(size_t) j], j == 0 ? 1.0f : 0.0f) << "G1 at " << j;
            // E1 holds the block-start value for the whole block, so block 0 is all zeros and each
            // later block shows the model's value from the end of the previous block.
            ASSERT_EQ (fixture.output (0)[(size_t) j], (float) follower) << "E1 holds the block-start value";
        }
        for (int j = 0; j < fixture.numSamples; ++j)
            follower = 0.8 + k * (follower - 0.8);
        for (int c : { 1, 2, 3, 5, 6, 7 })
            EXPECT_EQ (*std::max_element (fixture.output (c).begin(), fixture.output (c).end()), 0.0f) << c;
    }
    // Makes sure the follower really moved, so the equality checks above were not trivially
    // comparing zeros.
    EXPECT_GT (follower, 0.1);
}

TEST (EnvelopeFollowerModule, GatePulsesOnUpwardCrossingsOfTheSignedInput)
{
    Standalone<EnvelopeFollowerModule> efl;
    // Index 2 sets the threshold of the third channel only; its gate is output 6, two past G1 at
    // output 4.
    efl.set (0, "efThresh", 0.5, 2);
    const std::vector<float> input { 0.2f, 0.6f, 0.4f, 0.7f, 0.7f, -0.9f, 0.55f, 0.5f, -0.6f };
    const std::vector<float> gates { 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    SlotFixture fixture ((int) input.size());
    // modulate creates the third input's buffer, then the assignment below replaces it with a
    // per-sample sequence.
    fixture.modulate (kEflIn1 + 2, 0.0f);
    fixture.modulation (kEflIn1 + 2) = input;
    fixture.run (*efl.module);
    // Pulses come only on samples that go from below the threshold to above it: 0.2 to 0.6, 0.4 to
    // 0.7 and -0.9 to 0.55; the -0.9 counts as below because the signed value is compared, not its
    // magnitude.
    EXPECT_EQ (fixture.output (6), gates);
}

TEST (EnvelopeFollowerModule, CoefficientsComeFromTheRateAtTheirSetting)
{
    // Each expected value is the per-sample factor that falls to 1% over the time; e.g. 10 ms at
    // 48 kHz is 480 samples, giving 0.01^(1/480). Zero, negative, NaN or vanishing times and a
    // zero rate all give exactly 1.0.
    const struct { double timeMs; float rateHz; double expected; } cases[] = {
        { 10.0, 48000.0f, std::pow (0.01, 1000.0 / 480000.0) },
        { 0.5, 96000.0f, std::pow (0.01, 1000.0 / 48000.0) },
        { 0.0, 48000.0f, 1.0 },   { -5.0, 48000.0f, 1.0 }, { (double) kNaN, 48000.0f, 1.0 },
        { 10.0, 0.0f, 1.0 },      { 1e-300, 48000.0f, 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (EnvelopeFollowerModule::coefficient (c.timeMs, c.rateHz), c.expected)
            << c.timeMs << " ms at " << c.rateHz;

    // A rate change keeps the coefficients in force until the time is set again.
    Standalone<EnvelopeFollowerModule> efl;
    efl.set (0, "efAttack", 1.0);
    // The rate changes after the attack was set, so the 48 kHz coefficient stays in force.
    efl.module->setSampleRate (0, 96000.0f);
    SlotFixture fixture (32);
    fixture.modulate (kEflIn1, 1.0f);
    fixture.run (*efl.module);
    fixture.run (*efl.module);
    const double k48 = EnvelopeFollowerModule::coefficient (1.0, 48000.0f);
    // The second block's first sample holds the value after the first 32 samples, rising from 0
    // toward 1: 1 - k^32.
    EXPECT_FLOAT_EQ (fixture.output (0)[0], (float) (1.0 - std::pow (k48, 32)));

    // After the reset, setting the time again picks up the 96 kHz rate the slot now has.
    efl.module->resetSlot (0);
    efl.set (0, "efAttack", 1.0);
    fixture.run (*efl.module);
    fixture.run (*efl.module);
    const double k96 = EnvelopeFollowerModule::coefficient (1.0, 96000.0f);
    EXPECT_FLOAT_EQ (fixture.output (0)[0], (float) (1.0 - std::pow (k96, 32)));
}

//==============================================================================
// SWI

TEST (SwitcherModule, SelectionFromTheSelValue)
{
    // The cases fit floor(4 × (x + 1)) clamped to 0..7, e.g. -0.3 gives floor(2.8) = 2, and 1.0
    // gives 8, clamped to 7; NaN selects 0.
    const struct { float x; int output; } cases[] = {
        { -1.0f, 0 }, { -0.76f, 0 }, { -0.75f, 1 }, { -0.3f, 2 }, { 0.0f, 4 }, { 0.74f, 6 },
        { 0.75f, 7 }, { 1.0f, 7 },   { 5.0f, 7 },   { -5.0f, 0 }, { kNaN, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SwitcherModule::selectionOf (c.x), c.output) << c.x;
}

TEST (SwitcherModule, UsesS1UntilASelRouteHasComeAndGoneThenS5)
{
    EngineHarness h;
    // The second DC generator is set to -0.3 and becomes the Sel value once routed.
    h.addModule (0, ModuleType::DCG);  // 0.5 into Sig
    h.addModule (1, ModuleType::DCG);
    h.addModule (2, ModuleType::SWI);
    ASSERT_TRUE (h.engine.setParameter (1, "dcLevel", 0, -0.3));
    h.route (0, 0, 2, kSwiSig);

    // The Sig value must appear on the selected output only, and every other output must stay at
    // exactly 0.
    auto expectOnlyOutput = [&] (int selected) {
        for (int k = 0; k < SwitcherModule::kOutputs; ++k)
            for (float v : h.slotOutput (2, k))
                ASSERT_EQ (v, k == selected ? 0.5f : 0.0f) << "S" << k + 1;
    };

    h.runBlocks (4);
    expectOnlyOutput (0);

    // selectionOf(-0.3) is 2, so output S3 carries the signal.
    h.route (1, 0, 2, kSwiSel);  // -0.3 selects S3
    h.runBlocks (4);
    expectOnlyOutput (2);

    // Without the route Sel reads as 0, which selectionOf maps to 4, output S5, not back to S1.
    h.unroute (1, 0, 2, kSwiSel);
    h.runBlocks (4);
    expectOnlyOutput (4);
}

//==============================================================================
// VCA

TEST (VcaModule, ChannelsScaleTheirAudioByTheClampedControl)
{
    // Each row fits audio × audioAtt × clamp(gain + control × controlAtt, 0, 1), then clamped to
    // ±1; e.g. the last row gives 0.6 × 0.5 × clamp(0.5, 0, 1) = 0.15, and the fifth gives -0.9 ×
    // 3 = -2.7, clamped to -1.
    const struct { float audioAtt, gain, controlAtt, audio, control, expected; } cases[] = {
        { 0.5f, 0.5f, 0.5f, 1.0f, 0.0f, 0.25f },   // defaults, full-scale input
        { 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 0.5f },
        { 0.5f, 0.5f, 0.5f, -1.0f, -1.0f, 0.0f },  // control clamped at 0
        { 1.0f, 1.0f, 1.0f, 0.8f, 1.0f, 0.8f },    // control clamped at 1
        { 3.0f, 1.0f, 0.0f, -0.9f, 0.0f, -1.0f },  // output clamped
        { 0.5f, 0.0f, 1.0f, 0.6f, 0.5f, 0.15f },
    };
    for (const auto& c : cases)
    {
        Standalone<VcaModule> vca;
        // Index 1 configures channel 2, which is fed through kVcaA1 + 1 and kVcaC1 + 1 and comes
        // out on output 1; output 4 is the sum.
        vca.set (0, "vaAudioAtt", c.audioAtt, 1);
        vca.set (0, "vaGain", c.gain, 1);
        vca.set (0, "vaControlAtt", c.controlAtt, 1);
        SlotFixture fixture (4);
        fixture.modulate (kVcaA1 + 1, c.audio);
        fixture.modulate (kVcaC1 + 1, c.control);
        fixture.run (*vca.module);
        EXPECT_FLOAT_EQ (fixture.output (1)[0], c.expected) << c.audio << " at control " << c.control;
        EXPECT_FLOAT_EQ (fixture.output (4)[0], c.expected) << "SUM";
        EXPECT_EQ (fixture.output (0)[0], 0.0f) << "unrouted channel";
    }
}

TEST (VcaModule, SumOfTheFourChannelsIsClamped)
{
    // With unit attenuators and the default gain of 0.5 and no control, each channel gives 0.5, so
    // the sum of 2.0 clamps to 1.
    Standalone<VcaModule> vca;
    SlotFixture fixture (4);
    const float audio[] = { 1.0f, 1.0f, 1.0f, 1.0f };
    for (int i = 0; i < 4; ++i)
    {
        vca.set (0, "vaAudioAtt", 1.0, i);
        fixture.modulate (kVcaA1 + i, audio[i]);
    }
    fixture.run (*vca.module);
    EXPECT_FLOAT_EQ (fixture.output (0)[0], 0.5f);
    EXPECT_EQ (fixture.output (4)[0], 1.0f);

    // The channels now give 0.5, 0.5, -0.3 and -0.5, a sum of 0.2, inside the range, so the exact
    // value must survive.
    fixture.modulation (kVcaA1 + 3).assign (4, -1.0f);
    fixture.modulation (kVcaA1 + 2).assign (4, -0.6f);
    fixture.run (*vca.module);
    EXPECT_FLOAT_EQ (fixture.output (4)[0], 0.5f + 0.5f - 0.3f - 0.5f);
}

//==============================================================================
// INP

namespace
{
    // An INP processor with its buffer prepared and one block of inputs fed.
    struct FedInput
    {
        explicit FedInput (int numSamples) : fixture (numSamples)
        {
            // Prepares slot 0's buffer for blocks of numSamples before any feed; every channel
            // starts silent.
            inp.module->prepare (0, numSamples);
            for (auto& c : channels)
                c.assign ((size_t) numSamples, 0.0f);
        }

        // Hands the processor one pointer per device channel, all kNumIoChannels of them, for a
        // single block.
        void feed()
        {
            std::array<const float*, kNumIoChannels> pointers {};
            for (size_t c = 0; c < pointers.size(); ++c)
                pointers[c] = channels[c].data();
            inp.module->feedInputs (0, pointers.data(), kNumIoChannels, fixture.numSamples);
        }

        Standalone<InputModule> inp;
        SlotFixture fixture;
        std::array<std::vector<float>, kNumIoChannels> channels;
    };
} // namespace

TEST (InputModule, DefaultRoutesPassEachChannelToItsOutputClamped)
{
    FedInput in (8);
    for (int c = 0; c < kNumIoChannels; ++c)
        in.channels[(size_t) c].assign (8, 0.01f * (float) (c + 1));
    // For inGain and inBias the index is the channel; outputs of other channels keep gain 1 and
    // pass their 0.01 × (c + 1) level unchanged.
    in.inp.set (0, "inGain", 3.0, 23);  // 0.72 for a channel gain of 3
    in.inp.set (0, "inGain", 3.0, 22);
    in.inp.set (0, "inBias", 0.4, 22);  // 0.69 + 0.4 clamps to 1
    in.feed();
    in.fixture.run (*in.inp.module);
    for (int c = 0; c < 22; ++c)
        EXPECT_FLOAT_EQ (in.fixture.output (c)[7], 0.01f * (float) (c + 1)) << c;
    EXPECT_FLOAT_EQ (in.fixture.output (23)[7], 0.72f);
    EXPECT_EQ (in.fixture.output (22)[7], 1.0f);

    // A block is read once: without a new feed the module is silent.
    in.fixture.run (*in.inp.module);
    EXPECT_EQ (*std::max_element (in.fixture.output (0).begin(), in.fixture.output (0).end()), 0.0f);
}

TEST (InputModule, BothRoutesOnOneOutputAddTheBiasTwice)
{
    // For inRouteTo the index picks a channel's route: 2c for route A and 2c + 1 for route B, with
    // route values counted from 1.
    FedInput in (4);
    in.channels[0].assign (4, 0.1f);
    in.inp.set (0, "inBias", 0.2, 0);
    in.inp.set (0, "inRouteTo", 3, 0);  // route A of channel 1 to output 3
    in.inp.set (0, "inRouteTo", 3, 1);  // route B too
    in.feed();
    in.fixture.run (*in.inp.module);
    // Each route carries channel plus bias, 0.1 + 0.2 = 0.3, and both land on output index 2,
    // giving 0.6.
    EXPECT_FLOAT_EQ (in.fixture.output (2)[0], 2.0f * (0.2f + 0.1f));
    // Output 0 falls silent because both routes of channel 1 now point elsewhere.
    EXPECT_EQ (in.fixture.output (0)[0], 0.0f);
    EXPECT_EQ (in.inp.module->getParameter (0, "inRouteTo", 1), 3.0);
}

TEST (InputModule, RouteValuesOutsideTheOutputsAreIgnored)
{
    // The cases fit rounding to the nearest whole number and accepting 1..24 only: 0.5 rounds to 1
    // (output 0), 24.49 to 24 (output 23), while 0.4 rounds to 0 and 24.5 to 25, both rejected.
    const struct { float route; int output; } cases[] = {
        { 1.0f, 0 },  { 24.0f, 23 }, { 0.5f, 0 },   { 24.49f, 23 }, { 0.4f, -1 },  { 0.0f, -1 },
        { 24.5f, -1 }, { 25.0f, -1 }, { -1.0f, -1 }, { -0.9f, -1 },  { kNaN, -1 }, { 1e30f, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "route " << c.route);
        EXPECT_EQ (InputModule::outputOfRoute (c.route), c.output);

        FedInput in (2);
        in.channels[5].assign (2, 0.25f);
        in.inp.set (0, "inRouteTo", c.route, 10);  // route A of channel 6
        // Route B of channel 6 to route value 8 lands on output index 7, showing that a rejected
        // route A leaves route B working.
        in.inp.set (0, "inRouteTo", 8, 11);        // route B still works
        in.feed();
        in.fixture.run (*in.inp.module);
        for (int o = 0; o < kMaxOutputs; ++o)
        {
            // Sums both routes' contributions, so an output hit by both would expect 0.5.
            const float expected = (o == c.output ? 0.25f : 0.0f) + (o == 7 ? 0.25f : 0.0f);
            EXPECT_FLOAT_EQ (in.fixture.output (o)[1], expected) << "output " << o;
        }
    }
}

//==============================================================================
// The chain through the engine: device input -> INP -> VCA (ENV on its control) -> OUT.

TEST (LevelModulesChain, DeviceInputShapedByEnvelopeReachesTheOutput)
{
    EngineHarness h;
    enum { input = 0, envelopeSlot = 1, vca = 2, output = 3 };
    h.addModule (input, ModuleType::INP);
    h.addModule (envelopeSlot, ModuleType::ENV);
    h.addModule (vca, ModuleType::VCA);
    h.addModule (output, ModuleType::OUT);
    // With gain 0 and both attenuators at 1, the VCA output is the audio times the envelope
    // clamped to 0..1, so 0.8 × the envelope.
    ASSERT_TRUE (h.engine.setParameter (vca, "vaGain", 0, 0.0));
    ASSERT_TRUE (h.engine.setParameter (vca, "vaControlAtt", 0, 1.0));
    ASSERT_TRUE (h.engine.setParameter (vca, "vaAudioAtt", 0, 1.0));
    ASSERT_TRUE (h.engine.setParameter (envelopeSlot, "attack", 0, 0.02));
    h.route (input, 0, vca, kVcaA1);
    h.route (envelopeSlot, 0, vca, kVcaC1);
    h.route (vca, 0, output, kOutIn1);
    // Device channel 0 is held at 0.8; INP's default route passes it to its output 0.
    h.setInput (0, 0.8f);

    // The envelope's block read after block b is at the device after block b + 2: VCA reads
    // it in the cycle that follows, OUT reads the VCA in the next, and the mix collects OUT.
    std::vector<std::vector<float>> envelopeBlocks;
    float loudest = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        h.runBlock();
        envelopeBlocks.push_back (h.slotOutput (envelopeSlot, 0));
        // The first blocks are skipped while the two-block lag fills and the device output catches
        // up with the chain.
        if (block < 6)
            continue;
        // The expected output comes from the envelope two blocks back, the lag through VCA, OUT
        // and the mix.
        const auto& shaped = envelopeBlocks[(size_t) block - 2];
        for (int j = 0; j < h.blockSize; ++j)
            ASSERT_FLOAT_EQ (h.output (0)[(size_t) j], 0.8f * shaped[(size_t) j]) << "block " << block << " sample " << j;
        loudest = std::max (loudest, *std::max_element (h.output (0).begin(), h.output (0).end()));
    }
    EXPECT_FLOAT_EQ (loudest, 0.8f) << "the attack reached 1";
}
} // namespace sonavor
