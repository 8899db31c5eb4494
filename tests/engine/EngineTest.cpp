// The block engine end to end: timing of routes, mixing, fades and resets, update
// intervals, modulation scaling, shared buses, route limits and device restarts.
#include "EngineHarness.h"
#include "EngineProbe.h"

#include "engine/modules/ModuleRegistry.h"
#include "engine/modules/SourceModules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace sonavor::test
{
namespace
{
    constexpr int kOutIn1 = 37;
    constexpr int kWsDrive = 4, kWsAmp = 5, kWsInput = 6;
    constexpr int kComDamp = 0;
    constexpr int kBusIn3 = 76;

    template <int... Types>
    ModuleProcessorSet withProbes (const ModuleContext& context)
    {
        auto set = createModuleProcessors (context);
        ((set[Types] = std::make_unique<ProbeProcessor> (context, Types)), ...);
        return set;
    }

    ProbeProcessor& probe (Sonavor& engine, int type) { return dynamic_cast<ProbeProcessor&> (engine.processor (type)); }

    void addDc (EngineHarness& h, int slot, float level)
    {
        h.addModule (slot, ModuleType::DCG);
        ASSERT_TRUE (h.engine.setParameter (slot, "dcLevel", 0, level));
    }

    bool allEqual (const std::vector<float>& v, float x)
    {
        return std::all_of (v.begin(), v.end(), [x] (float s) { return s == x; });
    }
} // namespace

// The bit test of isNormalFinite says what comparing |x| with the smallest normal and the
// largest finite float says, at and beside both bounds and for the values that are neither.
TEST (EngineConstants, IsNormalFiniteMatchesTheComparisonsOfItsDefinition)
{
    using L = std::numeric_limits<float>;
    const float smallest = L::min(), largest = L::max();
    const float values[] = { 0.0f, -0.0f, L::denorm_min(), std::nextafter (smallest, 0.0f), smallest,
                             std::nextafter (smallest, 1.0f), 1.0f, std::nextafter (largest, 0.0f), largest,
                             L::infinity(), L::quiet_NaN(), -L::quiet_NaN(), 0.5f, 3.0e38f };
    for (const float v : values)
        for (const float x : { v, -v })
        {
            const float a = std::fabs (x);
            EXPECT_EQ (isNormalFinite (x), a >= smallest && a <= largest) << x;
        }
}

TEST (EngineTiming, DcReachesTheOutputExactlyTwoCyclesAfterTheConnection)
{
    EngineHarness h;
    addDc (h, 0, 0.5f);
    h.addModule (1, ModuleType::OUT);
    h.runBlocks (3);
    h.settle();
    h.route (0, 0, 1, kOutIn1);

    h.runBlock();
    EXPECT_TRUE (allEqual (h.output (0), 0.0f)) << "cycle of the connection: DCG output not yet in a previous buffer";
    h.runBlock();
    EXPECT_TRUE (allEqual (h.output (0), 0.0f)) << "second cycle: the OUT module has read it but not been collected";
    h.runBlock();
    EXPECT_TRUE (allEqual (h.output (0), 0.5f)) << "a new route contributes at full level from its first sample";
    for (int c = 1; c < kNumIoChannels; ++c)
        EXPECT_TRUE (allEqual (h.output (c), 0.0f)) << "channel " << c;
}

TEST (EngineMixing, OutputsAreClampedPerModuleAndAtTheDevice)
{
    struct Case
    {
        float level;
        int outModules;
        float sendScaling;
        float expected;
    };
    const Case cases[] = {
        { 0.8f, 2, 1.0f, 1.0f },   // two OUTs of 0.8 on one channel give 1.0, not 1.6
        { 0.8f, 1, 1.0f, 0.8f },
        { 0.5f, 1, 4.0f, 1.0f },   // modulation above full scale is clamped to 1
        { -0.5f, 3, 1.0f, -1.0f },
    };
    for (const auto& c : cases)
    {
        EngineHarness h;
        addDc (h, 0, c.level);
        for (int i = 0; i < c.outModules; ++i)
        {
            h.addModule (1 + i, ModuleType::OUT);
            h.route (0, 0, 1 + i, kOutIn1, c.sendScaling);
        }
        h.runBlocks (3);
        EXPECT_TRUE (allEqual (h.output (0), c.expected)) << c.level << " x" << c.outModules;
    }
}

TEST (EngineRoutes, RemovedRouteFadesOutInOneSampleThenResetsItsTarget)
{
    EngineHarness h (128, 48000.0, withProbes<ModuleType::WS>);
    addDc (h, 0, 0.5f);
    h.addModule (1, ModuleType::WS);
    h.route (0, 0, 1, kWsAmp);
    h.runBlocks (3);
    auto& ws = probe (h.engine, ModuleType::WS);
    ASSERT_EQ (ws.appliedLastCycle (kWsAmp), 32);

    h.unroute (0, 0, 1, kWsAmp);
    h.runBlock();   // rebuild: the route fades out during the next cycle
    EXPECT_EQ (ws.forcedResets (kWsAmp), 0);
    h.runBlock();   // the cycle that faded it is collected; the target has not been reset yet
    EXPECT_EQ (ws.forcedResets (kWsAmp), 1) << "reset at the rebuild after the fade-out";
    EXPECT_FLOAT_EQ (ws.lastApplied (kWsAmp), 0.0f) << "the fading route carried level 0 from its first sample";
    h.runBlocks (3);
    EXPECT_EQ (ws.forcedResets (kWsAmp), 1);
}

// The route table of a settled patch is kept from block to block; a write to any field
// that decides the routes, through the patch's operations or straight into its arrays,
// shows at the next block.
TEST (EngineRoutes, EveryWriteToARoutingFieldReachesTheNextBlock)
{
    EngineHarness h (128, 48000.0, withProbes<ModuleType::WS>);
    addDc (h, 0, 0.5f);
    h.addModule (1, ModuleType::WS);
    h.route (0, 0, 1, kWsAmp);
    h.runBlocks (10);
    ASSERT_EQ (h.engine.routeCount(), 1);
    auto& patch = h.engine.patch();
    const struct
    {
        const char* what;
        std::function<void (bool)> write;  // false takes the route away, true gives it back
    } writes[] = {
        { "receive flag", [&] (bool on) { patch.modParam[1][kWsAmp] = on ? 1 : 0; } },
        { "send flag", [&] (bool on) { patch.modTarget[0][0][kWsAmp] = on ? 1 : 0; } },
        { "connection", [&] (bool on) { patch.setConnected (0, 1, on); } },
        { "type", [&] (bool on) { h.engine.setType (1, on ? ModuleType::WS : ModuleType::COM); } },
    };
    for (const auto& w : writes)
    {
        SCOPED_TRACE (w.what);
        w.write (false);
        h.runBlock();   // the route fades out
        h.runBlocks (2);
        EXPECT_EQ (h.engine.routeCount(), 0);
        w.write (true);
        h.runBlock();
        EXPECT_EQ (h.engine.routeCount(), 1);
        h.runBlocks (5);
        EXPECT_EQ (h.engine.routeCount(), 1);
    }
    h.settle();
    EXPECT_EQ (probe (h.engine, ModuleType::WS).appliedLastCycle (kWsAmp), 32);
}

TEST (EngineRoutes, RoutesResetRequestForgetsThePreviousRoutes)
{
    EngineHarness h (128, 48000.0, withProbes<ModuleType::WS>);
    addDc (h, 0, 0.5f);
    h.addModule (1, ModuleType::WS);
    h.route (0, 0, 1, kWsAmp);
    h.runBlocks (3);

    h.unroute (0, 0, 1, kWsAmp);
    h.engine.requestRoutesReset();
    h.runBlocks (4);
    EXPECT_EQ (probe (h.engine, ModuleType::WS).forcedResets (kWsAmp), 0);
}

TEST (EngineRoutes, TargetsTakeValuesAtTheirUpdateInterval)
{
    EngineHarness h (128, 48000.0, withProbes<ModuleType::WS>);
    addDc (h, 0, 0.5f);
    h.addModule (1, ModuleType::WS);
    h.route (0, 0, 1, kWsDrive);
    h.route (0, 0, 1, kWsInput);
    h.runBlocks (4);
    h.settle();
    auto& ws = probe (h.engine, ModuleType::WS);
    EXPECT_EQ (ws.appliedLastCycle (kWsInput), 128);
    EXPECT_EQ (ws.appliedLastCycle (kWsDrive), 32);
    EXPECT_EQ (h.engine.shownRouteCount (kWsDrive, 1), 1);
    EXPECT_TRUE (h.engine.isModulated (1, kWsDrive));
    EXPECT_FALSE (h.engine.isModulated (1, kWsAmp));
}

TEST (EngineRoutes, ModulationIsScaledSummedAndClampedBeforeTheTargetRange)
{
    struct Case
    {
        float level, sendScaling, receiveScaling;
        float expectedX;
    };
    // "COM: Damp": target scale 0.5, range 0..1, so x = 0.5 * clamp(level * scalings * 0.5).
    const Case cases[] = {
        { 0.5f, 1.0f, 1.0f, 0.125f },
        { 0.5f, 2.0f, 3.0f, 0.5f },
        { -1.0f, 1.0f, 0.5f, -0.125f },
        { std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f, -0.5f },   // a NaN sum becomes -1
    };
    for (const auto& c : cases)
    {
        EngineHarness h (128, 48000.0, withProbes<ModuleType::COM>);
        addDc (h, 0, c.level);
        h.addModule (1, ModuleType::COM);
        h.route (0, 0, 1, kComDamp, c.sendScaling, c.receiveScaling);
        h.runBlocks (4);
        EXPECT_FLOAT_EQ (probe (h.engine, ModuleType::COM).lastApplied (kComDamp), c.expectedX) << c.level;
    }

    // Scalings written on their own, as a preset load writes them, the routes unchanged,
    // reach the target in the next cycles.
    EngineHarness h (128, 48000.0, withProbes<ModuleType::COM>);
    addDc (h, 0, 0.5f);
    h.addModule (1, ModuleType::COM);
    h.route (0, 0, 1, kComDamp);
    h.runBlocks (4);
    h.engine.patch().scalingModTarget[0][0][kComDamp] = 0.5f;
    h.engine.patch().scalingModParam[1][kComDamp] = 0.5f;
    h.runBlocks (4);
    EXPECT_FLOAT_EQ (probe (h.engine, ModuleType::COM).lastApplied (kComDamp), 0.03125f);
}

// Many routes into one target add up in the order of the route list, exactly as one
// float addition after the other, whether they run at full level together or one of them
// is still fading in among them; others reach a second target in between.
TEST (EngineRoutes, ManyRoutesSumInListOrder)
{
    constexpr int kSources = 40, kOutIn2 = 52, kLate = 17;
    EngineHarness h;
    std::vector<float> levels;
    for (int s = 0; s < kSources; ++s)
    {
        // Magnitudes far apart, so that another order of additions rounds differently.
        levels.push_back ((s % 2 == 0 ? 1.0f : -1.0f) * (s % 3 == 0 ? 0.0371f : 3.1e-5f * (float) (s + 1)));
        addDc (h, s, levels.back());
    }
    h.addModule (63, ModuleType::OUT);
    for (int s = 0; s < kSources; ++s)
    {
        if (s != kLate)
            h.route (s, 0, 63, kOutIn1);
        if (s % 5 == 0)
            h.route (s, 0, 63, kOutIn2, 0.5f);
    }
    auto sequentialSum = [&] (bool withLate) {
        float sum = 0.0f;
        for (int s = 0; s < kSources; ++s)
            if (s != kLate || withLate)
                sum = sum + levels[(size_t) s];
        return sum;
    };
    auto secondSum = [&] {
        float sum = 0.0f;
        for (int s = 0; s < kSources; s += 5)
            sum = sum + levels[(size_t) s] * 0.5f;
        return sum;
    };
    h.runBlocks (4);
    h.settle();
    EXPECT_TRUE (allEqual (h.output (0), sequentialSum (false)));
    EXPECT_TRUE (allEqual (h.output (1), secondSum()));

    // A route added in the middle of the list fades in, then joins the others.
    h.route (kLate, 0, 63, kOutIn1);
    const float without = sequentialSum (false), with = sequentialSum (true);
    const float low = std::min (without, with), high = std::max (without, with);
    for (int block = 0; block < 6; ++block)
    {
        h.runBlock();
        for (const float x : h.output (0))
            ASSERT_TRUE (x >= low && x <= high) << x << " block " << block;
    }
    h.runBlocks (200);
    h.settle();
    h.runBlocks (2);
    EXPECT_TRUE (allEqual (h.output (0), with));
    EXPECT_TRUE (allEqual (h.output (1), secondSum()));
}

TEST (EngineRoutes, RouteTableStopsAtItsLimit)
{
    EngineHarness h;
    // MAC has 8 outputs and OUT 24 targets: 192 routes per connected pair.
    for (int s = 0; s < 6; ++s)
        h.addModule (s, ModuleType::MAC);
    h.addModule (10, ModuleType::OUT);
    for (int s = 0; s < 6; ++s)
        for (int m = 0; m < 8; ++m)
            for (int t : catalog::targetsOfType (ModuleType::OUT))
                h.route (s, m, 10, t);
    h.runBlock();
    EXPECT_EQ (h.engine.routeCount(), kMaxRoutes);
    const auto& last = h.engine.route (kMaxRoutes - 1);
    EXPECT_EQ (last.destination, 10);
    EXPECT_EQ (last.source, 5);   // 5 full pairs give 960; the sixth adds 40
}

TEST (EngineRoutes, RoutesNeedConnectionActivityOwnershipAndAnOutput)
{
    EngineHarness h;
    addDc (h, 0, 0.5f);
    h.addModule (1, ModuleType::OUT);
    auto& patch = h.engine.patch();
    patch.setSend (0, 0, kOutIn1, true, 1.0f);
    patch.setReceive (1, kOutIn1, true, 1.0f);
    patch.setSend (0, 0, kWsAmp, true, 1.0f);    // owned by another type: stored, never routed here
    patch.setSend (0, 1, kOutIn1, true, 1.0f);   // DCG has no second output
    h.runBlock();
    EXPECT_EQ (h.engine.routeCount(), 0) << "no connection, no routes";

    patch.toggleConnection (0, 1);
    h.runBlock();
    ASSERT_EQ (h.engine.routeCount(), 1);
    const auto& r = h.engine.route (0);
    EXPECT_EQ (r.target, kOutIn1);
    EXPECT_EQ (r.destination, 1);
    EXPECT_EQ (r.source, 0);
    EXPECT_EQ (r.sourceOutput, 0);
    EXPECT_EQ (r.depth, 1.0f);

    h.engine.resetSlot (0);   // an empty slot has no routes, whatever its flags say
    h.runBlocks (2);
    EXPECT_EQ (h.engine.routeCount(), 0);
}

TEST (EngineBuses, BusModulesShareNumberedBuses)
{
    EngineHarness h;
    addDc (h, 0, 0.25f);
    addDc (h, 1, 0.5f);
    for (int s : { 2, 3 })
    {
        h.addModule (s, ModuleType::BUS);
        ASSERT_TRUE (h.engine.setParameter (s, "buDest", 0, 5.0));
    }
    h.route (0, 0, 2, kBusIn3);
    h.route (1, 0, 3, kBusIn3);
    h.addModule (4, ModuleType::BUS);
    ASSERT_TRUE (h.engine.setParameter (4, "buSrc", 0, 5.0));
    h.addModule (5, ModuleType::OUT);
    h.route (4, 2, 5, kOutIn1);   // bus output "3" carries channel 3 of bus 5
    EXPECT_EQ (h.engine.getParameter (4, "buSrc", 0), 5.0);
    h.runBlocks (6);
    EXPECT_TRUE (allEqual (h.output (0), 0.75f));
}

TEST (EngineRestart, NewBlockSizeRestartsBothWorkersBeforeItsFirstBlock)
{
    EngineHarness h (256);
    addDc (h, 0, 0.5f);
    h.addModule (1, ModuleType::OUT);
    h.route (0, 0, 1, kOutIn1);
    h.runBlocks (3);

    h.engine.setBufferSize (128, 48000.0);
    EXPECT_TRUE (h.engine.workersRunning());
    EXPECT_EQ (h.engine.getBufferSize(), 128);
    std::vector<float> in (128), out[kNumIoChannels];
    std::array<const float*, kNumIoChannels> ins {};
    std::array<float*, kNumIoChannels> outs {};
    for (int c = 0; c < kNumIoChannels; ++c)
    {
        ins[(size_t) c] = in.data();
        out[c].assign (128, 0.0f);
        outs[(size_t) c] = out[c].data();
    }
    for (int b = 0; b < 3; ++b)
        h.engine.process (64, ins.data(), kNumIoChannels, outs.data(), kNumIoChannels, 128);
    EXPECT_TRUE (allEqual (out[0], 0.5f));
}

TEST (EngineRestart, SlotsLeftPendingByStoppedWorkersRunAtTheNextBlock)
{
    EngineHarness h;
    addDc (h, 0, 0.5f);
    h.addModule (1, ModuleType::OUT);
    h.route (0, 0, 1, kOutIn1);
    h.runBlocks (3);
    h.engine.stopWorkers();
    EXPECT_FALSE (h.engine.workersRunning());
    h.runBlock();   // collects the cycle handed out before the stop, whoever finished it
    EXPECT_TRUE (allEqual (h.output (0), 0.5f));
    EXPECT_FALSE (h.engine.cycleInFlight()) << "no slot is handed out while the workers are stopped";
}

TEST (EngineRestart, LoaderCanStopTheCycleInFlightUnderTheEngineLock)
{
    EngineHarness h;
    addDc (h, 0, 0.5f);
    h.addModule (1, ModuleType::OUT);
    h.route (0, 0, 1, kOutIn1);
    for (int i = 0; i < 50; ++i)
    {
        h.runBlock();
        const juce::ScopedLock held (h.engine.getEngineLock());
        h.engine.finishCycleInFlight();
        EXPECT_FALSE (h.engine.cycleInFlight());
        h.engine.resetSlot (0);   // what a preset load does; no worker is inside the slot now
        addDc (h, 0, 0.5f);
    }
    h.runBlock();   // the next block hands out a full cycle again
    h.settle();
    h.runBlocks (2);
    EXPECT_TRUE (allEqual (h.output (0), 0.5f));
}

// The one way in for whatever rewrites the patch: while the edit runs no block runs and
// the audio thread's own parameter writes pass by instead of waiting; no cycle is in
// flight inside the edit; afterwards both run again.
TEST (EnginePatchEdit, BlocksAndBesideWritesPassByWhileAnEditRuns)
{
    EngineHarness h;
    addDc (h, 0, 0.5f);
    h.addModule (1, ModuleType::OUT);
    h.route (0, 0, 1, kOutIn1);
    h.runBlocks (3);
    const auto skippedBefore = h.engine.getSkippedBlocks();
    bool besideWrote = true;
    const int answer = h.engine.editPatch ([&] {
        EXPECT_FALSE (h.engine.cycleInFlight());
        std::thread audio ([&] {
            h.runBlock();
            besideWrote = h.engine.tryWriteBesideEdits ([] { return true; });
        });
        audio.join();
        return 7;
    });
    EXPECT_EQ (7, answer) << "the edit's result comes back";
    EXPECT_EQ (skippedBefore + 1, h.engine.getSkippedBlocks());
    EXPECT_FALSE (besideWrote);
    EXPECT_TRUE (h.engine.tryWriteBesideEdits ([] { return true; }));
    EXPECT_FALSE (h.engine.tryWriteBesideEdits ([] { return false; })) << "a write that declined";
    h.runBlocks (3);
    EXPECT_EQ (skippedBefore + 1, h.engine.getSkippedBlocks());
    EXPECT_TRUE (allEqual (h.output (0), 0.5f));
}

namespace
{
    // Stands in for a costly module: each slot of it keeps its worker for 10 ms.
    class SlowProcessor final : public ModuleProcessor
    {
    public:
        SlowProcessor (const ModuleContext& c, int typeId) noexcept : ModuleProcessor (c), typeId (typeId) {}
        int type() const noexcept override { return typeId; }
        void resetSlot (int) override {}
        void applyTarget (int, int, bool, float) noexcept override {}
        // Sleeps rather than spins: a worker with real-time priority that spins on the
        // test thread's core would keep the test from running until the slot is done.
        void process (SlotIo&) noexcept override { std::this_thread::sleep_for (std::chrono::milliseconds (10)); }

    private:
        int typeId;
    };

    ModuleProcessorSet withSlowSvf (const ModuleContext& context)
    {
        auto set = createModuleProcessors (context);
        set[ModuleType::SVF] = std::make_unique<SlowProcessor> (context, ModuleType::SVF);
        return set;
    }
} // namespace

// A preset load while the old patch plays on the workers: the loader cancels the slots of
// the cycle in flight that no worker has taken. From the first block after the load on,
// nothing of the old patch may be heard, neither its OUT buffers (stale ones included)
// nor its modules' outputs read as inputs by the new patch's first cycle.
TEST (EngineRestart, PresetLoadPlaysNothingOfThePreviousPatch)
{
    constexpr int kOut = 40;
    EngineHarness h (128, 48000.0, withSlowSvf);
    const auto load = [&h] (auto&& build) {
        const juce::ScopedLock held (h.engine.getEngineLock());
        h.engine.finishCycleInFlight();
        for (int s = 0; s < kNumSlots; ++s)
            h.engine.resetSlot (s);
        h.engine.requestRoutesReset();
        build();
    };
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        // Patch A: a DC level to OUT. Two slow slots, claimed first, hold both workers,
        // so the DC and OUT slots are still untaken when the load comes.
        load ([&] {
            h.addModule (0, ModuleType::SVF);
            h.addModule (1, ModuleType::SVF);
            addDc (h, 2, 0.5f);
            h.addModule (kOut, ModuleType::OUT);
            h.route (2, 0, kOut, kOutIn1);
            h.route (0, 0, kOut, kOutIn1 + 1);   // connected, so processed
            h.route (1, 0, kOut, kOutIn1 + 1);
        });
        h.runBlocks (4);
        ASSERT_TRUE (allEqual (h.output (0), 0.5f)) << "patch A plays";
        h.runBlock();

        // Patch B: the same OUT slot reads slot 2, now a VCA with nothing at its inputs.
        ASSERT_TRUE (h.engine.cycleInFlight());
        load ([&] {
            h.addModule (2, ModuleType::VCA);
            h.addModule (kOut, ModuleType::OUT);
            h.route (2, 0, kOut, kOutIn1);
        });
        for (int b = 0; b < 4; ++b)
        {
            h.runBlock (kOut);
            EXPECT_TRUE (allEqual (h.output (0), 0.0f)) << "block " << b << " after the load";
            EXPECT_EQ (h.engine.scopeChannel (0)[0], 0.0f) << "block " << b << " after the load";
        }
    }
}

TEST (EngineRestart, SampleRateIsSanitised)
{
    struct Case
    {
        double requested;
        float expected;
    };
    const Case cases[] = { { 48000.0, 48000.0f }, { std::nan (""), 44100.0f }, { 384000.0, 192000.0f } };
    Sonavor engine;
    for (const auto& c : cases)
    {
        engine.setBufferSize (64, c.requested);
        EXPECT_EQ (engine.getSampleRate(), c.expected);
    }
}

TEST (EngineScope, SelectedSlotIsCopiedToTheScope)
{
    EngineHarness h;
    addDc (h, 0, 0.5f);
    h.addModule (1, ModuleType::OUT);
    h.route (0, 0, 1, kOutIn1);
    h.runBlocks (3);
    h.runBlock (0);
    EXPECT_EQ (h.engine.scopeChannel (0)[0], 0.5f);
    EXPECT_EQ (h.engine.scopeChannel (0)[127], 0.5f);
}

// Every module writes all the samples of the channels it declares filled (the engine
// leaves those uncleared) and nothing at or beyond its extent, modulated or not, with
// and without the objects it owns, halted or running.
TEST (EngineOutputs, ModulesWriteWhatTheirFootprintSays)
{
    constexpr int kBlock = 100;
    const float poison = std::numeric_limits<float>::quiet_NaN();
    for (int type = 0; type < kNumModuleTypes; ++type)
        for (const bool modulated : { false, true })
            for (const bool built : { false, true })
            {
                SCOPED_TRACE (catalog::moduleShortName (type));
                SCOPED_TRACE (modulated ? "modulated" : "unmodulated");
                SCOPED_TRACE (built ? "type assigned" : "no objects");
                auto context = std::make_unique<StandaloneContext>();
                auto processors = createModuleProcessors (context->context);
                auto& p = *processors[(size_t) type];
                p.resetSlot (0);
                p.setSampleRate (0, 48000.0f);
                p.prepare (0, kBlock);
                if (built)
                    p.typeAssigned (0);
                if (type == ModuleType::LFO && ! built)
                    dynamic_cast<LowFrequencyOscillator&> (p).setHalted (0, true);
                SlotFixture f (kBlock);
                if (modulated)
                    for (int t : catalog::targetsOfType (type))
                    {
                        f.modulate (t, 0.0f);
                        for (int j = 0; j < kBlock; ++j)
                            f.modulation (t)[(size_t) j] = 0.6f * std::sin (0.1f * (float) (j + t));
                    }
                const auto footprint = p.outputFootprint();
                ASSERT_LE (footprint.filled, footprint.extent);
                for (int block = 0; block < 3; ++block)
                {
                    f.runOver (p, poison);
                    for (int c = 0; c < kMaxOutputs; ++c)
                        for (int j = 0; j < kBlock; ++j)
                        {
                            const float x = f.output (c)[(size_t) j];
                            if (c < footprint.filled)
                                ASSERT_FALSE (std::isnan (x)) << "channel " << c << " sample " << j << " not written";
                            if (c >= footprint.extent)
                                ASSERT_TRUE (std::isnan (x)) << "channel " << c << " sample " << j << " written";
                        }
                }
                if (built)
                    p.releaseResources (0);
            }
}

// The engine clears only the channels a module may leave alone: a slot whose new type
// writes fewer channels, or that stops being processed, shows silence on the rest.
TEST (EngineOutputs, ChannelsAModuleNoLongerWritesFallSilent)
{
    EngineHarness h;
    h.addModule (0, ModuleType::LFO);
    ASSERT_TRUE (h.engine.setParameter (0, "freq", 0, 1000.0));
    addDc (h, 1, 0.5f);
    h.engine.patch().toggleConnection (0, 1);
    for (int block = 0; block < 4; ++block)
        h.runBlock (0);                         // on the screen: every output computed
    h.settle();
    ASSERT_NE (h.slotOutput (0, 7)[5], 0.0f);   // "-Tr" is sounding

    h.engine.setType (0, ModuleType::NOI);      // one output
    ASSERT_TRUE (h.engine.setParameter (0, "noiseWaveform", 0, 1.0));
    for (int block = 0; block < 2; ++block)     // both buffer sets
    {
        h.runBlock();
        h.settle();
        h.runBlock();
        h.settle();
        EXPECT_NE (h.slotOutput (0, 0)[5], 0.0f);
        for (int c = 1; c < kMaxOutputs; ++c)
            ASSERT_TRUE (allEqual (h.slotOutput (0, c), 0.0f)) << "channel " << c;
    }

    h.engine.patch().toggleConnection (0, 1);   // no longer active
    h.runBlocks (3);
    h.settle();
    for (int c = 0; c < kMaxOutputs; ++c)
        ASSERT_TRUE (allEqual (h.slotOutput (0, c), 0.0f)) << "channel " << c;
}

//==============================================================================
// Contract violations end the process with their exit status.

class EngineContractDeathTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET (death_test_style, "threadsafe"); }
};

TEST_F (EngineContractDeathTest, BlockFunctionChecksItsCallers)
{
    auto call = [] (int numInputs, int numOutputs, int numSamples, bool nullChannel) {
        EngineHarness h (128);
        std::vector<float> buffer (256);
        std::array<const float*, kNumIoChannels> ins {};
        std::array<float*, kNumIoChannels> outs {};
        ins.fill (buffer.data());
        outs.fill (buffer.data());
        if (nullChannel)
            outs[3] = nullptr;
        h.engine.process (64, ins.data(), numInputs, outs.data(), numOutputs, numSamples);
        std::exit (0);
    };
    EXPECT_EXIT (call (24, 24, 64, false), ::testing::ExitedWithCode (100), "");
    EXPECT_EXIT (call (24, 5, 128, false), ::testing::ExitedWithCode (101), "");
    EXPECT_EXIT (call (1, 24, 128, false), ::testing::ExitedWithCode (102), "");
    EXPECT_EXIT (call (24, 24, 128, true), ::testing::ExitedWithCode (103), "");
}

TEST_F (EngineContractDeathTest, WorkerWithAStaleBlockSizeEndsTheProcess)
{
    auto run = [] {
        EngineHarness h (128);
        Sonavor::SonavorThread stale (0, &h.engine, 1);
        stale.setBlockSize (256);
        stale.startThread();
        while (! stale.isIdle())
            juce::Thread::sleep (1);
        stale.notify();
        juce::Thread::sleep (2000);
        std::exit (0);
    };
    EXPECT_EXIT (run(), ::testing::ExitedWithCode (200), "");
}

TEST_F (EngineContractDeathTest, WorkerThatCannotBePinnedEndsTheProcess)
{
    auto run = [] {
        Sonavor engine;
        engine.setWorkerAffinity (std::uint64_t { 1 } << 63);   // no such core
        engine.setBufferSize (128, 48000.0);
        juce::Thread::sleep (2000);
        std::exit (0);
    };
    EXPECT_EXIT (run(), ::testing::ExitedWithCode (201), "pthread_setaffinity_np");
}
} // namespace sonavor::test
