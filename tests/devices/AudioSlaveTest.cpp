// The gadget card's callback: its own block queues between two device clocks, the channel
// names, the device error, and the audio path host -> engine -> host on the desk's devices.
#include "DeskRig.h"
#include "DeskSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

namespace sonavor::test
{
namespace
{
    // One block size shared by the slave's device and the master side.
    constexpr int kBlock = 128;

    // Both sides of a started slave of `channels` channels each way.
    struct SlaveRig
    {
        // The slave side matches the device's channel counts, while the master side always has 24
        // channels each way, as the master passes to the endpoint.
        explicit SlaveRig (int channels = 2)
            : device (48000.0, kBlock, channels, channels), slaveSide (channels, channels, kBlock), masterSide (24, 24, kBlock)
        {
            slave.audioDeviceAboutToStart (&device);
        }
        // The host sends a block whose every sample of every channel is `value`.
        void hostSends (float value)
        {
            for (int c = 0; c < slaveSide.in.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (slaveSide.in.getWritePointer (c), value, kBlock);
            // Runs the slave's device callback, which takes the block from the host.
            slaveSide.run (slave, kBlock);
        }
        // What the master's inputs hold after the host's audio is mixed onto silence.
        float masterReceives()
        {
            // Cleared first because mixHostAudioInto adds onto the inputs, so the value read is
            // exactly what the host sent.
            masterSide.in.clear();
            slave.mixHostAudioInto (masterSide.in.getArrayOfWritePointers(), 24, kBlock);
            return masterSide.in.getSample (0, 0);
        }
        bool receivedBlockIsWhole() const
        {
            const float* p = masterSide.in.getReadPointer (0);
            // Each sent block is one constant, so a block holding two values would mean parts of
            // two blocks were mixed together.
            return std::all_of (p, p + kBlock, [p] (float s) { return s == p[0]; });
        }

        // Declared before slave, which is built with its address.
        TestHost host;
        AudioSlave slave { &host };
        StubDevice device;
        DeviceBuffers slaveSide, masterSide;
    };
} // namespace

TEST (AudioSlave, CopiesBlocksBothWaysThroughItsOwnBuffers)
{
    SlaveRig rig (2);
    EXPECT_EQ (rig.host.slaveStarts.load(), 1);
    rig.hostSends (0.25f);
    // The device's buffers belong to the device again once its callback returned.
    rig.slaveSide.in.clear();
    EXPECT_FLOAT_EQ (rig.masterReceives(), 0.25f);
    EXPECT_FLOAT_EQ (rig.masterSide.in.getSample (1, 100), 0.25f);
    EXPECT_FLOAT_EQ (rig.masterSide.in.getSample (2, 100), 0.0f) << "a 2-channel host reaches inputs 1 and 2 only";

    // Master output c carries 0.1 × (c + 1).
    for (int c = 0; c < 24; ++c)
        juce::FloatVectorOperations::fill (rig.masterSide.out.getWritePointer (c), 0.1f * (float) (c + 1), kBlock);
    rig.slave.sendToHost (rig.masterSide.out.getArrayOfReadPointers(), 24, kBlock);
    // The slave's callback hands the queued outputs to its 2-channel device, so only 0.1 and 0.2
    // arrive.
    rig.slaveSide.run (rig.slave, kBlock);
    EXPECT_FLOAT_EQ (rig.slaveSide.out.getSample (0, 5), 0.1f);
    EXPECT_FLOAT_EQ (rig.slaveSide.out.getSample (1, 5), 0.2f);
}

TEST (AudioSlave, DriftingClocksDropOrRepeatWholeBlocksAndCountThem)
{
    struct Case
    {
        int slaveBlocks, masterBlocks;   // per round
        bool expectDropped, expectRepeated;
    };
    // 3:2 writes faster than it reads, so the queue overflows and drops blocks. 2:3 reads faster
    // and repeats blocks. 1:1 does neither.
    const Case cases[] = { { 3, 2, true, false }, { 2, 3, false, true }, { 1, 1, false, false } };
    for (const auto& c : cases)
    {
        SlaveRig rig;
        float sent = 0.0f, lastReceived = 0.0f;
        for (int round = 0; round < 50; ++round)
        {
            for (int b = 0; b < c.slaveBlocks; ++b)
                rig.hostSends (sent += 1.0f);
            for (int b = 0; b < c.masterBlocks; ++b)
            {
                const float received = rig.masterReceives();
                ASSERT_TRUE (rig.receivedBlockIsWhole());
                // GE rather than GT: a repeat gives an equal value, and a drop skips values, but
                // the order never goes back.
                ASSERT_GE (received, lastReceived) << "blocks arrive in order, repeated at worst";
                lastReceived = received;
            }
        }
        const auto counts = rig.slave.getFromHostCounts();
        EXPECT_EQ (counts.dropped > 0, c.expectDropped) << c.slaveBlocks << ":" << c.masterBlocks;
        EXPECT_EQ (counts.repeated > 0, c.expectRepeated) << c.slaveBlocks << ":" << c.masterBlocks;
        // At 3:2 the queue gains one block per round, so after the first two rounds each of the
        // remaining 48 rounds drops one.
        if (c.expectDropped)
            EXPECT_EQ (counts.dropped, 48) << "one block per round once the queue has filled, from the third round";
    }
}

TEST (AudioSlave, BlocksAreNeverReadHalfWrittenAcrossThreads)
{
    SlaveRig rig;
    std::atomic<bool> done { false };
    // Writes 4000 blocks from a second thread while the test thread reads them concurrently.
    std::thread slaveThread ([&] {
        for (int block = 1; block <= 4000; ++block)
            rig.hostSends ((float) block);
        done = true;
    });
    int torn = 0, reads = 0;
    while (! done.load())
    {
        rig.masterReceives();
        // A torn read is a block holding values from two different writes.
        torn += rig.receivedBlockIsWhole() ? 0 : 1;
        ++reads;
    }
    slaveThread.join();
    EXPECT_EQ (torn, 0) << "of " << reads << " reads";
}

TEST (AudioSlave, ChannelNamesFollowTheActiveCount)
{
    SlaveRig rig (8);
    // Channels 0 to 7 of an 8-channel start are named "USB"; index 8 and index -1 are out of range
    // and give an empty name.
    EXPECT_EQ (rig.slave.getChannelName (true, 0), "USB");
    EXPECT_EQ (rig.slave.getChannelName (false, 7), "USB");
    EXPECT_EQ (rig.slave.getChannelName (true, 8), "");
    EXPECT_EQ (rig.slave.getChannelName (false, -1), "");
    // Restarting with no device brings the active count to 0 and empties every name.
    rig.slave.audioDeviceAboutToStart (nullptr);
    EXPECT_EQ (rig.slave.getActiveInputCount(), 0);
    EXPECT_EQ (rig.slave.getChannelName (true, 0), "");
}

TEST (AudioSlaveDeathTest, DeviceErrorEndsTheProcessWithStatus104)
{
    EXPECT_EXIT (
        {
            AudioSlave slave (nullptr);
            slave.audioDeviceError ("gone");
        },
        testing::ExitedWithCode (104), "");
}

TEST (AudioSlave, HostAudioReachesTheEngineAndTheEngineReachesTheHostOnTheDesk)
{
    sim::DeskAudio desk;
    ASSERT_TRUE (desk.isRunning()) << desk.getError();
    DeskRig rig;
    rig.host.patchInputToOutput();
    ASSERT_TRUE (rig.openAtStartUp()) << rig.logger.lines.joinIntoString ("\n");
    // On the desk the gadget card opens with 24 input channels.
    EXPECT_EQ (rig.slave.getActiveInputCount(), 24);

    sim::DeskClient client (desk, 1, 2);
    client.setSine (0, 500.0f, 0.4f);
    ASSERT_TRUE (client.activate());
    ASSERT_TRUE (client.feedDeviceInput (0, gadget, 0));       // the computer plays into USB channel 1
    ASSERT_TRUE (client.recordDeviceOutput (codec, 3, 0));     // internal output 0 on the codec
    ASSERT_TRUE (client.recordDeviceOutput (gadget, 0, 1));    // and back to the computer
    client.startRecording();
    std::this_thread::sleep_for (std::chrono::seconds (2));
    const auto codecOut = client.recorded (0), usbOut = client.recorded (1);
    // The devices are closed before the recordings are checked.
    rig.settings.closeDevices();

    // Most blocks carry the sine at its level both ways (the machine's load costs a few).
    ASSERT_GT (codecOut.size(), 48000u);
    // The RMS of a sine with amplitude 0.4 is 0.4 / √2 ≈ 0.283.
    const double level = 0.4 / std::sqrt (2.0);
    EXPECT_GT (shareOfBlocksAtLevel (codecOut, level), kShareOnTime) << "host -> engine -> codec";
    EXPECT_GT (shareOfBlocksAtLevel (usbOut, level), kShareOnTime) << "engine -> host";
    const auto fromHost = rig.slave.getFromHostCounts(), toHost = rig.slave.getToHostCounts();
    // The drop and repeat counts are only printed, not asserted.
    std::printf ("blocks from the host dropped %d, repeated %d; to the host dropped %d, repeated %d\n", fromHost.dropped,
                 fromHost.repeated, toHost.dropped, toHost.repeated);
}
} // namespace sonavor::test
