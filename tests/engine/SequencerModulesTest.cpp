// Tests of the sequencer family: step sequencer, arpeggiator, microtonal quantizer and MIDI module.
#include "AllocationCounter.h"
#include "EngineHarness.h"

#include "engine/modules/SequencerModules.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace sonavor::test
{
namespace
{
    // Change of the pitch value per semitone as these tests use it. Note 81 is twelve semitones
    // above note 69, so it is expected at 0.02325 + 12 * 0.015718333 = 0.21187.
    constexpr float kSemitone = 0.015718333f;
    // The pitch value of MIDI note 69 and, in the quantizer tests, of zero semitones from the
    // default root. The quantizer reports that root as 130.81279 Hz.
    constexpr float kUnityPitch = 0.02325f;
    // Used to check that an input which is not a number leaves a defined result: the first step
    // for a position, and no change for the quantizer.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

    // One processor outside the engine, every slot reset and given the sample rate as the
    // engine does at construction and device start.
    template <typename Processor>
    struct Standalone
    {
        // Defaults to 48 kHz, the rate most expected periods below are worked out for.
        explicit Standalone (float sampleRateHz = 48000.0f)
            : context (std::make_unique<StandaloneContext>()),
              processor (std::make_unique<Processor> (context->context))
        {
            // Every slot is prepared, not only slot 0, because several tests drive other slots (2
            // to 6) of the same processor.
            for (int slot = 0; slot < kNumSlots; ++slot)
            {
                processor->resetSlot (slot);
                processor->setSampleRate (slot, sampleRateHz);
            }
        }

        // The two operators forward to the processor, so a test writes ste->setParameter and
        // passes *ste where a processor reference is needed.
        Processor& operator*() { return *processor; }
        Processor* operator->() { return processor.get(); }

        // Declared before the processor, so it is built first and handed to the processor's
        // constructor. Members are destroyed in reverse order, so the processor is also destroyed
        // before the context it was built on. Tests reach the patch through it, for example to
        // mark slots by ugType.
        std::unique_ptr<StandaloneContext> context;
        std::unique_ptr<Processor> processor;
    };

    // A one-sample rise and fall of an event target.
    void pulse (ModuleProcessor& p, int slot, int target, float high = 1.0f)
    {
        // The rise and the fall go in as two separate applications. An event target acts on the
        // rise, so each call makes exactly one event, and the target is low again for the next
        // pulse.
        p.applyTarget (slot, target, false, high);
        p.applyTarget (slot, target, false, 0.0f);
    }

    // Returns the index of each sample where the signal crosses 0.25 from below. Index 0 can never
    // be an edge, so {-1, 1, 1, -1, 1} gives {1, 4}.
    std::vector<int> risingEdges (const std::vector<float>& signal)
    {
        std::vector<int> edges;
        // Starting at 1 compares each sample with the one before it.
        for (size_t i = 1; i < signal.size(); ++i)
            if (signal[i - 1] < 0.25f && signal[i] >= 0.25f)
                edges.push_back ((int) i);
        return edges;
    }

    // Folds a value into -1..1 by whole steps of 2, as the arpeggiator output does. For example
    // 1.1 gives -0.9 and -1.15 gives 0.85, while exactly 1.0 stays 1.0 because the test is strict.
    float wrapped (float v)
    {
        while (v > 1.0f)
            v -= 2.0f;
        while (v < -1.0f)
            v += 2.0f;
        return v;
    }

    // Linear in semitones: pitchOfSemitones(-7) is 0.02325 - 7 * 0.015718333, the value expected
    // for note 62.
    float pitchOfSemitones (float semitones) { return kUnityPitch + semitones * kSemitone; }
} // namespace

//==============================================================================
// STE

TEST (StepSequencer, FreshModuleOutputsZerosAndA32HzClockThroughTheEngine)
{
    // The same check at both rates, because 44100 / 32 is not a whole number of samples while
    // 48000 / 32 is.
    for (double rate : { 44100.0, 48000.0 })
    {
        EngineHarness h (128, rate);
        h.addModule (0, ModuleType::STE);
        h.addModule (1, ModuleType::OUT);
        // The clock output is routed into module 1, so module 0 is processed inside the engine.
        h.route (0, StepSequencer::clockOut, 1, 37);

        // One whole signal per output across 60 blocks. The clock needs several periods to show at
        // least three rising edges.
        std::array<std::vector<float>, 6> outputs;
        for (int block = 0; block < 60; ++block)
        {
            h.runBlock();
            for (int c = 0; c < 6; ++c)
            {
                const auto o = h.slotOutput (0, c);
                outputs[(size_t) c].insert (outputs[(size_t) c].end(), o.begin(), o.end());
            }
        }
        h.settle();

        // Every output but the clock must stay exactly 0 on a fresh module, whatever the rate.
        for (int c = 0; c < 5; ++c)
            for (float v : outputs[(size_t) c])
                ASSERT_EQ (v, 0.0f) << "output " << c << " at " << rate;

        // Skip the cycles before the module was first processed.
        auto& clock = outputs[StepSequencer::clockOut];
        // Samples before the module's first cycle are 0, which the ±1 clock never outputs. The
        // first non-zero sample therefore marks where the clock starts.
        const auto firstSample = std::find_if (clock.begin(), clock.end(), [] (float v) { return v != 0.0f; });
        ASSERT_NE (firstSample, clock.end());
        const std::vector<float> running (firstSample, clock.end());
        // While running, the clock is a pure square of +1 and -1 with no intermediate values.
        for (float v : running)
            ASSERT_TRUE (v == 1.0f || v == -1.0f);

        // The integer pulse counter wraps on the first sample at or past the period.
        const auto edges = risingEdges (running);
        // 48000 / 32 = 1500 exactly. 44100 / 32 = 1378.125 rounds up to 1379, because the counter
        // wraps on the first whole sample at or past the period.
        const int expectedSpacing = (int) std::ceil (rate / 32.0);
        // Three edges give two spacings to compare.
        ASSERT_GE (edges.size(), 3u);
        for (size_t i = 1; i < edges.size(); ++i)
            EXPECT_EQ (edges[i] - edges[i - 1], expectedSpacing) << rate;
    }
}

TEST (StepSequencer, TimingFollowsTempoDivisionAndSampleRate)
{
    struct Case
    {
        float tempo, division, rateHz, expectedPeriod, expectedEffectiveTempo;
    };
    // Each case gives tempo, division, rate, period and effective tempo. The expected periods fit
    // rate * 60 * division / (16 * tempo), and the effective tempo fits tempo / division. For 120
    // BPM at division 4 and 48 kHz that is 48000 * 60 * 4 / 1920 = 6000 samples and 30 BPM.
    // Division 1000 acts as 128, giving 192000 and 120 / 128 = 0.9375. Tempo 0 gives a period of
    // 0, not a division by zero.
    const Case cases[] = {
        { 120.0f, 1.0f, 48000.0f, 1500.0f, 120.0f },
        { 120.0f, 1.0f, 44100.0f, 1378.125f, 120.0f },
        { 120.0f, 4.0f, 48000.0f, 6000.0f, 30.0f },
        { 60.0f, 0.5f, 48000.0f, 1500.0f, 120.0f },
        { 120.0f, 1000.0f, 48000.0f, 192000.0f, 0.9375f },  // division limited to 128
        { 0.0f, 1.0f, 48000.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        Standalone<StepSequencer> ste (c.rateHz);
        ste->setParameter (0, "tempo", 0, c.tempo);
        ste->setParameter (0, "stepSeqDivFactor", 0, c.division);
        // The division parameter is set after the tempo; the period must reflect both.
        EXPECT_FLOAT_EQ (ste->periodSamples (0), c.expectedPeriod) << c.tempo << " / " << c.division;
        EXPECT_FLOAT_EQ (ste->display (0).effectiveTempo, c.expectedEffectiveTempo);
    }
}

TEST (StepSequencer, StepLevelsScaleTheTruncatedStoredValue)
{
    struct Case
    {
        int levels;
        float stored, expected;
    };
    // The stored value is truncated, then divided by half the level count. So 63.9 becomes 63, and
    // 63 / 64 = 0.984375. With 2 levels, 1 / 1 = 1.
    const Case cases[] = {
        { 128, 64.0f, 1.0f }, { 128, 63.9f, 0.984375f }, { 128, -64.0f, -1.0f },
        { 1024, 512.0f, 1.0f }, { 2, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        Standalone<StepSequencer> ste;
        ste->setParameter (0, "stepLvls", 0, c.levels);
        ste->setParameter (0, "vel", 0, c.stored);
        // refreshStep is needed for a stored-value change to reach display().stepValue.
        ste->refreshStep (0);
        EXPECT_FLOAT_EQ (ste->display (0).stepValue, c.expected) << c.levels << ", " << c.stored;
    }

    // A new level count rescales every stored value, so the outputs keep their size.
    Standalone<StepSequencer> ste;
    // Index 63 * 64 + 5 is pattern 63, step 5: the value checked below is read after selecting
    // pattern 63 and first step 5.
    ste->setParameter (0, "vel", 63 * 64 + 5, 64.0);
    // Going from 128 to 256 levels doubles every stored value: 64 becomes 128, and 128 / (256 / 2)
    // is still 1.
    ste->setParameter (0, "stepLvls", 0, 256);
    EXPECT_DOUBLE_EQ (*ste->getParameter (0, "vel", 63 * 64 + 5), 128.0);
    ste->setParameter (0, "velPatt", 0, 63);
    ste->setParameter (0, "stepSeqFrom", 0, 5);
    ste->returnToFirstStep (0);
    EXPECT_FLOAT_EQ (ste->display (0).stepValue, 1.0f);

    // No level count below one: the values are divided by it.
    ste->setParameter (0, "stepLvls", 0, 0);
    EXPECT_DOUBLE_EQ (*ste->getParameter (0, "stepLvls", 0), 1.0);
    ste->refreshStep (0);
    EXPECT_TRUE (std::isfinite (ste->display (0).stepValue));
}

TEST (StepSequencer, GatesOpenForTheGateLengthAndLatchTheirStepValues)
{
    // After a reset (duration 1) only a timing recomputation makes a new duration count.
    for (bool recomputeTiming : { false, true })
    {
        // Step values are set at steps 1 to 3, because the first clock rise moves the sequencer
        // from step 0 to step 1.
        Standalone<StepSequencer> ste;
        ste->setParameter (0, "vel", 1, 32.0);           // step 1: 0.5 with gate 1
        ste->setParameter (0, "stepSeqGate1", 1, 1.0);
        ste->setParameter (0, "vel", 2, -32.0);          // step 2: -0.5 with gate 2
        ste->setParameter (0, "stepSeqGate2", 2, 1.0);
        ste->setParameter (0, "vel", 3, 100.0);          // step 3: no gate
        // A duration of 0.5 only takes effect once the timing is recomputed. Here the tempo edit
        // does that, even though it sets the same 120 BPM.
        ste->setParameter (0, "duration", 0, 0.5);
        if (recomputeTiming)
            ste->setParameter (0, "tempo", 0, 120.0);

        // At 48 kHz and 120 BPM the clock rises at samples 0, 1499, 2999.
        SlotFixture f (3100);
        // 3100 samples cover the rises at 0, 1499 and 2999, so the sequencer ends on step 3.
        f.run (*ste);
        auto countOnes = [] (const std::vector<float>& v, int from, int to) {
            return std::count (v.begin() + from, v.begin() + to, 1.0f);
        };
        // With the recomputed duration the gate stays open 0.5 * 1500 = 750 samples. Without it,
        // the reset duration of 1 keeps gate 1 open for the whole first step interval of 1499
        // samples.
        const int open = recomputeTiming ? 750 : 1499;
        EXPECT_EQ (countOnes (f.output (StepSequencer::gate1Out), 0, 1499), open);
        EXPECT_EQ (countOnes (f.output (StepSequencer::gate2Out), 0, 1499), 0);
        // The second interval, 1499 to 2998, is 1500 samples long, so the whole-step gate is one
        // sample longer there.
        EXPECT_EQ (countOnes (f.output (StepSequencer::gate2Out), 1499, 2999), recomputeTiming ? 750 : 1500);
        EXPECT_EQ (countOnes (f.output (StepSequencer::gate1Out), 1499, 3100), 0);
        EXPECT_FLOAT_EQ (f.output (StepSequencer::stepOut)[10], 0.5f);
        // Step 3 holds 100 with the default 128 levels: 100 / 64 = 1.5625, though it has no gate.
        EXPECT_FLOAT_EQ (f.output (StepSequencer::stepOut).back(), 1.5625f);
        // The latched outputs keep the value of the last step whose gate opened, so steps 1 and 2
        // still show after the sequencer has moved to step 3.
        EXPECT_FLOAT_EQ (f.output (StepSequencer::latched1Out).back(), 0.5f);
        EXPECT_FLOAT_EQ (f.output (StepSequencer::latched2Out).back(), -0.5f);
    }
}

TEST (StepSequencer, StepsWrapWithinFirstStepAndLength)
{
    struct Case
    {
        int first, length;
        float direction;
        std::vector<int> expected;
    };
    // Each case gives first step, length, direction and the steps expected after each pulse. A
    // range that would pass step 63 stops there, so first 60 with length 8 uses only 60..63.
    // Direction 0 leaves the step where it is.
    const Case cases[] = {
        { 60, 8, 1.0f, { 61, 62, 63, 60, 61 } },   // the range ends at step 63
        { 60, 8, -1.0f, { 63, 62, 61, 60, 63 } },  // backward from the first step goes to the last
        { 0, 4, 1.0f, { 1, 2, 3, 0, 1 } },
        { 10, 1, 0.0f, { 10, 10 } },
    };
    for (const auto& c : cases)
    {
        Standalone<StepSequencer> ste;
        ste->setParameter (0, "stepSeqFrom", 0, c.first);
        ste->setParameter (0, "seqLen", 0, c.length);
        // The direction is an event-free target read at each clock rise, so it is set before the
        // pulses.
        ste->applyTarget (0, StepSequencer::directionTarget, false, c.direction);
        ste->returnToFirstStep (0);
        // returnToFirstStep puts the sequencer on the first step of the range before any clock.
        ASSERT_EQ (ste->display (0).currentStep, c.first);
        for (int expected : c.expected)
        {
            pulse (*ste, 0, StepSequencer::clockTarget);
            EXPECT_EQ (ste->display (0).currentStep, expected) << "from " << c.first << " length " << c.length;
        }
    }
}

TEST (StepSequencer, EventTargetsSelectStepsWithinTheRange)
{
    Standalone<StepSequencer> ste;
    ste->setParameter (0, "stepSeqFrom", 0, 8);
    ste->setParameter (0, "seqLen", 0, 8);

    // The range is 8..15. Position -1 gives the first step, +1 the last, and 0 gives 11, the lower
    // of the two middle steps 11 and 12. Values beyond ±1 are held at the ends, and NaN gives the
    // first step.
    const struct { float position; int expected; } positions[] = {
        { -1.0f, 8 }, { 1.0f, 15 }, { 0.0f, 11 }, { -3.0f, 8 }, { 3.0f, 15 }, { kNaN, 8 },
    };
    for (const auto& c : positions)
    {
        ste->applyTarget (0, StepSequencer::positionTarget, false, c.position);
        EXPECT_EQ (ste->display (0).currentStep, c.expected) << "Pos " << c.position;
    }
    // A forced application follows the same rule: a removed route's 0 is the middle step.
    ste->applyTarget (0, StepSequencer::positionTarget, false, 1.0f);
    // A forced application with 0, as when a route is removed, is not skipped even though the
    // value matches the position rule. It still moves the step from 15 back to 11.
    ste->applyTarget (0, StepSequencer::positionTarget, true, 0.0f);
    EXPECT_EQ (ste->display (0).currentStep, 11);
    ste->applyTarget (0, StepSequencer::positionTarget, true, -1.0f);
    EXPECT_EQ (ste->display (0).currentStep, 8);

    // Begin and end act on a rise, jumping to the first and last step of the range.
    pulse (*ste, 0, StepSequencer::beginTarget);
    EXPECT_EQ (ste->display (0).currentStep, 8);
    pulse (*ste, 0, StepSequencer::endTarget);
    EXPECT_EQ (ste->display (0).currentStep, 15);
    pulse (*ste, 0, StepSequencer::endTarget, 0.2f);  // below the threshold: no rise
    pulse (*ste, 0, StepSequencer::beginTarget, 0.2f);
    EXPECT_EQ (ste->display (0).currentStep, 15);
}

TEST (StepSequencer, PatternLengthAndFirstStepTargetsAddToTheStoredValues)
{
    struct Case
    {
        int target;
        const char* parameter;
        double stored;
        float x;
        int StepSequencerDisplay::*field;
        int expected;
    };
    using S = StepSequencer;
    // Each case gives target, parameter, stored value, added x, display field and expected result.
    // The target adds x to the stored value and truncates. A pattern or first step of 64 or more
    // gives 0, as does a negative one: 40 + 24 = 64 gives 0, 5 - 10 gives 0 and 60 + 3.5 = 63.5
    // gives 63. Length is held to 1..64: 8 + 60 gives 64, 8 - 20 gives 1 and 8 + 3.9 gives 11.
    const Case cases[] = {
        { S::patternTarget, "velPatt", 40, 31.5f, &StepSequencerDisplay::pattern, 0 },  // 64 or more: pattern 0
        { S::patternTarget, "velPatt", 40, 23.9f, &StepSequencerDisplay::pattern, 63 },
        { S::patternTarget, "velPatt", 40, 24.0f, &StepSequencerDisplay::pattern, 0 },
        { S::patternTarget, "velPatt", 5, -10.0f, &StepSequencerDisplay::pattern, 0 },
        { S::patternTarget, "velPatt", 5, 2.7f, &StepSequencerDisplay::pattern, 7 },
        { S::patternLengthTarget, "seqLen", 8, 60.0f, &StepSequencerDisplay::length, 64 },
        { S::patternLengthTarget, "seqLen", 8, -20.0f, &StepSequencerDisplay::length, 1 },
        { S::patternLengthTarget, "seqLen", 8, 3.9f, &StepSequencerDisplay::length, 11 },
        { S::fromTarget, "stepSeqFrom", 60, 4.0f, &StepSequencerDisplay::firstStep, 0 },
        { S::fromTarget, "stepSeqFrom", 60, 3.5f, &StepSequencerDisplay::firstStep, 63 },
        { S::fromTarget, "stepSeqFrom", 2, -3.0f, &StepSequencerDisplay::firstStep, 0 },
    };
    for (const auto& c : cases)
    {
        Standalone<StepSequencer> ste;
        ste->setParameter (0, c.parameter, 0, c.stored);
        ste->applyTarget (0, c.target, false, c.x);
        // A pointer to a member of StepSequencerDisplay lets one loop check pattern, length or
        // first step, whichever the case names.
        EXPECT_EQ (ste->display (0).*c.field, c.expected) << c.parameter << " " << c.stored << " + " << c.x;
        // A forced 0 removes the added amount and restores the stored value.
        ste->applyTarget (0, c.target, true, 0.0f);
        EXPECT_EQ (ste->display (0).*c.field, (int) c.stored) << "back to the stored value";
    }
}

TEST (StepSequencer, ClockStopsAtTempoZeroAndOnStopWhileExternalClocksStillStep)
{
    Standalone<StepSequencer> ste;
    // The tempo target adds -120 to the default 120, giving tempo 0 and a period of 0.
    ste->applyTarget (0, StepSequencer::tempoTarget, false, -120.0f);
    EXPECT_EQ (ste->periodSamples (0), 0.0f);
    SlotFixture f (3000);
    f.run (*ste);
    // With a period of 0 the running clock stays low at -1 and never advances the step.
    for (float v : f.output (StepSequencer::clockOut))
        ASSERT_EQ (v, -1.0f);
    EXPECT_EQ (ste->display (0).currentStep, 0);
    // The clock target still steps the sequencer, so an external clock works at tempo 0.
    pulse (*ste, 0, StepSequencer::clockTarget);
    EXPECT_EQ (ste->display (0).currentStep, 1);

    // Stop and Start act on rises; the stopped clock outputs 0.
    ste->applyTarget (0, StepSequencer::tempoTarget, true, 0.0f);
    pulse (*ste, 0, StepSequencer::stopTarget);
    EXPECT_FALSE (ste->isRunning (0));
    f.run (*ste);
    // A stopped clock outputs 0, not the -1 of a running clock at tempo 0.
    for (float v : f.output (StepSequencer::clockOut))
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (ste->display (0).currentStep, 1);
    pulse (*ste, 0, StepSequencer::startTarget);
    f.run (*ste);
    // After Start, 3000 samples at a 1500-sample period show two rising edges.
    EXPECT_EQ (risingEdges (f.output (StepSequencer::clockOut)).size(), 2u);
}

TEST (StepSequencer, DividedClockMovesTheTempoFivePercentTowardsTheMeasuredTempo)
{
    Standalone<StepSequencer> ste;
    // Pulses every 750 samples at 48 kHz are 64 pulses per second: 240 BPM at 16 per beat,
    // so each rise after the first adds 0.05 * 240 = 12 to 95 % of the tempo.
    const struct { int sample; float tempo; } rises[] = {
        { 0, 114.0f },        // the first rise finds no interval: only the 0.95
        { 750, 120.3f },
        { 1500, 126.285f },
    };
    int next = 0;
    for (int i = 0; i <= 1500; ++i)
    {
        // A one-sample pulse every 750 samples, with the target low in between, so each multiple
        // of 750 is one rise.
        ste->applyTarget (0, StepSequencer::dividedClockTarget, false, i % 750 == 0 ? 1.0f : 0.0f);
        if (i == rises[next].sample)
        {
            // The tempo is read on the very sample of the rise, so the update happens inside the
            // application of that rise.
            EXPECT_NEAR (ste->display (0).tempo, rises[next].tempo, 1e-3f) << "rise at " << i;
            ++next;
        }
    }
    // At 16 pulses per beat the final tempo of 126.285 gives 16 * 126.285 / 60 ≈ 33.68 pulses per
    // second, and a period near 1425.3 samples.
    EXPECT_NEAR (ste->periodSamples (0), 48000.0f / (16.0f * 126.285f / 60.0f), 0.01f);
}

TEST (StepSequencer, TempoEditIsSharedByTheSequencersWithMidiSync)
{
    Standalone<StepSequencer> ste;
    // Only slots marked as STE take part in the shared tempo; slot 6 keeps its default type.
    for (int slot : { 3, 4, 5 })
        ste.context->patch.ugType[slot] = ModuleType::STE;
    ste->setParameter (3, "midiSync", 0, 1);
    ste->setParameter (4, "midiSync", 0, 1);
    ste->setParameter (6, "midiSync", 0, 1);  // not a step sequencer slot

    // Setting the tempo on synced slot 4 also sets synced slot 3. Slot 5 is an STE without sync,
    // and slot 6 has sync but another type, so both keep 120.
    ste->setTempo (4, 90.0f);
    EXPECT_FLOAT_EQ (ste->display (3).tempo, 90.0f);
    EXPECT_FLOAT_EQ (ste->display (4).tempo, 90.0f);
    EXPECT_FLOAT_EQ (ste->display (5).tempo, 120.0f);
    EXPECT_FLOAT_EQ (ste->display (6).tempo, 120.0f);
    // The shared tempo also reaches slot 3's timing: 48000 * 60 / (16 * 90) = 2000. Its stored
    // tempo parameter changes as well.
    EXPECT_FLOAT_EQ (ste->periodSamples (3), 2000.0f);
    EXPECT_DOUBLE_EQ (*ste->getParameter (3, "tempo", 0), 90.0);

    // A slot without sync changes alone and leaves the synced slots at 90.
    ste->setTempo (5, 60.0f);
    EXPECT_FLOAT_EQ (ste->display (5).tempo, 60.0f);
    EXPECT_FLOAT_EQ (ste->display (3).tempo, 90.0f);
}

TEST (StepSequencer, AttachedViewSeesEveryStepUntilDetached)
{
    struct RecordingView final : StepSequencerView
    {
        // Counts the calls and keeps a copy of the last display, so the test can check both how
        // often the view is told and what it sees.
        void sequencerChanged (int slot, const StepSequencerDisplay& d) noexcept override
        {
            ++calls;
            lastSlot = slot;
            last = d;
        }
        int calls = 0, lastSlot = -1;
        StepSequencerDisplay last;
    };

    Standalone<StepSequencer> ste;
    RecordingView view;
    // The view belongs to slot 2 only; the other slots have none.
    ste->attachView (2, &view);
    // Neither the cursor nor the parameter edit below calls the view: the count is still 1 after
    // one clock pulse.
    ste->setEditorCursor (2, 5, 7);
    ste->setParameter (2, "vel", 1, 64.0);
    pulse (*ste, 2, StepSequencer::clockTarget);
    ASSERT_EQ (view.calls, 1);
    EXPECT_EQ (view.lastSlot, 2);
    // The pulse moves from step 0 to step 1. Step 1 holds 64, which at 128 levels shows as 1.0.
    EXPECT_EQ (view.last.currentStep, 1);
    EXPECT_FLOAT_EQ (view.last.stepValue, 1.0f);
    EXPECT_EQ (view.last.cursorStep, 5);
    EXPECT_EQ (view.last.cursorPattern, 7);
    EXPECT_EQ (view.last.length, 64);
    EXPECT_FLOAT_EQ (view.last.tempo, 120.0f);

    // Adding -60 to the default length of 64 gives 4. A target change that alters the display also
    // calls the view.
    ste->applyTarget (2, StepSequencer::patternLengthTarget, false, -60.0f);
    EXPECT_EQ (view.calls, 2);
    EXPECT_EQ (view.last.length, 4);

    // After detaching, a step change reaches no view, so the count stays at 2.
    ste->detachView (2);
    pulse (*ste, 2, StepSequencer::clockTarget);
    EXPECT_EQ (view.calls, 2);
}

//==============================================================================
// ARP

TEST (Arpeggiator, RunsThroughInputPlusMultiplesOfTheStepAndReturns)
{
    struct Case
    {
        float input, step;
        int length;
    };
    // Each case gives the input, the step added per arpeggio step, and the length.
    const Case cases[] = {
        { 0.5f, 0.2f, 1 },    // each step is replaced by the input at once
        { 0.5f, 0.2f, 3 },
        { 0.2f, 3.0f * kSemitone, 4 },
        { 0.8f, 0.3f, 3 },    // wraps above 1
        { -0.9f, -0.25f, 4 }, // wraps below -1
    };
    for (const auto& c : cases)
    {
        Standalone<Arpeggiator> arp;
        arp->setParameter (0, "arpStep", 0, c.step);
        arp->setParameter (0, "arpLength", 0, c.length);
        // Enough samples for exactly 3 * length + 2 steps at 100 samples each, since the steps
        // fall on 99, 199 and so on.
        SlotFixture f (100 * (3 * c.length + 2));
        f.modulate (Arpeggiator::inputTarget, c.input);
        f.run (*arp);

        // With the reset period of 100 samples the steps fall on samples 99, 199, ...
        const auto& gate = f.output (Arpeggiator::gateOut);
        const auto& out = f.output (Arpeggiator::out);
        std::vector<int> steps;
        for (int j = 0; j < f.numSamples; ++j)
            if (gate[(size_t) j] == 1.0f)
                steps.push_back (j);
        ASSERT_EQ ((int) steps.size(), 3 * c.length + 2);
        EXPECT_EQ (steps[0], 99);

        // From the step that first completes the length on, the output cycles from the input.
        for (int g = c.length; g <= (int) steps.size(); ++g)
        {
            // Gate number g is 1-based. From gate g = length on, the value is input + ((g -
            // length) % length) * step, wrapped. For input 0.8, step 0.3 and length 3 that gives
            // 0.8, then 1.1 wrapped to -0.9, then 1.4 wrapped to -0.6, and back to 0.8.
            const float expected = wrapped (c.input + (float) ((g - c.length) % c.length) * c.step);
            EXPECT_NEAR (out[(size_t) steps[(size_t) g - 1]], expected, 1e-5f)
                << "step " << g << " of length " << c.length << " from " << c.input;
        }
    }
}

TEST (Arpeggiator, RandomFlagStepsInBothDirections)
{
    Standalone<Arpeggiator> arp;
    // 40 steps of 100 samples each is fewer than the length of 48.
    arp->setParameter (0, "arpStep", 0, 0.01);
    arp->setParameter (0, "arpLength", 0, 48);
    // The random flag chooses a direction for each step, but each step is still exactly one step
    // size away from the previous output.
    arp->setParameter (0, "arpRandom", 0, 1);
    SlotFixture f (100 * 40);
    f.run (*arp);
    int up = 0, down = 0;
    // The output starts at 0, which is where the first delta is measured from.
    float previous = 0.0f;
    for (int j = 0; j < f.numSamples; ++j)
        if (f.output (Arpeggiator::gateOut)[(size_t) j] == 1.0f)
        {
            const float delta = f.output (Arpeggiator::out)[(size_t) j] - previous;
            ASSERT_NEAR (std::abs (delta), 0.01f, 1e-5f);
            (delta > 0.0f ? up : down)++;
            previous = f.output (Arpeggiator::out)[(size_t) j];
        }
    // More than five moves each way out of about 40; a sequence that always went up would fail.
    EXPECT_GT (up, 5);
    EXPECT_GT (down, 5);
}

TEST (Arpeggiator, ClockInputIsCountedInUpdatesOfFourSamples)
{
    struct Case
    {
        int clockPeriod, width, offset;
        float ratio, expectedPeriod;
    };
    // Each case gives clock period, pulse width, offset, ratio and expected period. The clock is
    // read every fourth sample, on samples 3, 7, 11 and so on. A 400-sample clock is 100 updates,
    // 99 of them counted between rises, and the period is that count divided by the ratio: 99 /
    // 0.5 = 198 and 199 / 2 = 99.5. A pulse that never lands on an update leaves the default of
    // 100.
    const Case cases[] = {
        { 400, 200, 0, 1.0f, 99.0f },   // 100 updates per clock period, 99 counted between rises
        { 400, 200, 0, 0.5f, 198.0f },
        { 800, 400, 0, 2.0f, 99.5f },
        { 400, 1, 3, 1.0f, 99.0f },     // a one-sample pulse on an update sample is seen
        { 400, 1, 1, 1.0f, 100.0f },    // between update samples it is never seen
    };
    for (const auto& c : cases)
    {
        Standalone<Arpeggiator> arp;
        arp->setParameter (0, "arpRatio", 0, c.ratio);
        SlotFixture f (c.clockPeriod * 3);
        // A constant modulation is registered first, then overwritten sample by sample with the
        // clock signal.
        f.modulate (Arpeggiator::clockTarget, 0.0f);
        for (int j = 0; j < f.numSamples; ++j)
            f.modulation (Arpeggiator::clockTarget)[(size_t) j] = (j - c.offset + c.clockPeriod) % c.clockPeriod < c.width ? 1.0f : 0.0f;
        f.run (*arp);
        EXPECT_FLOAT_EQ (arp->periodSamples (0), c.expectedPeriod) << c.clockPeriod << " / " << c.ratio;
    }
}

// A clocked arpeggiator steps only once its clock has given a period: nothing before the
// clock's second rise, then one step per period. At ratio 0.25 a 10 Hz square clock (seen
// every fourth sample, 1199 updates between rises) steps every 4796 samples.
TEST (Arpeggiator, FirstSecondOnA10HzClockStepsOnlyOnTheMeasuredPeriod)
{
    constexpr int kRateHz = 48000, kClockPeriod = kRateHz / 10;
    for (bool startsHigh : { true, false })
    {
        SCOPED_TRACE (startsHigh ? "clock starts high" : "clock starts low");
        Standalone<Arpeggiator> arp;
        arp->setParameter (0, "arpRatio", 0, 0.25);
        SlotFixture f (kRateHz);
        f.modulate (Arpeggiator::clockTarget, 0.0f);
        // Shifting by half a period starts the clock in its low half, so its first rise comes at
        // sample 2400 instead of 0.
        const int shift = startsHigh ? 0 : kClockPeriod / 2;
        for (int j = 0; j < f.numSamples; ++j)
            f.modulation (Arpeggiator::clockTarget)[(size_t) j] = (j + shift) % kClockPeriod < kClockPeriod / 2 ? 1.0f : 0.0f;
        f.run (*arp);

        std::vector<int> steps;
        for (int j = 0; j < f.numSamples; ++j)
            if (f.output (Arpeggiator::gateOut)[(size_t) j] == 1.0f)
                steps.push_back (j);
        // The second rise is at 4800 when the clock starts high, and at 7200 when it starts low.
        // Both are multiples of four, so the arpeggiator sees them at the update 3 samples later:
        // 4803 or 7203.
        const int secondRise = (startsHigh ? 1 : 2) * kClockPeriod - shift + 3;
        ASSERT_FALSE (steps.empty());
        EXPECT_EQ (steps.front(), secondRise) << "the first step comes with the clock's second rise";
        for (size_t k = 1; k < steps.size(); ++k)
            EXPECT_EQ (steps[k] - steps[k - 1], 4796) << "step " << k;
        // The remaining steps fit in the samples after the first step, one every 4796 samples.
        EXPECT_EQ ((int) steps.size(), 1 + (kRateHz - 1 - secondRise) / 4796);
    }
}

TEST (Arpeggiator, ResetGateReturnsToTheInputAndRestartsTheStep)
{
    Standalone<Arpeggiator> arp;
    SlotFixture f (400);
    f.modulate (Arpeggiator::inputTarget, -0.3f);
    f.modulate (Arpeggiator::resetTarget, 0.0f);
    // The reset is raised from sample 248 and held high to the end. Only its rise restarts the
    // arpeggiator; it is not held in reset.
    for (int j = 248; j < f.numSamples; ++j)
        f.modulation (Arpeggiator::resetTarget)[(size_t) j] = 1.0f;  // x = 0.5: seen at the update of sample 251
    f.run (*arp);

    const auto& out = f.output (Arpeggiator::out);
    const auto& gate = f.output (Arpeggiator::gateOut);
    // With the default step of 0.2, the steps at 99 and 199 take the output from 0 to 0.4 before
    // the reset.
    EXPECT_NEAR (out[250], 0.4f, 1e-6f);  // two steps of 0.2 from the initial 0
    EXPECT_FLOAT_EQ (out[251], -0.3f);
    // The step timer restarts at sample 251, so the next step comes 99 samples later, at 350, just
    // as the first step came at 99.
    EXPECT_EQ (std::count (gate.begin() + 252, gate.begin() + 350, 1.0f), 0);
    EXPECT_EQ (gate[350], 1.0f);
}

//==============================================================================
// MTQ

TEST (ScaleTable, NearestEntryPrefersTheUpperEntryOnATie)
{
    const std::vector<float> table { 100.0f, 150.0f, 200.0f };
    // Distances are measured in hertz. 125 is exactly halfway between 100 and 150 and picks 150,
    // while 124.99 picks 100. Values outside the table give the first or last entry.
    const struct { float hz; int expected; } cases[] = {
        { 125.0f, 1 }, { 124.99f, 0 }, { 125.01f, 1 }, { 175.0f, 2 }, { 100.0f, 0 },
        { 50.0f, 0 }, { 250.0f, 2 }, { 150.0f, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (scale::nearestEntry (table, c.hz), c.expected) << c.hz;
    // An empty table gives -1 instead of an index.
    EXPECT_EQ (scale::nearestEntry ({}, 100.0f), -1);
}

TEST (ScaleTable, EqualTemperedScaleSpansOneHertzTo5000HertzAroundTheRoot)
{
    const float root = 130.81279f;
    ScaleRatios semitones;
    for (int k = 1; k <= 12; ++k)
        semitones.push_back (std::exp2 ((float) k / 12.0f));
    std::vector<float> table;
    // The return value is false because the table was not cut; only the huge scale below returns
    // true.
    EXPECT_FALSE (scale::buildFrequencyTable (semitones, root, table));

    ASSERT_GT (table.size(), 100u);
    EXPECT_TRUE (std::is_sorted (table.begin(), table.end()));
    EXPECT_LT (table[0], 1.0f);   // the downward pass stops after its first value below 1 Hz
    EXPECT_GE (table[1], 1.0f);
    EXPECT_GT (table.back(), 5000.0f);
    EXPECT_LT (table[table.size() - 2], 5000.0f);
    // The root appears in the table even though no ratio of 1 is given.
    EXPECT_NE (std::find (table.begin(), table.end(), root), table.end());
    for (float hz : table)
    {
        const float semitonesFromRoot = 12.0f * std::log2 (hz / root);
        // Every entry lies a whole number of semitones from the root, within 1e-3 of a semitone.
        EXPECT_NEAR (semitonesFromRoot, std::round (semitonesFromRoot), 1e-3f) << hz;
    }
}

TEST (ScaleTable, UnusableRatiosAreSkippedAndHugeScalesAreCut)
{
    std::vector<float> withZero, without;
    scale::buildFrequencyTable ({ 0.0f, 1.25f, 2.0f }, 100.0f, withZero);
    scale::buildFrequencyTable ({ 1.25f, 2.0f }, 100.0f, without);
    // A zero ratio is skipped, so the table is the same as without it.
    EXPECT_EQ (withZero, without);

    for (const ScaleRatios& unusable : { ScaleRatios {}, ScaleRatios { 0.0f }, ScaleRatios { -1.0f, kNaN } })
    {
        // The table starts non-empty to show that an unusable scale clears it rather than leaving
        // old entries.
        std::vector<float> table { 1.0f };
        EXPECT_FALSE (scale::buildFrequencyTable (unusable, 100.0f, table));
        EXPECT_TRUE (table.empty());
    }

    ScaleRatios huge;
    // 20000 ratios between 1 and 2 would give far more entries than the limit allows.
    for (int k = 1; k <= 20000; ++k)
        huge.push_back (1.0f + (float) k / 20000.0f);
    std::vector<float> table;
    EXPECT_TRUE (scale::buildFrequencyTable (huge, 130.81279f, table));
    // The table stops at exactly kMaxTableEntries, is still sorted, and the return value is true.
    EXPECT_EQ ((int) table.size(), scale::kMaxTableEntries);
    EXPECT_TRUE (std::is_sorted (table.begin(), table.end()));
}

namespace
{
    // The quantizer's output after one update of "MTQ: Pitch" with the value x.
    float quantized (MicrotonalQuantizer& mtq, float x)
    {
        // The pitch is applied first, and the one-sample run then produces the quantized output on
        // channel 0.
        mtq.applyTarget (0, MicrotonalQuantizer::kPitchTarget, false, x);
        SlotFixture f (1);
        f.run (mtq);
        return f.output (0)[0];
    }

    ScaleRatios equalTemperament()
    {
        ScaleRatios ratios;
        for (int k = 1; k <= 12; ++k)
            ratios.push_back (std::exp2 ((float) k / 12.0f));
        return ratios;
    }
} // namespace

TEST (MicrotonalQuantizer, WithoutAScaleEveryInputGivesMinusOne)
{
    Standalone<MicrotonalQuantizer> mtq;
    for (float x : { 0.0f, kUnityPitch, 0.5f, -1.0f, 1.0f })
        EXPECT_EQ (quantized (*mtq, x), -1.0f) << x;

    // Setting and then clearing a scale must leave the module as if no scale had been set: output
    // -1 and an empty scale name.
    mtq->setScale (0, equalTemperament(), "/scales/12tet.scl");
    mtq->clearScale (0);
    EXPECT_EQ (quantized (*mtq, 0.3f), -1.0f);
    EXPECT_EQ (*mtq->getTextParameter (0, "mtqScale", 0), "");
}

TEST (MicrotonalQuantizer, EqualTemperedScaleQuantizesToSemitones)
{
    Standalone<MicrotonalQuantizer> mtq;
    mtq->setScale (0, equalTemperament(), "/scales/12tet.scl");
    // Twelve equal steps around the default root fit without reaching the table limit.
    EXPECT_FALSE (mtq->isTableFull (0));
    const struct { float semitones, expected; } cases[] = {
        { 0.0f, 0.0f }, { 0.3f, 0.0f }, { -0.3f, 0.0f }, { 0.6f, 1.0f }, { 4.7f, 5.0f },
        { -11.8f, -12.0f }, { 24.4f, 24.0f }, { -36.2f, -36.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (quantized (*mtq, pitchOfSemitones (c.semitones)), pitchOfSemitones (c.expected), 2e-5f)
            << c.semitones << " semitones";
        // The output frequency is the default root times 2^(n / 12). For 24 semitones that is
        // 130.81279 * 4 ≈ 523.25 Hz.
        EXPECT_NEAR (mtq->quantizedHz (0), 130.81279f * std::exp2 (c.expected / 12.0f), 0.01f);
    }

    // A value that is not a number changes nothing.
    const float before = quantized (*mtq, pitchOfSemitones (7.0f));
    // A NaN input leaves the previous output, here the value for 7 semitones.
    EXPECT_EQ (quantized (*mtq, kNaN), before);
}

TEST (MicrotonalQuantizer, ScaleAndRootChangesRequantizeASteadyInput)
{
    Standalone<MicrotonalQuantizer> mtq;
    const float fifth = pitchOfSemitones (7.0f);
    mtq->setScale (0, { 2.0f }, "/scales/octaves.scl");  // octaves of the root only
    // With octaves only, the fifth at about 196 Hz is 65.2 Hz above the root of 130.81 but 65.6 Hz
    // below 261.63, so it falls to the root.
    EXPECT_NEAR (quantized (*mtq, fifth), pitchOfSemitones (0.0f), 2e-5f);

    mtq->setScale (0, equalTemperament(), "/scales/12tet.scl");
    // Replacing the scale requantizes the same input, and the fifth is now exact.
    EXPECT_NEAR (quantized (*mtq, fifth), fifth, 2e-5f);
    EXPECT_EQ (*mtq->getTextParameter (0, "mtqScale", 0), "/scales/12tet.scl");

    // Roots are coarse + fine limited to 1..5000 Hz; the table is rebuilt around them.
    const struct { double coarse, fine; float root; } roots[] = {
        { 200.0, 0.0, 200.0f }, { 200.0, 10.0, 210.0f }, { 6000.0, 0.0, 5000.0f }, { 0.5, -50.0, 1.0f },
    };
    for (const auto& c : roots)
    {
        mtq->setParameter (0, "mtqRootFreq", 0, c.coarse);
        mtq->setParameter (0, "mtqRootFreqFine", 0, c.fine);
        EXPECT_FLOAT_EQ (mtq->rootHz (0), c.root);
        const auto table = mtq->frequencyTable (0);
        // The root is an entry of the rebuilt table for every case, even at the 1 Hz and 5000 Hz
        // limits.
        EXPECT_NE (std::find (table.begin(), table.end(), c.root), table.end()) << c.root;
    }
    mtq->setParameter (0, "mtqRootFreq", 0, 200.0);
    mtq->setParameter (0, "mtqRootFreqFine", 0, 0.0);
    quantized (*mtq, fifth);  // 196 Hz: nearer to the new root than to the semitone below it
    EXPECT_NEAR (mtq->quantizedHz (0), 200.0f, 0.01f);
}

//==============================================================================
// MIDI

namespace
{
    struct MidiBench
    {
        MidiBench()
        {
            // The voice pool only counts slots whose type is MIDI, so slot 0 must be marked before
            // notes can reach it.
            module.context->patch.ugType[0] = ModuleType::MIDI;
        }

        void send (const juce::MidiMessage& m) { module->handleIncomingMidi (m); }

        // Latches and processes one short block; returns output `channel`.
        std::vector<float> block (int channel, int samples = 4)
        {
            // beginCycle latches the state made by the messages so far. Without it the run would
            // not see the notes sent since the last block.
            module->beginCycle (0);
            SlotFixture f (samples);
            f.run (*module);
            return f.output (channel);
        }

        Standalone<MidiModule> module;
    };
} // namespace

TEST (MidiModule, NoteNumberBecomesAPitchValueAroundNote69)
{
    // Each case gives a note number and the pitch value expected, which steps by kSemitone from
    // kUnityPitch at note 69. Note 0 is 69 semitones below: 0.02325 - 69 * 0.015718333 ≈
    // -1.061315.
    const struct { int note; float pitch; } cases[] = {
        { 69, 0.02325f }, { 81, 0.21187f }, { 57, -0.16537f }, { 70, 0.0389683f }, { 0, -1.0613150f },
    };
    MidiBench midi;
    // Before any note the pitch output is 0, not the value of note 69.
    EXPECT_EQ (midi.block (MidiModule::pitchOut)[0], 0.0f) << "no note yet";
    for (const auto& c : cases)
    {
        midi.send (juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 100));
        EXPECT_NEAR (midi.block (MidiModule::pitchOut)[0], c.pitch, 1e-5f) << c.note;
        midi.send (juce::MidiMessage::noteOff (1, c.note, (juce::uint8) 64));
        const auto gate = midi.block (MidiModule::gateOut);
        EXPECT_EQ (gate[0], 0.0f);
        // The release closes the gate but keeps the last pitch, and the release velocity shows as
        // 64 / 127.
        EXPECT_NEAR (midi.block (MidiModule::pitchOut)[0], c.pitch, 1e-5f) << "the pitch stays after the release";
        EXPECT_NEAR (midi.block (MidiModule::velocityOffOut)[0], 64.0f / 127.0f, 1e-6f);
    }
}

TEST (MidiModule, OnlyTheStateAtTheLatchReachesTheBlockAndEventsAreOnePulse)
{
    EngineHarness h;
    h.addModule (0, ModuleType::MIDI);
    h.addModule (1, ModuleType::OUT);
    h.route (0, MidiModule::pitchOut, 1, 37);
    h.runBlocks (3);
    auto& midi = dynamic_cast<MidiModule&> (h.engine.processor (ModuleType::MIDI));

    // Several messages arrive before one latch: note 60 on and off, then note 62 on, three clocks
    // and a start.
    midi.handleIncomingMidi (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127));
    midi.handleIncomingMidi (juce::MidiMessage::noteOff (1, 60));
    midi.handleIncomingMidi (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 127));
    for (int i = 0; i < 3; ++i)
        midi.handleIncomingMidi (juce::MidiMessage::midiClock());
    midi.handleIncomingMidi (juce::MidiMessage::midiStart());

    h.runBlock();  // the latch
    h.runBlock();  // the cycle that read it has completed
    const auto pitch = h.slotOutput (0, MidiModule::pitchOut);
    const auto gate = h.slotOutput (0, MidiModule::gateOut);
    for (int j = 0; j < h.blockSize; ++j)
    {
        // Only the final state reaches the block: note 62, seven semitones below 69, held for
        // every sample with the gate open.
        ASSERT_NEAR (pitch[(size_t) j], pitchOfSemitones (-7.0f), 1e-5f);
        ASSERT_EQ (gate[(size_t) j], 1.0f);
    }
    for (int event : { MidiModule::clockOut, MidiModule::startOut })
    {
        const auto pulseOut = h.slotOutput (0, event);
        EXPECT_EQ (pulseOut[0], 1.0f) << event;
        // Three clock messages in one cycle still give a single one-sample pulse, on the first
        // sample of the block.
        EXPECT_EQ (std::count (pulseOut.begin(), pulseOut.end(), 1.0f), 1) << event;
    }
    for (int event : { MidiModule::stopOut, MidiModule::contOut })
        EXPECT_EQ (h.slotOutput (0, event)[0], 0.0f);

    h.runBlock();
    const auto after = h.slotOutput (0, MidiModule::clockOut);
    // The next block has no new clock, so the clock output is 0 throughout.
    EXPECT_EQ (std::count (after.begin(), after.end(), 0.0f), h.blockSize);
    h.settle();
}

TEST (MidiModule, ModulesOnAChannelFormAPoolOfVoicesInSlotOrder)
{
    auto context = std::make_unique<StandaloneContext>();
    auto midi = std::make_unique<MidiModule> (context->context);
    // Only resetSlot is called here; this test needs no sample rate.
    for (int slot = 0; slot < kNumSlots; ++slot)
        midi->resetSlot (slot);
    for (int slot : { 2, 5, 7, 9 })
        context->patch.ugType[slot] = ModuleType::MIDI;
    // mmCH holds one flag per channel, indexed from 0. Only index 1, MIDI channel 2, is set for
    // slot 9.
    for (int ch = 0; ch < 16; ++ch)
        midi->setParameter (9, "mmCH", ch, ch == 1 ? 1.0 : 0.0);  // slot 9 listens on channel 2 only
    const auto& pool = midi->voices();
    auto noteOf = [&] (int slot) { return pool.voice (slot).note.get(); };

    // Notes on channel 1 go to the free voices in slot order: 2, 5, 7. Slot 9 does not listen on
    // channel 1.
    for (int n : { 60, 64, 67 })
        midi->handleIncomingMidi (juce::MidiMessage::noteOn (1, n, (juce::uint8) 90));
    EXPECT_EQ (noteOf (2), 60);
    EXPECT_EQ (noteOf (5), 64);
    EXPECT_EQ (noteOf (7), 67);
    EXPECT_EQ (pool.lastAssignedVoice(), 7);

    midi->handleIncomingMidi (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 90));
    // With no free voice on the channel the note is dropped, and lastAssignedVoice reports -1.
    EXPECT_EQ (pool.lastAssignedVoice(), -1) << "a fourth note finds no free voice";
    EXPECT_EQ (noteOf (9), -1);

    // A release for a note no voice holds changes nothing. So does the right note on a channel the
    // voice is not playing.
    midi->handleIncomingMidi (juce::MidiMessage::noteOff (1, 50));
    midi->handleIncomingMidi (juce::MidiMessage::noteOff (2, 64));  // right note, wrong channel
    EXPECT_EQ (noteOf (5), 64);
    midi->handleIncomingMidi (juce::MidiMessage::noteOff (1, 64));
    EXPECT_EQ (noteOf (5), -1);
    // A release sets the note to -1 but keeps noteValue, so the pitch can stay after the release.
    EXPECT_EQ (pool.voice (5).noteValue.get(), 64.0f);
    midi->handleIncomingMidi (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 90));
    // Slot 5 is the only free voice on channel 1, so the new note goes there.
    EXPECT_EQ (noteOf (5), 72);

    midi->handleIncomingMidi (juce::MidiMessage::noteOn (2, 40, (juce::uint8) 90));
    EXPECT_EQ (noteOf (9), 40);
    // noteChannel is stored counting from 0, so MIDI channel 2 is 1.
    EXPECT_EQ (pool.voice (9).noteChannel.get(), 1);

    // A note-on with velocity 0 acts as a release: for 80, which nobody holds, nothing happens,
    // and for 60 slot 2 is freed with its gate closed.
    midi->handleIncomingMidi (juce::MidiMessage::noteOn (1, 80, (juce::uint8) 0));  // velocity 0 releases
    midi->handleIncomingMidi (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0));
    EXPECT_EQ (noteOf (2), -1);
    EXPECT_EQ (pool.voice (2).gate.get(), 0.0f);
}

TEST (MidiModule, BendPressureAndControllersReachTheVoicePlayingTheChannel)
{
    MidiBench midi;
    midi.module.context->patch.ugType[1] = ModuleType::MIDI;
    // mmCC maps each controller output to a controller number: index 0 follows controller 7, and
    // index 1 asks for 300.
    midi.module->setParameter (1, "mmCC", 0, 7.0);
    midi.module->setParameter (1, "mmCC", 1, 300.0);  // a controller number is kept within 0..127
    EXPECT_DOUBLE_EQ (*midi.module->getParameter (1, "mmCC", 1), 127.0);

    // Slot 0 is taken first; once it is released, slot 1 holds the only sounding note.
    midi.send (juce::MidiMessage::noteOn (3, 50, (juce::uint8) 100));
    midi.send (juce::MidiMessage::noteOn (3, 55, (juce::uint8) 100));
    midi.send (juce::MidiMessage::noteOff (3, 50));
    // The channel messages go to slot 1, the voice playing channel 3 once slot 0's note is
    // released. Slot 0's bend stays 0.
    midi.send (juce::MidiMessage::pitchWheel (3, 16383));
    midi.send (juce::MidiMessage::channelPressureChange (3, 127));
    midi.send (juce::MidiMessage::controllerEvent (3, 7, 127));
    midi.send (juce::MidiMessage::controllerEvent (3, 127, 64));
    // The polyphonic aftertouch for note 55 comes after the channel pressure of 127 and sets the
    // pressure to 32 / 127.
    midi.send (juce::MidiMessage::aftertouchChange (3, 55, 32));

    const auto& voice = midi.module->voices().voice (1);
    // 16383 * 0.00012207776 is just under 2, so the top of the pitch wheel gives a bend close to
    // +1.
    EXPECT_NEAR (voice.bend.get(), 16383 * 0.00012207776f - 1.0f, 1e-6f);
    EXPECT_NEAR (voice.pressure.get(), 32.0f / 127.0f, 1e-6f);
    EXPECT_EQ (midi.module->voices().voice (0).bend.get(), 0.0f);

    // Slot 1's state is latched before the two-sample run reads its outputs.
    midi.module->beginCycle (1);
    SlotFixture f (2, 1);
    f.run (*midi.module);
    // Controller 7 at 127 gives 1.0 on the first controller output, and controller 127 at 64 gives
    // 64 / 127 on the second.
    EXPECT_FLOAT_EQ (f.output (MidiModule::firstControllerOut)[0], 1.0f);
    EXPECT_NEAR (f.output (MidiModule::firstControllerOut + 1)[0], 64.0f / 127.0f, 1e-6f);
    EXPECT_NEAR (f.output (MidiModule::bendOut)[0], 16383 * 0.00012207776f - 1.0f, 1e-6f);
    EXPECT_EQ (f.output (MidiModule::gateOut)[0], 1.0f);
}

TEST (MidiModule, InputMeterMeasuresTheFrequencyOverQuarterSecondWindows)
{
    const struct { float hz, rateHz; } cases[] = { { 100.0f, 48000.0f }, { 440.0f, 44100.0f }, { 20.0f, 48000.0f } };
    for (const auto& c : cases)
    {
        Standalone<MidiModule> midi (c.rateHz);
        // Two whole windows of a sine; the second one is measured without a partial start.
        const int samples = 2 * (int) (0.25f * c.rateHz) + 1;
        for (int j = 0; j < samples; ++j)
            midi->applyTarget (0, MidiModule::kInputTarget, false,
                               0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * c.hz * (float) j / c.rateHz + 0.1f));
        // Each sample goes in through the input target; the meter must be within 2 Hz of the
        // sine's frequency.
        EXPECT_NEAR (midi->measuredFrequency (0), c.hz, 2.0f) << c.hz;
    }
}

TEST (MidiModule, MessagesFromAnotherThreadNeverAllocateOrBlockTheBlocks)
{
    EngineHarness h;
    h.addModule (0, ModuleType::MIDI);
    h.addModule (1, ModuleType::MIDI);
    h.addModule (2, ModuleType::OUT);
    // All 18 outputs of both MIDI modules are routed onto the OUT module's targets in order, so
    // every output is processed in each block.
    for (int output = 0; output < 18; ++output)
    {
        h.route (0, output, 2, catalog::targetsOfType (ModuleType::OUT)[(size_t) output]);
        h.route (1, output, 2, catalog::targetsOfType (ModuleType::OUT)[(size_t) output]);
    }
    h.addModule (3, ModuleType::DCG);
    // The DCG's output 0 feeds the MIDI module's input target, so the frequency meter also runs
    // during the test.
    h.route (3, 0, 0, MidiModule::kInputTarget);
    h.runBlocks (4);
    h.settle();
    auto& midi = dynamic_cast<MidiModule&> (h.engine.processor (ModuleType::MIDI));

    std::vector<juce::MidiMessage> messages;
    for (int n = 0; n < 8; ++n)
    {
        // Alternating channels 1 and 2 with notes 48..55, so both pool channels and all voices see
        // traffic.
        messages.push_back (juce::MidiMessage::noteOn (1 + n % 2, 48 + n, (juce::uint8) (20 + n)));
        messages.push_back (juce::MidiMessage::controllerEvent (1 + n % 2, n, 10 * n));
        messages.push_back (juce::MidiMessage::pitchWheel (1, 1000 * n));
        messages.push_back (juce::MidiMessage::midiClock());
        messages.push_back (juce::MidiMessage::noteOff (1 + n % 2, 48 + n));
    }
    messages.push_back (juce::MidiMessage::midiStart());
    messages.push_back (juce::MidiMessage::midiStop());

    std::atomic<bool> go { false }, stop { false };
    std::atomic<int> rounds { 0 };
    // The input thread waits for go, then sends the whole list repeatedly until stop, counting
    // each full round.
    std::thread input ([&] {
        while (! go.load())
            std::this_thread::yield();
        while (! stop.load())
        {
            for (const auto& m : messages)
                midi.handleIncomingMidi (m);
            rounds.fetch_add (1);
            std::this_thread::yield();
        }
    });

    AllocationCounts counts;
    {
        CountingAllocations counting;
        go.store (true);
        // At least one full round of messages is sent before the blocks run, so the blocks overlap
        // message traffic.
        while (rounds.load() == 0)
            std::this_thread::yield();
        for (int block = 0; block < 200; ++block)
            h.runBlock();
        h.settle();
        // The counts are taken inside the counting scope, before the thread is stopped and joined.
        counts = counting.counts();
    }
    stop.store (true);
    input.join();

    // Neither an allocation nor a deallocation is allowed while blocks run with messages arriving
    // from the other thread.
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.deallocations, 0u);
    EXPECT_GT (rounds.load(), 0);
    // Every output sample must stay finite and within -1..1 despite the concurrent messages.
    for (int c = 0; c < 18; ++c)
        for (float v : h.output (c))
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 1.0f);
}
} // namespace sonavor::test
