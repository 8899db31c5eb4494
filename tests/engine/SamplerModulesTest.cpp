// Tests of the sampler (SAM) and granular (GRA) modules, direct and through the engine.
#include "AllocationCounter.h"
#include "EngineHarness.h"
#include "engine/modules/GrainWindows.h"
#include "engine/modules/SamplerModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace sonavor::test
{
namespace
{
    constexpr int kSamGate1 = 20, kSamFreq1 = 22, kSamPitch1 = 18;
    constexpr int kGraIn1 = 132, kGraIn2 = 141, kGraRecordGate = 133, kGraTrig = 160;

    int targetByName (const std::string& name)
    {
        for (int t = 0; t < kNumTargets; ++t)
            if (name == catalog::targetName (t))
                return t;
        return -1;
    }

    // A sample whose channel c holds value (frame k) at frame k.
    SampleData makeSample (int frames, int channels, double rateHz, const std::function<float (int c, int k)>& value)
    {
        SampleData data;
        data.audio = std::make_unique<SampleBuffer> (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < frames; ++k)
                data.audio->setSample (c, k, value (c, k));
        data.sampleRateHz = rateHz;
        data.lengthFrames = frames;
        return data;
    }

    // Frame index plus 1000 per channel: the output shows where a layer reads.
    SampleData ramp (int frames, int channels = 1, double rateHz = 48000.0)
    {
        return makeSample (frames, channels, rateHz, [] (int c, int k) { return (float) (k + 1000 * c); });
    }

    SampleData constant (int frames, int channels, float level)
    {
        return makeSample (frames, channels, 48000.0, [level] (int c, int) { return c == 0 ? level : -level; });
    }

    struct SamplerTest : ::testing::Test
    {
        std::unique_ptr<StandaloneContext> context = std::make_unique<StandaloneContext>();
        Sampler sampler { context->context };

        void SetUp() override
        {
            sampler.resetSlot (0);
            sampler.setSampleRate (0, 48000.0f);
        }
        void set (std::string_view id, double value, int layer = 0) { ASSERT_TRUE (sampler.setParameter (0, id, layer, value)); }
    };

    struct GranularTest : ::testing::Test
    {
        std::unique_ptr<StandaloneContext> context = std::make_unique<StandaloneContext>();
        std::unique_ptr<Granular> granular = std::make_unique<Granular> (context->context);

        void SetUp() override
        {
            granular->resetSlot (0);
            granular->typeAssigned (0);
            granular->setSampleRate (0, 48000.0f);
        }
        void set (std::string_view id, double value) { ASSERT_TRUE (granular->setParameter (0, id, 0, value)); }

        // One grain at a time, centred, no jitter, 10 ms long, read from a constant source.
        void singleSteadyGrain()
        {
            set ("grNrGrains", 1.0);
            set ("grPanRand", 0.0);
            set ("grGrainDur", 10.0);
            set ("grfreq", 1.0);     // the next grain comes a second later
        }
    };

    float windowValue (int shape, float phase)
    {
        const float* w = GrainWindows::builtIn().data() + (size_t) shape * GrainWindows::kShapeFrames;
        const int i = (int) phase;
        const float f = phase - (float) i;
        return (1.0f - f) * w[i] + f * w[i + 1];
    }
} // namespace

//==============================================================================
// SAM

TEST_F (SamplerTest, SegmentFollowsStartAndSpan)
{
    // 101 frames read at one frame per sample: the output is the frame index.
    const struct { float start, span; int first, length; } cases[] = {
        { 0.0f, 0.5f, 0, 50 },
        { 0.0f, 0.0f, 0, 0 },      // span 0: no segment, silent
        { 0.75f, -0.5f, 25, 50 },  // the end comes first: start and end swap
        { -0.25f, 0.5f, 25, 51 },  // a negative start wraps to frame 76, its end wraps to 25
        { 0.5f, 1.0f, 49, 1 },     // the end wraps past the last frame to 49, before the start
    };
    for (const auto& c : cases)
    {
        sampler.resetSlot (0);
        ASSERT_TRUE (sampler.loadLayer (0, 0, ramp (101)));
        set ("msampStart", c.start);
        set ("msampLength", c.span);
        SlotFixture f (128);
        f.run (sampler);
        for (int j = 0; j < 128; ++j)
        {
            const float expected = j < c.length ? (float) (c.first + j) : 0.0f;
            ASSERT_EQ (f.output (0)[(size_t) j], expected) << "start " << c.start << " span " << c.span << " j " << j;
        }
    }
}

TEST_F (SamplerTest, GateRisingThroughQuarterRetriggers)
{
    // Start at frame 10; the gate target is applied every fourth sample (j = 3, 7, ...),
    // so a gate that changes at j = 20 acts at j = 23.
    const struct { float gate; bool retriggers; } cases[] = {
        { 0.3f, true }, { 1.0f, true }, { 0.25f, false }, { -0.9f, false },
    };
    for (const auto& c : cases)
    {
        sampler.resetSlot (0);
        sampler.loadLayer (0, 0, ramp (1000));
        set ("msampStart", 0.0105);   // frame 10
        set ("msampLength", 0.9);
        SlotFixture f (64);
        f.modulate (kSamGate1, 0.0f);
        for (int j = 20; j < 64; ++j)
            f.modulation (kSamGate1)[(size_t) j] = c.gate;
        f.run (sampler);
        EXPECT_EQ (f.output (0)[23], c.retriggers ? 10.0f : 33.0f) << "gate " << c.gate;
        EXPECT_EQ (f.output (0)[63], c.retriggers ? 50.0f : 73.0f) << "gate " << c.gate;

        // A gate that stays high does not retrigger again.
        std::fill (f.modulation (kSamGate1).begin(), f.modulation (kSamGate1).end(), c.gate);
        f.run (sampler);
        EXPECT_EQ (f.output (0)[63], c.retriggers ? 114.0f : 137.0f) << "gate " << c.gate;
    }
}

TEST_F (SamplerTest, CrossfadedLoopContinuesAfterTheCrossfadeWithoutAClick)
{
    // Ramp: 1000 frames, start index 99, end 598 (segment 499), crossfade 249 frames.
    sampler.loadLayer (0, 0, ramp (1000));
    set ("msampStart", 0.1);
    set ("msampLength", 0.5);
    set ("msampXfade", 0.5);
    set ("msampLoop", 1.0);
    SlotFixture f (512);
    f.run (sampler);
    EXPECT_EQ (f.output (0)[0], 99.0f);
    EXPECT_EQ (f.output (0)[499], 99.0f + 249.0f);  // after the wrap: start + crossfade length
    EXPECT_EQ (f.output (0)[500], 99.0f + 250.0f);

    // A sine whose period does not divide the segment: with the crossfade no step across
    // the wraps exceeds the sine's own largest step; without it the wraps jump.
    const double period = 37.3;
    const float largestStep = (float) (2.0 * juce::MathConstants<double>::pi / period);
    for (const float crossfade : { 0.5f, 0.0f })
    {
        sampler.resetSlot (0);
        sampler.loadLayer (0, 0, makeSample (1000, 1, 48000.0, [period] (int, int k) {
                               return (float) std::sin (2.0 * juce::MathConstants<double>::pi * k / period);
                           }));
        set ("msampLength", 0.5);
        set ("msampXfade", crossfade);
        set ("msampLoop", 1.0);
        float biggest = 0.0f;
        float previous = 0.0f;
        for (int block = 0; block < 4; ++block)
        {
            f.run (sampler);
            for (int j = 0; j < 512; ++j)
            {
                if (block > 0 || j > 0)
                    biggest = std::max (biggest, std::abs (f.output (0)[(size_t) j] - previous));
                previous = f.output (0)[(size_t) j];
            }
        }
        if (crossfade > 0.0f)
            EXPECT_LT (biggest, largestStep * 1.1f);
        else
            EXPECT_GT (biggest, largestStep * 2.0f);
    }
}

TEST_F (SamplerTest, PlaybackRate)
{
    // Frames advanced per sample, read from a ramp of 10000 frames. Modulation takes
    // effect at j = 3, so the step is measured at j = 100; unmodulated rows also at j = 0.
    struct Case
    {
        const char* name;
        float frequencyHz, referenceHz, engineRateHz;
        double fileRateHz;
        bool autoFrequency;
        int target;     // -1: none
        float m;
        float step;
    };
    const float pitchFactorAt0 = std::exp2 (-0.02325f * 5.301665f);
    const Case cases[] = {
        { "own speed", 440.0f, 440.0f, 48000.0f, 48000.0, false, -1, 0.0f, 1.0f },
        { "octave up", 880.0f, 440.0f, 48000.0f, 48000.0, false, -1, 0.0f, 2.0f },
        { "file at half rate", 440.0f, 440.0f, 48000.0f, 24000.0, false, -1, 0.0f, 0.5f },
        { "reference 0 is 440", 440.0f, 0.0f, 48000.0f, 48000.0, false, -1, 0.0f, 1.0f },
        { "engine rate 0 is 48000", 440.0f, 440.0f, 0.0f, 24000.0, false, -1, 0.0f, 0.5f },
        { "pitch at x = 0", 440.0f, 440.0f, 48000.0f, 48000.0, false, kSamPitch1, 0.0f, pitchFactorAt0 },
        { "frequency offset", 440.0f, 440.0f, 48000.0f, 48000.0, false, kSamFreq1, 0.088f, 1.5f },
        { "auto ignores frequency", 880.0f, 440.0f, 48000.0f, 48000.0, true, -1, 0.0f, 1.0f },
        { "auto ignores pitch", 880.0f, 440.0f, 48000.0f, 48000.0, true, kSamPitch1, 0.5f, 1.0f },
        { "auto keeps the offset", 880.0f, 440.0f, 48000.0f, 48000.0, true, kSamFreq1, 0.088f, 1.5f },
    };
    for (const auto& c : cases)
    {
        sampler.resetSlot (0);
        sampler.setSampleRate (0, c.engineRateHz);
        sampler.loadLayer (0, 0, ramp (10000, 1, c.fileRateHz));
        set ("msampLength", 1.0);
        set ("msampFreq", c.frequencyHz);
        set ("msampTune", c.referenceHz);
        set ("msampAuto", c.autoFrequency ? 1.0 : 0.0);
        SlotFixture f (128);
        if (c.target >= 0)
            f.modulate (c.target, c.m);   // Freq: x = 2500 m = 220 Hz
        f.run (sampler);
        const auto& out = f.output (0);
        EXPECT_NEAR (out[101] - out[100], c.step, 1e-3f) << c.name;
        if (c.target < 0)
            EXPECT_NEAR (out[1] - out[0], c.step, 1e-6f) << c.name;
        EXPECT_EQ (sampler.getParameter (0, "msampTune", 0), c.referenceHz == 0.0f ? 440.0 : c.referenceHz) << c.name;
    }
}

TEST_F (SamplerTest, EachLayerHasItsOwnTargetsAndOutput)
{
    // Each layer's Amp halves its output and its Gate restarts it at j = 3.
    for (int n = 0; n < Sampler::kNumLayers; ++n)
        sampler.loadLayer (0, n, ramp (100));
    for (int n = 0; n < Sampler::kNumLayers; ++n)
    {
        const int amp = targetByName ("SAM: Amp" + std::to_string (n + 1));
        const int gate = targetByName (n == 0 ? "SAM: Gate1" : "SAM: Gate " + std::to_string (n + 1));
        ASSERT_GE (amp, 0);
        ASSERT_GE (gate, 0);
        for (int k = 0; k < Sampler::kNumLayers; ++k)
            sampler.play (0, k);
        SlotFixture f (8);
        f.modulate (amp, 0.5f);
        f.modulate (gate, 0.5f);
        f.run (sampler);
        for (int k = 0; k < Sampler::kNumLayers; ++k)
            EXPECT_EQ (f.output (k)[7], k == n ? 0.5f * 4.0f : 7.0f) << "layer " << n + 1 << ", output " << k;
        // The routes go, as the engine ends them.
        sampler.applyTarget (0, amp, true, 0.0f);
        sampler.applyTarget (0, gate, true, 0.0f);
    }
}

TEST_F (SamplerTest, MultichannelModeMixesLayersByChannel)
{
    sampler.loadLayer (0, 0, ramp (100, 2));   // channels: k, 1000 + k
    sampler.loadLayer (0, 1, ramp (100, 1));   // channel 0: k
    SlotFixture f (4);

    f.run (sampler);
    EXPECT_EQ (f.output (0)[3], 3.0f);
    EXPECT_EQ (f.output (1)[3], 3.0f);

    EXPECT_TRUE (sampler.toggleMultiChannel (0));
    f.run (sampler);
    EXPECT_EQ (f.output (0)[3], 7.0f + 7.0f);   // both layers' channel 0
    EXPECT_EQ (f.output (1)[3], 1007.0f);       // layer 1's channel 1 only
    EXPECT_EQ (sampler.getParameter (0, "samplerMultiChMode", 0), 1.0);
}

TEST_F (SamplerTest, LoadersCheckTheDataAndHandBackThePreviousBuffer)
{
    EXPECT_TRUE (sampler.loadLayer (0, 2, ramp (300, 3, 96000.0)));
    EXPECT_EQ (sampler.layerLength (0, 2), 300);
    EXPECT_EQ (sampler.layerChannels (0, 2), 3);
    EXPECT_EQ (sampler.longestLayerLength (0), 300);
    EXPECT_EQ (sampler.highestLayerRate (0), 96000.0f);

    bool accepted = false;
    auto previous = sampler.exchangeLayer (0, 2, ramp (50), &accepted);
    EXPECT_TRUE (accepted);
    ASSERT_NE (previous, nullptr);
    EXPECT_EQ (previous->getNumSamples(), 300);
    EXPECT_EQ (sampler.layerLength (0, 2), 50);
    EXPECT_EQ (sampler.longestLayerLength (0), 50);

    // Refused data empties the layer, as a failed file load does.
    const std::function<SampleData()> refused[] = {
        [] { return SampleData {}; },
        [] { auto d = ramp (10); d.lengthFrames = 0; return d; },
        [] { auto d = ramp (10); d.lengthFrames = 11; return d; },
        [] { auto d = ramp (10); d.sampleRateHz = 0.0; return d; },
        [] { auto d = ramp (10); d.audio->setSize (0, 10); return d; },
    };
    for (size_t i = 0; i < std::size (refused); ++i)
    {
        sampler.loadLayer (0, 2, ramp (10));
        auto dropped = sampler.exchangeLayer (0, 2, refused[i](), &accepted);
        EXPECT_FALSE (accepted) << "case " << i;
        EXPECT_EQ (sampler.layerLength (0, 2), 0) << "case " << i;
        EXPECT_NE (dropped, nullptr) << "case " << i;
    }
    EXPECT_FALSE (sampler.loadLayer (0, 8, ramp (10)));
    EXPECT_FALSE (sampler.loadLayer (64, 0, ramp (10)));
}

TEST_F (SamplerTest, PageKeys)
{
    sampler.loadLayer (0, 0, ramp (1000));
    set ("msampLength", 1.0);
    SlotFixture f (10);
    f.run (sampler);
    EXPECT_EQ (f.output (0)[9], 9.0f);

    // "Play" restarts the layer; so does switching its loop on, but not off.
    sampler.play (0, 0);
    f.run (sampler);
    EXPECT_EQ (f.output (0)[0], 0.0f);
    EXPECT_EQ (f.output (0)[9], 9.0f);
    EXPECT_TRUE (sampler.toggleLoop (0, 0));
    f.run (sampler);
    EXPECT_EQ (f.output (0)[9], 9.0f);
    EXPECT_FALSE (sampler.toggleLoop (0, 0));
    f.run (sampler);
    EXPECT_EQ (f.output (0)[9], 19.0f);

    EXPECT_TRUE (sampler.toggleAuto (0, 3));
    EXPECT_EQ (sampler.getParameter (0, "msampAuto", 3), 1.0);
    EXPECT_FALSE (sampler.toggleAuto (0, 3));

    sampler.setTextParameter (0, "sample", 0, "/samples/a.wav");
    sampler.clearLayer (0, 0);
    EXPECT_EQ (sampler.layerLength (0, 0), 0);
    EXPECT_EQ (sampler.getTextParameter (0, "sample", 0), std::string());
    f.run (sampler);
    EXPECT_EQ (f.output (0)[9], 0.0f);
}

TEST_F (SamplerTest, ResetDropsLayersAndRestoresDefaults)
{
    sampler.loadLayer (0, 5, ramp (10));
    set ("msampStart", 0.4, 5);
    set ("samplerMultiChMode", 1.0);
    sampler.resetSlot (0);
    EXPECT_EQ (sampler.layerLength (0, 5), 0);
    EXPECT_EQ (sampler.longestLayerLength (0), 0);
    const struct { const char* id; double value; } defaults[] = {
        { "msampStart", 0.0 }, { "msampLength", 0.5 }, { "msampXfade", 0.0 }, { "msampFreq", 440.0 },
        { "msampTune", 440.0 }, { "msampLoop", 0.0 }, { "msampAuto", 0.0 }, { "samplerMultiChMode", 0.0 },
    };
    for (const auto& d : defaults)
        EXPECT_EQ (sampler.getParameter (0, d.id, 5), d.value) << d.id;
}

//==============================================================================
// GRA

TEST (GrainWindows, ShapesFollowTheirFormulasWithPeakOne)
{
    const auto& windows = GrainWindows::builtIn();
    EXPECT_EQ (&windows, &GrainWindows::builtIn());
    ASSERT_EQ (windows.buffer().getNumSamples(), 8 * 307200);
    constexpr int N = GrainWindows::kShapeFrames;
    for (int shape = 0; shape < GrainWindows::kNumShapes; ++shape)
    {
        const float* w = windows.data() + (size_t) shape * N;
        float peak = 0.0f;
        for (int n = 0; n < N; ++n)
            peak = std::max (peak, std::abs (w[n]));
        EXPECT_NEAR (peak, 1.0f, 1e-6f) << "shape " << shape;

        // Proportional to the formula everywhere: w[n] / formula(n) is one constant.
        const double scale = w[N / 2] / GrainWindows::shapeValue (shape, N / 2);
        for (const int n : { 0, 1, N / 20, N / 7, N / 3, N - 2, N - 1 })
            EXPECT_NEAR (w[n], GrainWindows::shapeValue (shape, n) * scale, 1e-6) << "shape " << shape << " frame " << n;
    }

    // Values the shapes are known by.
    const struct { int shape, frame; float value; } points[] = {
        { 0, 0, 0.0f }, { 0, N / 20, 0.5f }, { 0, N / 2, 1.0f }, { 0, N - 1, 0.0f },
        { 1, 0, 0.0f }, { 1, N / 4, 0.5f },  { 2, 0, 0.0f },     { 2, N / 2, 1.0f },
        { 3, 0, 0.08f }, { 4, 0, 0.0f },     { 6, 0, 0.0f },     { 7, 0, 0.0f },
        { 7, N / 2, 1.0f },
    };
    for (const auto& p : points)
        EXPECT_NEAR (windows.data()[(size_t) p.shape * N + (size_t) p.frame], p.value, 1e-5f)
            << "shape " << p.shape << " frame " << p.frame;
}

TEST_F (GranularTest, TextureBlendsNeighbouringShapes)
{
    // One 10 ms grain (480 samples, window increment 640) starts at j = 1 with pan 0.5:
    // Out1 = 0.5 x window value.
    const struct { float texture; std::function<float (float phase)> expected; } cases[] = {
        { 0.0f, [] (float p) { return windowValue (0, p); } },
        { 0.999f, [] (float p) { return 0.007f * windowValue (6, p) + 0.993f * windowValue (7, p); } },
        { 0.5f, [] (float p) { return 0.5f * windowValue (3, p) + 0.5f * windowValue (4, p); } },
    };
    for (const auto& c : cases)
    {
        granular->resetSlot (0);
        granular->loadSource (0, constant (1000, 1, 1.0f));
        singleSteadyGrain();
        set ("grText", c.texture);
        SlotFixture f (512);
        f.run (*granular);
        EXPECT_EQ (f.output (0)[0], 0.0f);
        for (int age = 0; age < 480; age += 37)
        {
            const float phase = 640.0f * (float) age;
            EXPECT_NEAR (f.output (0)[(size_t) age + 1], 0.5f * c.expected (phase), 1e-4f)
                << "texture " << c.texture << " age " << age;
        }
        EXPECT_EQ (f.output (0)[481], 0.0f) << "texture " << c.texture;
    }
}

TEST_F (GranularTest, PanSpreadsTheSourceChannels)
{
    // Pan p gives the grain pan 0.5 + 0.5 p; a mono source feeds both sides from channel 0,
    // a stereo source (+1 left, -1 right) each side from its own channel.
    const struct { int channels; float pan, leftGain, rightGain; } cases[] = {
        { 1, 0.0f, 0.5f, 0.5f },
        { 1, 0.5f, 0.25f, 0.75f },
        { 1, -1.0f, 1.0f, 0.0f },
        { 2, 0.5f, 0.25f, -0.75f },
    };
    for (const auto& c : cases)
    {
        granular->resetSlot (0);
        granular->loadSource (0, constant (1000, c.channels, 1.0f));
        singleSteadyGrain();
        set ("grText", 0.999);
        set ("grPan", c.pan);
        SlotFixture f (256);
        f.run (*granular);
        const float window = 0.007f * windowValue (6, 640.0f * 200.0f) + 0.993f * windowValue (7, 640.0f * 200.0f);
        EXPECT_NEAR (f.output (0)[201], c.leftGain * window, 1e-4f) << c.channels << " channels, pan " << c.pan;
        EXPECT_NEAR (f.output (1)[201], c.rightGain * window, 1e-4f) << c.channels << " channels, pan " << c.pan;
    }
}

TEST_F (GranularTest, GrainCountOneReplacesThePreviousGrain)
{
    // 100 ms grains every ~48 samples on the trapezoid's rise (64 window frames per
    // sample): a lone voice restarts before it rises far; many voices pile up.
    const struct { float count; float lowestPeak, highestPeak; } cases[] = {
        { 1.0f, 0.02f, 0.5f * 55.0f * 64.0f / 30720.0f },
        { 1000.0f, 0.9f, 1.0f },
    };
    for (const auto& c : cases)
    {
        granular->resetSlot (0);
        granular->loadSource (0, constant (1000, 1, 1.0f));
        set ("grNrGrains", c.count);
        set ("grText", 0.0);
        set ("grPanRand", 0.0);
        set ("grGrainDur", 100.0);
        set ("grfreq", 1000.0);
        SlotFixture f (4800);
        f.run (*granular);
        float peak = 0.0f;
        for (float s : f.output (0))
            peak = std::max (peak, s);
        EXPECT_GE (peak, c.lowestPeak) << "count " << c.count;
        EXPECT_LE (peak, c.highestPeak) << "count " << c.count;
    }
}

TEST_F (GranularTest, RoutedTriggerStartsGrainsOnRisingEdgesOnly)
{
    // A lone 200 ms trapezoid grain rises for 960 samples, so each start shows as the
    // output falling back to 0. The default grain rate (440 Hz) would start one every
    // 109 samples; with "GRA: Trig" modulated only the edges through 0.25 do.
    granular->loadSource (0, constant (1000, 1, 1.0f));
    set ("grNrGrains", 1.0);
    set ("grText", 0.0);
    set ("grGrainDur", 200.0);
    SlotFixture f (400);
    f.modulate (kGraTrig, 0.0f);
    auto& trig = f.modulation (kGraTrig);
    const struct { int from; float m; } steps[] = {
        { 10, 0.5f }, { 40, 0.1f }, { 60, 0.2f }, { 80, 0.25f }, { 100, 0.3f }, { 120, 0.0f }, { 150, 1.0f }, { 160, -1.0f },
    };
    for (const auto& s : steps)
        std::fill (trig.begin() + s.from, trig.end(), s.m);
    f.run (*granular);

    std::vector<int> starts;
    const auto& out = f.output (0);
    for (int j = 0; j + 1 < 400; ++j)
        if (out[(size_t) j] == 0.0f && out[(size_t) j + 1] > 0.0f)
            starts.push_back (j);
    EXPECT_EQ (starts, (std::vector<int> { 10, 80, 150 }));
}

TEST_F (GranularTest, LiveRecordingWritesTheInputsWithDub)
{
    // At an engine rate of 100 Hz the live buffer holds 1000 frames.
    granular->setSampleRate (0, 100.0f);
    EXPECT_TRUE (granular->toggleLive (0));
    ASSERT_EQ (granular->sourceLength (0), 1000);
    EXPECT_EQ (granular->sourceChannels (0), 2);
    EXPECT_EQ (granular->sourceRate (0), 100.0f);
    set ("grBlend", 0.0);   // the outputs are the live inputs

    struct Pass
    {
        const char* name;
        bool record;
        float dub, in1, in2, recordGate;   // in2 or recordGate NaN: not routed
        float left, right;                 // the source afterwards
    };
    const float none = std::nanf ("");
    const Pass passes[] = {
        { "not recording", false, 0.0f, 0.5f, none, none, 0.0f, 0.0f },
        { "one input on both channels", true, 0.0f, 0.5f, none, none, 0.5f, 0.5f },
        { "dub half", true, 0.5f, -0.5f, 0.25f, none, 0.0f, 0.375f },
        { "gate below 0.25", false, 0.0f, 1.0f, none, 0.2f, 0.0f, 0.375f },
        { "gate opens", false, 0.0f, 1.0f, none, 0.3f, 1.0f, 1.0f },
    };
    for (const auto& p : passes)
    {
        if (granular->isRecording (0) != p.record)
            granular->toggleRecord (0);
        set ("grDub", p.dub);
        SlotFixture f (1000);
        f.modulate (kGraIn1, p.in1);
        if (! std::isnan (p.in2))
            f.modulate (kGraIn2, p.in2);
        if (! std::isnan (p.recordGate))
            f.modulate (kGraRecordGate, p.recordGate);
        f.run (*granular);
        // The record gate is applied from j = 3 on, so frames 0..996 are written then.
        for (const int k : { 3, 500 })
        {
            EXPECT_EQ (granular->sourceSample (0, 0, k), p.left) << p.name << " frame " << k;
            EXPECT_EQ (granular->sourceSample (0, 1, k), p.right) << p.name << " frame " << k;
        }
        if (p.record)
            EXPECT_EQ (f.output (1)[999], std::isnan (p.in2) ? p.in1 : p.in2) << p.name;
        granular->applyTarget (0, kGraIn2, true, 0.0f);
        granular->applyTarget (0, kGraRecordGate, true, 0.0f);
    }

    // Switching live off frees the buffer and ends recording.
    granular->toggleRecord (0);
    EXPECT_FALSE (granular->toggleLive (0));
    EXPECT_FALSE (granular->isRecording (0));
    EXPECT_EQ (granular->sourceLength (0), 0);
    EXPECT_EQ (granular->sourceRate (0), 44100.0f);
}

TEST_F (GranularTest, LoadedWindowReplacesTheBuiltInOne)
{
    // Eight shapes of four frames, shape k constant at (k + 1) / 8.
    granular->loadSource (0, constant (1000, 1, 1.0f));
    singleSteadyGrain();
    set ("grText", 0.0);
    auto window = makeSample (32, 1, 48000.0, [] (int, int k) { return (float) (k / 4 + 1) / 8.0f; });
    EXPECT_TRUE (granular->loadWindow (0, std::move (window)));
    EXPECT_EQ (granular->windowLength (0), 4);
    SlotFixture f (100);
    f.run (*granular);
    EXPECT_NEAR (f.output (0)[50], 0.5f * 0.125f, 1e-6f);

    // Fewer than eight frames cannot hold the shapes: refused, the built-in one is back.
    EXPECT_FALSE (granular->loadWindow (0, makeSample (7, 1, 48000.0, [] (int, int) { return 1.0f; })));
    EXPECT_EQ (granular->windowLength (0), GrainWindows::kShapeFrames);
}

TEST_F (GranularTest, SilentWithoutASource)
{
    SlotFixture f (256);
    f.modulate (kGraIn1, 0.7f);
    f.run (*granular);
    for (int c : { 0, 1 })
        for (float s : f.output (c))
            ASSERT_EQ (s, 0.0f);
}

//==============================================================================
// Through the engine

// Every granular setting target, reached through a route from a DC level: the working
// value is the stored setting plus half the target's range times the level, clamped to the
// setting's range, and it returns to the stored setting when the route goes.
TEST (SamplerEngine, GranularTargetsThroughRoutesOffsetTheStoredSettings)
{
    using W = Granular::WorkingValues;
    const struct
    {
        const char* target;
        const char* parameter;
        double stored;
        float level;
        float W::* working;
        float expected;
    } cases[] = {
        { "GRA: GrF", "grfreq", 440.0, 0.1f, &W::grainRateHz, 690.0f },           // 2500 per unit
        { "GRA: GrF", "grfreq", 440.0, -0.5f, &W::grainRateHz, 0.0f },
        { "GRA: GrDur", "grGrainDur", 10.0, 0.5f, &W::grainDurationMs, 59.75f },  // 99.5 per unit
        { "GRA: GrDur", "grGrainDur", 10.0, -1.0f, &W::grainDurationMs, 1.0f },
        { "GRA: NrGr", "grNrGrains", 200.0, 0.5f, &W::grainCount, 449.75f },      // 499.5 per unit
        { "GRA: NrGr", "grNrGrains", 600.0, 1.0f, &W::grainCount, 1000.0f },
        { "GRA: Rand", "grRandom", 0.0, 0.5f, &W::randomness, 0.25f },            // 0.5 per unit
        { "GRA: Rand", "grRandom", 0.2, -1.0f, &W::randomness, 0.0f },
        { "GRA: Dub", "grDub", 0.2, 0.4f, &W::dub, 0.4f },
        { "GRA: Blend", "grBlend", 1.0, -0.6f, &W::blend, 0.7f },
        { "GRA: Blend", "grBlend", 0.9, 0.5f, &W::blend, 1.0f },
        { "GRA: Pan", "grPan", 0.0, 0.3f, &W::pan, 0.3f },                        // 1 per unit
        { "GRA: Pan", "grPan", 0.5, 0.8f, &W::pan, 1.0f },
        { "GRA: PRnd", "grPanRand", 0.25, 0.5f, &W::panRandomness, 0.5f },
        { "GRA: Text", "grText", 0.125, 0.5f, &W::texture, 0.37475f },            // 0.4995 per unit
        { "GRA: Text", "grText", 0.6, 1.0f, &W::texture, 0.999f },
        { "GRA: Start", "start", 0.0, 0.5f, &W::start, 0.25f },
        { "GRA: Start", "start", 0.0, -1.0f, &W::start, -0.5f },
        { "GRA: Len", "length", 1.0, -0.8f, &W::span, 0.6f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.target) + " from " + std::to_string (c.stored) + " by " + std::to_string (c.level));
        EngineHarness h;
        h.addModule (0, ModuleType::DCG);
        ASSERT_TRUE (h.engine.setParameter (0, "dcLevel", 0, c.level));
        h.addModule (1, ModuleType::GRA);
        ASSERT_TRUE (h.engine.setParameter (1, c.parameter, 0, c.stored));
        int target = 0;
        while (target < kNumTargets && std::string (catalog::targetName (target)) != c.target)
            ++target;
        ASSERT_LT (target, kNumTargets);
        auto& granular = static_cast<Granular&> (h.engine.processor (ModuleType::GRA));
        const float stored = granular.workingValues (1).*c.working;

        h.route (0, 0, 1, target);
        h.runBlocks (4);
        h.settle();
        EXPECT_NEAR (granular.workingValues (1).*c.working, c.expected, 1e-4f * std::max (1.0f, std::abs (c.expected)));

        h.unroute (0, 0, 1, target);
        h.runBlocks (4);
        h.settle();
        EXPECT_EQ (granular.workingValues (1).*c.working, stored) << "after the route is removed";
    }
}

TEST (SamplerEngine, PlaysWithEveryTargetModulatedWhileBuffersAreSwappedWithoutAllocating)
{
    EngineHarness h (128);
    constexpr int sam = 0, gra = 1, dc = 2, out = 3;
    h.addModule (sam, ModuleType::SAM);
    h.addModule (gra, ModuleType::GRA);
    h.addModule (dc, ModuleType::DCG);
    h.addModule (out, ModuleType::OUT);
    for (int type : { ModuleType::SAM, ModuleType::GRA })
        for (int t : catalog::targetsOfType (type))
            h.route (dc, 0, type == ModuleType::SAM ? sam : gra, t);
    h.route (sam, 0, out, targetByName ("OUT: In1"));
    h.route (gra, 0, out, targetByName ("OUT: In2"));

    auto& sampler = static_cast<Sampler&> (h.engine.processor (ModuleType::SAM));
    auto& granular = static_cast<Granular&> (h.engine.processor (ModuleType::GRA));
    for (int n = 0; n < Sampler::kNumLayers; ++n)
        sampler.loadLayer (sam, n, ramp (5000, 2));
    for (int n = 0; n < Sampler::kNumLayers; ++n)
        h.engine.setParameter (sam, "msampLoop", n, 1.0);
    granular.toggleLive (gra);
    granular.toggleRecord (gra);
    h.runBlocks (4);
    h.settle();

    // Replacements built here; the loader keeps what it swaps out, so nothing is freed
    // inside the counted region either.
    constexpr int swaps = 20;
    std::vector<SampleData> layers, sources;
    std::vector<SampleBufferPtr> swappedOut;
    for (int i = 0; i < swaps; ++i)
    {
        layers.push_back (ramp (1000 + 100 * i, 1 + i % 3));
        sources.push_back (constant (800 + 50 * i, 1 + i % 2, 0.25f));
    }
    swappedOut.reserve (2 * swaps);
    std::atomic<bool> go { false }, done { false };
    std::thread loader ([&] {
        while (! go.load())
            std::this_thread::yield();
        for (int i = 0; i < swaps; ++i)
        {
            swappedOut.push_back (sampler.exchangeLayer (sam, i % Sampler::kNumLayers, std::move (layers[(size_t) i])));
            swappedOut.push_back (granular.exchangeSource (gra, std::move (sources[(size_t) i])));
            std::this_thread::yield();
        }
        done.store (true);
    });

    std::size_t allocations = 0;
    {
        CountingAllocations counting;
        go.store (true);
        for (int block = 0; block < 200 || ! done.load(); ++block)
            h.runBlock();
        h.settle();
        allocations = counting.counts().allocations;
    }
    loader.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (swappedOut.size(), (size_t) (2 * swaps));

    h.runBlocks (2);
    for (int c : { 0, 1 })
        for (float s : h.output (c))
            ASSERT_TRUE (std::isfinite (s) && std::abs (s) <= 1.0f);
    EXPECT_NE (h.slotOutput (sam, 0), std::vector<float> (128, 0.0f));
}
} // namespace sonavor::test
