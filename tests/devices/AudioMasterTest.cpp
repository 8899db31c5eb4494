// The master callback driven by hand with device buffers: channel maps, USB mix-in and
// send, test signal, monitor routing, scope snapshot, statistics and the device error.
#include "DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sonavor::test
{
namespace
{
    // A host's USB side that sends `channels` channels of the given level and keeps what
    // it was sent.
    struct FakeEndpoint : UsbAudioEndpoint
    {
        FakeEndpoint (int channels, float level) : channels (channels), level (level) {}
        void mixHostAudioInto (float* const* inputs, int numChannels, int numSamples) noexcept override
        {
            // Adds `level` to every sample of only the first min(channels, numChannels) inputs, so
            // a 2-channel endpoint at 0.25 raises internal inputs 0 and 1 by 0.25 and leaves the
            // others as the device delivered them.
            for (int c = 0; c < std::min (channels, numChannels); ++c)
                for (int i = 0; i < numSamples; ++i)
                    inputs[c][i] += level;
        }
        void sendToHost (const float* const* outputs, int numChannels, int numSamples) noexcept override
        {
            sentChannels = numChannels;
            // Only the last sample of output 0 is kept, which is enough because the tests feed
            // constant blocks.
            sent0 = outputs[0][numSamples - 1];
        }
        int channels;
        float level;
        int sentChannels = 0;
        float sent0 = 0.0f;
    };

    // A master started on a stub device with the given codec variant and channel counts, plus
    // device buffers of the same shape.
    struct Started
    {
        Started (int variant, int inputs, int outputs, int blockSize = 128, double rate = 48000.0)
            : device (rate, blockSize, inputs, outputs), buffers (inputs, outputs, blockSize)
        {
            // The variant is written before audioDeviceAboutToStart so that the start already sees
            // the variant under test.
            host.variant = variant;
            master.audioDeviceAboutToStart (&device);
            // Lets the engine's workers come up before any block is run.
            waitForWorkers (host.engine);
        }
        // Stops the master, so each loop case ends its session before the next Started is built.
        ~Started() { master.audioDeviceStopped(); }

        // Device input channel c carries the constant (c + 1) / 100.
        void setDistinctInputs()
        {
            // The offset of one keeps channel 0 apart from silence; for example, device input 11
            // carries 0.12.
            for (int c = 0; c < buffers.in.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (buffers.in.getWritePointer (c), (float) (c + 1) / 100.0f, buffers.in.getNumSamples());
        }
        void run() { buffers.run (master, buffers.in.getNumSamples()); }

        // Declared before master because master is built with its address, and members are
        // initialised in declaration order.
        TestHost host;
        AudioMaster master { &host };
        StubDevice device;
        DeviceBuffers buffers;
    };
} // namespace

TEST (AudioMaster, ChannelMapsOfBothCodecs)
{
    struct Case
    {
        int variant, inputs, outputs;
        std::vector<int> inMap, outMap;
    };
    // inMap[j] is the device input that feeds internal input j, and outMap[j] is the device output
    // that plays internal output j. For example, in variant 1 internal input 0 reads device input
    // 11.
    const Case cases[] = {
        { 1, 16, 8, { 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4 }, { 3, 2, 1, 0, 7, 6, 5, 4 } },
        { 0, 2, 6, { 0, 1 }, { 1, 0, 3, 2, 5, 4 } },
    };
    for (const auto& c : cases)
    {
        Started s (c.variant, c.inputs, c.outputs);
        s.setDistinctInputs();
        // Each internal input j is monitored on internal output j, which shows both maps at once.
        s.master.setMonitorEnabled (true);
        // Routes are set only for the first min(inputs, 8) internal inputs, each j to output j.
        for (int j = 0; j < std::min (c.inputs, 8); ++j)
            s.master.setMonitorRoute (j, j, true);
        // Requested before the block so that this very run takes the snapshot.
        s.master.requestScope();
        s.run();

        ASSERT_TRUE (s.host.scope.complete.isRaised());
        // Internal inputs past the device's count must read 0. In variant 0, internal input 1
        // reads device input 1, so it expects 0.02.
        for (int j = 0; j < kNumIoChannels; ++j)
        {
            const float expected = j < c.inputs ? (float) (c.inMap[(size_t) j] + 1) / 100.0f : 0.0f;
            EXPECT_FLOAT_EQ (s.host.scope.inputs[(size_t) j][5], expected) << "variant " << c.variant << " internal input " << j;
        }
        for (int j = 0; j < c.outputs; ++j)
        {
            // Internal output j is heard at device output outMap[j]. For example, in variant 0,
            // internal output 1 lands on device output 0 and carries 0.02. Outputs with no input
            // routed stay at the engine's silence.
            const int device = c.outMap[(size_t) j];
            const float expected = j < c.inputs ? (float) (c.inMap[(size_t) j] + 1) / 100.0f : 0.0f;
            EXPECT_FLOAT_EQ (s.buffers.out.getSample (device, 5), expected) << "variant " << c.variant << " internal output " << j;
        }
        EXPECT_EQ (s.master.getActiveInputCount(), c.inputs);
        EXPECT_EQ (s.master.getActiveOutputCount(), c.outputs);
    }
}

TEST (AudioMaster, DeviceInputReachesTheOutputThroughTheEngineTwoBlocksLater)
{
    Started s (1, 16, 8);
    s.host.patchInputToOutput();
    // Every block carries its own number on device input 11 (internal input 0).
    std::vector<float> outputs;
    for (int block = 1; block <= 12; ++block)
    {
        juce::FloatVectorOperations::fill (s.buffers.in.getWritePointer (11), (float) block / 100.0f, 128);
        s.run();
        // Block 5 therefore yields 0.03 here: each block's value comes out two blocks later.
        outputs.push_back (s.buffers.out.getSample (3, 127));   // internal output 0 is device output 3
        // First and last samples agree, so the whole block carries one cycle's value with no shift
        // inside the block.
        EXPECT_EQ (s.buffers.out.getSample (3, 0), s.buffers.out.getSample (3, 127));
    }
    // The INP module reads the block's inputs, OUT reads INP a cycle later and the mix
    // collects OUT one more later.
    for (int block = 4; block <= 12; ++block)
        EXPECT_FLOAT_EQ (outputs[(size_t) block - 1], (float) (block - 2) / 100.0f) << "block " << block;
    // The host's encoderRuns counter is expected to rise once per block.
    EXPECT_EQ (s.host.encoderRuns.load(), 12);
}

TEST (AudioMaster, UsbHostAudioIsMixedInAndTheOutputsAreSentBack)
{
    Started s (1, 16, 8);
    // Two channels at 0.25 each.
    FakeEndpoint endpoint (2, 0.25f);
    s.master.setSlave (&endpoint);
    s.setDistinctInputs();
    s.master.setMonitorEnabled (true);
    s.master.setMonitorRoute (0, 0, true);
    s.master.requestScope();
    s.run();
    // Internal input 0 is device input 11 (0.12), plus the host's 0.25.
    EXPECT_FLOAT_EQ (s.host.scope.inputs[0][0], 0.12f + 0.25f);
    EXPECT_FLOAT_EQ (s.host.scope.inputs[1][0], 0.11f + 0.25f);
    EXPECT_FLOAT_EQ (s.host.scope.inputs[2][0], 0.10f) << "a host sending 2 channels adds to inputs 1 and 2 only";
    // The endpoint is sent all kNumIoChannels internal outputs, even though the device has only 8.
    EXPECT_EQ (endpoint.sentChannels, kNumIoChannels);
    EXPECT_FLOAT_EQ (endpoint.sent0, 0.12f + 0.25f) << "the host receives the outputs after the monitor";
    // Detached before the test ends: endpoint is destroyed before s, and s's destructor still
    // stops the master.
    s.master.setSlave (nullptr);
}

TEST (AudioMaster, TestSignalIsOneSineOnEveryOutputAndTheEngineStands)
{
    Started s (1, 16, 8);
    s.host.addModule (0, ModuleType::DCG);
    // With the engine running, this DC would reach OUT; the test signal must replace it.
    s.host.engine.setParameter (0, "dcLevel", 0, 0.5);
    s.host.addModule (1, ModuleType::OUT);
    s.host.route (0, 0, 1, 37);
    s.master.setTestSignal (true);

    std::vector<float> signal;
    // 375 blocks of 128 samples make 48000 samples, one second at 48 kHz.
    for (int block = 0; block < 375; ++block)   // one second
    {
        s.run();
        for (int c = 1; c < 8; ++c)
            ASSERT_EQ (std::memcmp (s.buffers.out.getReadPointer (c), s.buffers.out.getReadPointer (0), 128 * sizeof (float)), 0);
        signal.insert (signal.end(), s.buffers.out.getReadPointer (0), s.buffers.out.getReadPointer (0) + 128);
    }
    int upward = 0;
    float peak = 0.0f;
    for (size_t i = 1; i < signal.size(); ++i)
    {
        // Counts each crossing from negative to non-negative. A 440 Hz sine gives 440 in one
        // second, give or take one for the starting phase.
        upward += signal[i - 1] < 0.0f && signal[i] >= 0.0f;
        peak = std::max (peak, std::abs (signal[i]));
    }
    EXPECT_NEAR (upward, 440, 1);
    EXPECT_NEAR (peak, 0.5f, 0.01f);
    // Slot 0 would hold 0.5 after any cycle, so a 0 shows the engine stood still.
    EXPECT_EQ (s.host.engine.lastSlotOutput (0, 0)[0], 0.0f) << "the engine ran no cycle";
}

TEST (AudioMaster, MonitorRoutingAveragesTheRoutedInputs)
{
    struct Case
    {
        std::vector<int> routedInputs;   // internal inputs sent to internal output 0
        float expected;
    };
    // Internal inputs 0, 1, 2 carry 0.12, 0.11, 0.10 (device inputs 11, 10, 9).
    const Case cases[] = {
        { { 0, 1 }, (0.12f + 0.11f) / 2.0f },
        { { 0 }, 0.12f },
        { { 0, 1, 2 }, (0.12f + 0.11f + 0.10f) / 3.0f },
        { {}, 0.0f },   // nothing routed: the engine's (silent) output stays
    };
    for (const auto& c : cases)
    {
        Started s (1, 16, 8);
        s.setDistinctInputs();
        s.master.setMonitorEnabled (true);
        // Every listed input is routed to internal output 0, which is device output 3.
        for (int i : c.routedInputs)
            s.master.setMonitorRoute (i, 0, true);
        s.run();
        // For example, {0, 1} expects (0.12 + 0.11) / 2 = 0.115.
        EXPECT_NEAR (s.buffers.out.getSample (3, 9), c.expected, 1.0e-6f) << c.routedInputs.size() << " routed";
    }
}

TEST (AudioMaster, StatisticsCountCallsPerSecondAndSizeMismatches)
{
    Started s (1, 16, 8);
    // The test signal keeps blocks away from the engine, so the 64-sample block below reaches only
    // the statistics.
    s.master.setTestSignal (true);   // a short block must not reach the engine
    for (int block = 0; block < 375; ++block)
        s.run();
    auto stats = s.master.getStatistics();
    // 375 calls equal one second of 128-sample blocks at 48 kHz.
    EXPECT_EQ (stats.callsInLastSecond, 375);
    EXPECT_EQ (stats.sizeMismatches, 0);
    // A 64-sample block against the device's 128 counts as one mismatch. It still adds to
    // totalCalls (375 + 1 = 376) and leaves blockSize at 128.
    s.buffers.run (s.master, 64);
    stats = s.master.getStatistics();
    EXPECT_EQ (stats.sizeMismatches, 1);
    EXPECT_EQ (stats.totalCalls, 376);
    EXPECT_EQ (stats.blockSize, 128);
}

TEST (AudioMaster, ScopeSnapshotHoldsTheSelectedSlotAndItsTargetModulation)
{
    Started s (1, 16, 8);
    s.host.addModule (2, ModuleType::DCG);
    s.host.engine.setParameter (2, "dcLevel", 0, 0.4);
    s.host.selectedSlot = 2;
    s.host.scope.scopeTarget = 43;
    // Four blocks run first so the slot has produced output before the snapshot is taken.
    for (int block = 0; block < 4; ++block)
        s.run();
    s.master.requestScope();
    s.run();
    ASSERT_TRUE (s.host.scope.complete.isRaised());
    EXPECT_EQ (s.host.scope.numSamples, 128);
    // Sample 100 of the snapshot's first slot channel must match the engine's scope channel 0.
    EXPECT_FLOAT_EQ (s.host.scope.slotOutputs[0][100], s.host.engine.scopeChannel (0)[100]);
    EXPECT_TRUE (s.host.scope.hasTargetModulation);
    EXPECT_TRUE (s.host.scope.hasProbeModulation);

    // The screen has not read it yet: a new request leaves the snapshot as it was.
    s.host.selectedSlot = -1;
    // complete is still raised, so this request does not retake the snapshot, and the old
    // modulation flag survives the deselection.
    s.master.requestScope();
    s.run();
    EXPECT_TRUE (s.host.scope.hasTargetModulation);
    // Lowering complete marks the snapshot as read; the next request retakes it with no slot
    // selected.
    s.host.scope.complete.lower();
    s.master.requestScope();
    s.run();
    EXPECT_FALSE (s.host.scope.hasTargetModulation) << "no slot selected";
}

TEST (AudioMasterDeathTest, DeviceErrorEndsTheProcessWithStatus105)
{
    EXPECT_EXIT (
        {
            AudioMaster master (nullptr);
            master.audioDeviceError ("gone");
        },
        testing::ExitedWithCode (105), "");
}

TEST (AudioMaster, WithoutAHostTheCallbackLeavesEverythingAlone)
{
    // A master with a null host.
    AudioMaster master (nullptr);
    DeviceBuffers buffers (2, 2, 128);
    buffers.out.setSample (0, 0, 0.7f);
    buffers.run (master, 128);
    // The preset 0.7 survives the callback untouched.
    EXPECT_EQ (buffers.out.getSample (0, 0), 0.7f);
}
} // namespace sonavor::test
