// The VST module in a running engine with a real plug-in: routed inputs, the plug-in's
// known response on a test signal, silence without an instance, a new rate, the panel's
// parameter events, and blocks that never allocate.
#include "PluginFixtures.h"

#include "engine/AllocationCounter.h"
#include "engine/EngineHarness.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace sonavor::test
{
namespace
{
    constexpr int kBlock = 128;
    constexpr int kLfo = 1, kPlugin = 2, kOut = 3;
    constexpr int kIn1 = 59, kIn3 = 61;   // "VST: In1", "VST: In3"

    class PluginEngineTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { scanTestPlugins(); }

        void SetUp() override
        {
            h.addModule (kLfo, ModuleType::LFO);   // 440 Hz
            h.addModule (kPlugin, ModuleType::VST);
        }

        // Runs blocks and collects, per cycle, the LFO's and the plug-in slot's outputs.
        void record (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                h.runBlock();
                h.settle();
                append (source, h.slotOutput (kLfo, 0));
                for (int c = 0; c < 8; ++c)
                    append (outputs[(size_t) c], h.slotOutput (kPlugin, c));
            }
        }

        static void append (std::vector<float>& to, const std::vector<float>& block)
        {
            to.insert (to.end(), block.begin(), block.end());
        }

        // Largest difference between out[t] and in[t - delay] from the third block on.
        static float mismatch (const std::vector<float>& out, const std::vector<float>& in, int delay)
        {
            float worst = 0.0f;
            for (size_t t = 3 * kBlock; t < out.size(); ++t)
                worst = std::max (worst, std::abs (out[t] - in[t - (size_t) delay]));
            return worst;
        }

        static float peak (const std::vector<float>& v)
        {
            float p = 0.0f;
            for (float x : v)
                p = std::max (p, std::abs (x));
            return p;
        }

        EngineHarness h { kBlock, 48000.0, createModuleProcessorsWithPlugins };
        PluginModule& module = *pluginModuleOf (h.engine);
        PluginHost host { module };
        std::vector<float> source;
        std::array<std::vector<float>, 8> outputs;
    };
} // namespace

TEST_F (PluginEngineTest, FilterPluginOutputOnOut1IsItsKnownResponseToIn1)
{
    ASSERT_TRUE (host.loadPluginByIdentifier (kPlugin, kFilterUri));
    h.route (kLfo, 0, kPlugin, kIn1);
    record (12);
    ASSERT_GT (peak (source), 0.5f);

    // The DC blocker y[n] = 0.999 y[n-1] + x[n] - x[n-1], fed with the LFO one block late
    // (a hop through the network), from silence.
    std::vector<float> expected (source.size(), 0.0f);
    float x1 = 0.0f, y1 = 0.0f;
    for (size_t t = kBlock; t < source.size(); ++t)
    {
        const float x = source[t - kBlock];
        y1 = 0.999f * y1 + x - x1;
        x1 = x;
        expected[t] = y1;
    }
    EXPECT_LT (mismatch (outputs[0], expected, 0), 1e-4f);
    EXPECT_GT (peak (outputs[0]), 0.5f);
    for (int c = 1; c < 8; ++c)
        EXPECT_EQ (peak (outputs[(size_t) c]), 0.0f) << "channel " << c;
}

TEST_F (PluginEngineTest, In3AloneReachesChannelTwoAndNothingSoundsWithoutAnInstance)
{
    ASSERT_TRUE (host.loadPluginByIdentifier (kPlugin, kFilterUri));
    h.route (kLfo, 0, kPlugin, kIn3);
    record (8);
    // The mono plug-in works on channel 0 and leaves channel 2 as it was given.
    EXPECT_LT (mismatch (outputs[2], source, kBlock), 1e-6f);
    for (int c : { 0, 1, 3, 4, 5, 6, 7 })
        EXPECT_EQ (peak (outputs[(size_t) c]), 0.0f) << "channel " << c;

    host.unloadPlugin (kPlugin);
    h.route (kLfo, 0, kPlugin, kIn1);
    record (1);   // the cycle that ran before the unload
    source.clear();
    for (auto& o : outputs)
        o.clear();
    record (6);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ (peak (outputs[(size_t) c]), 0.0f) << "channel " << c;
}

TEST_F (PluginEngineTest, ANewRatePreparesTheInstanceAgain)
{
    ASSERT_TRUE (host.loadPluginByIdentifier (kPlugin, kFilterUri));
    auto& instance = *module.record (kPlugin).instance;
    EXPECT_EQ (instance.getSampleRate(), 48000.0);
    EXPECT_EQ (instance.getBlockSize(), kBlock);

    h.engine.setBufferSize (256, 96000.0);
    EXPECT_EQ (instance.getSampleRate(), 96000.0);
    EXPECT_EQ (instance.getBlockSize(), 256);
    h.engine.setBufferSize (kBlock, 48000.0);
    EXPECT_EQ (instance.getSampleRate(), 48000.0);

    // A plug-in loaded now is created for the engine's rate and size.
    ASSERT_TRUE (host.loadPluginByIdentifier (kPlugin, kDetuneUri));
    EXPECT_EQ (module.record (kPlugin).instance->getSampleRate(), 48000.0);
    EXPECT_EQ (module.record (kPlugin).instance->getBlockSize(), kBlock);
}

TEST_F (PluginEngineTest, PanelEventsReachTheParametersBeforeTheNextBlock)
{
    ASSERT_TRUE (host.loadPluginByIdentifier (kPlugin, kSynthUri));
    h.route (kLfo, 0, kPlugin, kIn1);   // the slot is processed only while connected
    const auto& parameters = module.record (kPlugin).instance->getParameters();
    ASSERT_GE (parameters.size(), 22);

    auto valueAfterBlock = [&] (int index) {
        h.runBlock();
        h.settle();
        return parameters[index]->getValue();
    };
    host.pluginKey (kPlugin, 21, true);
    EXPECT_EQ (valueAfterBlock (21), 1.0f);
    host.pluginKey (kPlugin, 21, false);
    EXPECT_EQ (valueAfterBlock (21), 0.0f);
    host.pluginKey (kPlugin, 4, true);
    EXPECT_EQ (valueAfterBlock (4), 1.0f);
    host.pluginEncoder (kPlugin, 2, 0.25f);
    EXPECT_NEAR (valueAfterBlock (2), 0.25f, 1e-6f);

    // Indices outside the protocol are not sent; a plug-in without the index ignores it.
    const float before = parameters[3]->getValue();
    host.pluginKey (kPlugin, 3, true);
    host.pluginEncoder (kPlugin, 4, 1.0f);
    EXPECT_EQ (valueAfterBlock (3), before);
    ASSERT_TRUE (host.loadPluginByIdentifier (kPlugin, kFilterUri));   // no parameters
    host.pluginKey (kPlugin, 21, true);
    h.runBlock();
    h.settle();
}

// The host's work around the plug-in's processing call (routing the eight inputs, the lock,
// the MIDI buffer, the channel view) allocates nothing; the plug-in here allocates nothing
// either. Counted on the slot's processing alone, on a thread that has processed it before
// (the engine's threads come and go between blocks, and a plug-in may set up per-thread
// state on a first call, which is its own).
TEST_F (PluginEngineTest, BlocksWithAPluginNeverAllocate)
{
    ASSERT_TRUE (host.loadPluginByIdentifier (kPlugin, kFilterUri));
    SlotFixture slot (kBlock, kPlugin);
    for (int target = kIn1; target < kIn1 + 8; ++target)
    {
        slot.modulate (target, 0.0f);
        for (int j = 0; j < kBlock; ++j)
            slot.modulation (target)[(size_t) j] = 0.5f * std::sin (0.05f * (float) (j + target));
    }
    for (int block = 0; block < 16; ++block)
        slot.run (module);
    // JUCE's timer thread serves the LV2 instance's UI timers by posting to the message
    // queue, which no loop drains in this test; its array grows now and then, on that
    // thread. Room for every post of the next minutes, made before counting.
    for (int i = 0; i < 2000; ++i)
        juce::MessageManager::callAsync ([] {});

    AllocationCounts counts;
    {
        CountingAllocations counting;
        for (int block = 0; block < 300; ++block)
        {
            if (block % 50 == 0)
                host.pluginKey (kPlugin, 5, block % 100 == 0);   // queued events, drained unsent
            slot.run (module);
        }
        counts = counting.counts();
    }
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.deallocations, 0u);
    EXPECT_GT (peak (slot.output (0)), 0.0f);
}

} // namespace sonavor::test
