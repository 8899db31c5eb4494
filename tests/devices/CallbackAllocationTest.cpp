// No allocation or release anywhere in the master callback once the device has started:
// channel maps, USB endpoint, engine, monitor, test signal, scope snapshot and statistics.
#include "DeviceTestSupport.h"
#include "engine/AllocationCounter.h"

#include <gtest/gtest.h>

namespace sonavor::test
{
namespace
{
    struct PassThroughEndpoint : UsbAudioEndpoint
    {
        // Touching the last sample of every channel makes the mix-in run fully without allocating.
        void mixHostAudioInto (float* const* inputs, int numChannels, int numSamples) noexcept override
        {
            for (int c = 0; c < numChannels; ++c)
                inputs[c][numSamples - 1] += 0.001f;
        }
        void sendToHost (const float* const* outputs, int, int numSamples) noexcept override { last = outputs[0][numSamples - 1]; }
        float last = 0.0f;
    };
} // namespace

TEST (CallbackRealtimeSafety, TheWholeCallbackNeverAllocates)
{
    TestHost host;
    AudioMaster master (&host);
    PassThroughEndpoint endpoint;
    master.setSlave (&endpoint);
    StubDevice device (48000.0, 128, 16, 8);
    DeviceBuffers buffers (16, 8, 128);
    master.audioDeviceAboutToStart (&device);
    waitForWorkers (host.engine);

    host.patchInputToOutput();
    host.addModule (2, ModuleType::LFO);
    host.route (2, 0, 1, 38);   // "OUT: In2"
    for (int c = 0; c < 16; ++c)
        juce::FloatVectorOperations::fill (buffers.in.getWritePointer (c), 0.01f * (float) c, 128);
    master.setMonitorEnabled (true);
    master.setMonitorRoute (0, 1, true);
    master.setMonitorRoute (2, 1, true);
    // Eight warm-up blocks run outside the counted scope, so setup done on first use is not
    // counted.
    for (int block = 0; block < 8; ++block)
        buffers.run (master, 128);

    AllocationCounts counts;
    {
        CountingAllocations counting;
        // Over two seconds of blocks, so statistics points are crossed too.
        for (int block = 0; block < 800; ++block)
        {
            // Every tenth block marks the snapshot as read and requests a new one, so snapshots
            // are taken repeatedly.
            if (block % 10 == 0)
            {
                host.scope.complete.lower();
                master.requestScope();
            }
            // The test signal is on for blocks 150 to 199 of every 200.
            master.setTestSignal (block % 200 >= 150);
            // Cycles the selection from -1 (none) through slot 63.
            host.selectedSlot = block % 65 - 1;
            buffers.run (master, 128);
        }
        // Waits until no engine cycle is in flight, so work begun by the last blocks also finishes
        // inside the counted scope.
        while (host.engine.cycleInFlight())
            std::this_thread::yield();
        counts = counting.counts();
    }
    master.audioDeviceStopped();
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.deallocations, 0u);
    // Shows the counted blocks really ran, at least one second's worth.
    EXPECT_GE (master.getStatistics().callsInLastSecond, 375);
}
} // namespace sonavor::test
