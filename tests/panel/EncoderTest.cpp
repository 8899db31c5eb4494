// Encoders through real evdev records in FIFOs: idle cost, acceleration, decay, torn records, overruns.
#include "PanelTestSupport.h"

#include "tests/CapturingLogger.h"
#include "tests/engine/AllocationCounter.h"

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace sonavor::test
{
namespace
{
// One processEncoders call stands for one audio block; the listener receives whatever steps that
// block produces.
void runBlocks (FrontPanel& panel, EncoderListener& listener, int blocks)
{
    for (int i = 0; i < blocks; ++i)
        panel.processEncoders (listener);
}

// With every node present but nothing written, 100 blocks must yield no steps and leave every
// encoder's counters at zero.
TEST (PanelEncoders, IdleEncodersReadNothingAndHandOnNothing)
{
    PanelRoot panelRoot;
    FrontPanel panel (panelRoot.root);
    RecordingListener listener;
    runBlocks (panel, listener, 100);
    EXPECT_TRUE (listener.steps.empty());
    for (int encoder = 0; encoder < kNumEncoders; ++encoder)
    {
        EXPECT_EQ (panel.getEncoderCounters (encoder).otherEvents, 0u);
        EXPECT_EQ (panel.getEncoderCounters (encoder).droppedNotices, 0u);
    }
}

TEST (PanelEncoders, NodesMissingAtStartAreLoggedOnceAndStaySilent)
{
    // Created before the panel so the messages its constructor logs for the missing nodes are
    // captured, one line per device in device order.
    CapturingLogger log;
    PanelRoot panelRoot (false);
    FrontPanel panel (panelRoot.root);
    ASSERT_EQ (log.lines.size(), kNumPanelDevices);
    for (int device = 0; device < kNumPanelDevices; ++device)
    {
        EXPECT_FALSE (panel.getReader().isDeviceOpen (device));
        EXPECT_TRUE (log.lines[device].contains (panelRoot.node (device).getFullPathName())) << log.lines[device];
    }

    // Nodes that appear later are not picked up: the reader opens them once.
    juce::String error;
    // The nodes now exist and carry a detent and a key press, yet since the reader opened its
    // devices only at construction neither reaches the listener or the key mask, and nothing more
    // is logged.
    ASSERT_TRUE (panelRoot.nodes.create (panelRoot.root, error)) << error;
    writeDetentAt (panelRoot.nodes, 0, 1, 0);
    panelRoot.nodes.writeKey (KeyGroup::pushKeys, 2, 1, {});
    RecordingListener listener;
    runBlocks (panel, listener, 10);
    for (int tick = 0; tick < 10; ++tick)
        panel.readKeys();
    EXPECT_TRUE (listener.steps.empty());
    EXPECT_FALSE (panel.getPushKeys().hasChanged());
    EXPECT_EQ (log.lines.size(), kNumPanelDevices);
}

TEST (PanelEncoders, DetentGainFollowsTheIntervalsBetweenDetents)
{
    // Expected increment for a mean detent interval below 250 ms. Traced: 100 ms gives 0.04 × (1 +
    // 151 / 62) ≈ 0.137; 1 ms gives 0.04 × (1 + 250 / 62) ≈ 0.201, about five times 0.04. Cases at
    // 250 ms and above expect the plain 0.04.
    const auto gain = [] (float meanIntervalMs) { return 0.04f * (1.0f + (251.0f - meanIntervalMs) / 62.0f); };
    struct Case
    {
        const char* what;
        bool primed;                     // a detent at time 0, then rest, before these
        std::vector<std::int64_t> times; // detents read in one block, in microseconds
        float increment;
    };
    // In the burst the intervals from the primed detent are 10, 1, 1, 1, 1 ms, mean 14 / 5 = 2.8
    // ms, summed over five detents. In the last case only the 1 ms after the 398 ms gap is kept,
    // yet divided by all four detents: 1 / 4 = 0.25 ms. A zero interval expects 0.04, not the
    // formula at 0 ms.
    const Case cases[] {
        { "first detent after start", false, { 0 }, 0.04f },
        { "slow, 300 ms", true, { 300000 }, 0.04f },
        { "250 ms is still slow", true, { 250000 }, 0.04f },
        { "249 ms", true, { 249000 }, gain (249.0f) },
        { "100 ms", true, { 100000 }, gain (100.0f) },
        { "1 ms, about five times the slow gain", true, { 1000 }, gain (1.0f) },
        { "same time stamp counts as slow", true, { 0 }, 0.04f },
        { "burst: 10 ms, then four 1 ms apart, mean 14 / 5 ms", true, { 10000, 11000, 12000, 13000, 14000 }, 5 * gain (2.8f) },
        { "a long gap in a burst forgets the intervals before it", true, { 1000, 2000, 400000, 401000 }, 4 * gain (0.25f) },
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Cases rotate through the encoders and alternate direction, so every encoder and both
        // signs are covered; the expected increment takes the sign of the direction.
        const int encoder = index % kNumEncoders;
        const int direction = index++ % 2 == 0 ? 1 : -1;
        // A fresh root and panel per case, so no detent history carries from one case into the
        // next.
        PanelRoot panelRoot;
        FrontPanel panel (panelRoot.root);
        RecordingListener listener;
        if (c.primed)
        {
            writeDetentAt (panelRoot.nodes, encoder, direction, 0);
            // The primed detent's motion decays to rest, so the case's detents are timed against
            // it but start from no motion; its steps are then discarded.
            runBlocks (panel, listener, 200); // comes to rest again
            listener.steps.clear();
        }
        for (auto time : c.times)
            writeDetentAt (panelRoot.nodes, encoder, direction, time);
        panel.processEncoders (listener);
        // All detents written before a single block arrive together and must come out as one
        // summed step, not one step per detent.
        ASSERT_EQ (listener.steps.size(), 1u);
        EXPECT_EQ (listener.steps[0].encoder, encoder);
        EXPECT_NEAR (listener.steps[0].increment, (float) direction * c.increment, 1e-5f);
        EXPECT_FALSE (listener.steps[0].isFinal);
    }
}

TEST (PanelEncoders, VelocityDecaysAfterTheLastDetentAndEndsWithOneFinalStep)
{
    PanelRoot panelRoot;
    FrontPanel panel (panelRoot.root);
    RecordingListener listener;
    writeDetentAt (panelRoot.nodes, 1, 1, 0);
    // One detent at 0, then more blocks than decay needs: 0.04 × 0.94^59 ≈ 0.00104 still passes
    // the 0.001 floor while 0.04 × 0.94^60 ≈ 0.00098 does not, so 60 moving steps come before the
    // final one.
    runBlocks (panel, listener, 300);

    const auto& steps = listener.steps;
    ASSERT_GE (steps.size(), 2u);
    EXPECT_FLOAT_EQ (steps[0].increment, 0.04f);
    for (std::size_t i = 0; i + 1 < steps.size(); ++i)
    {
        EXPECT_EQ (steps[i].encoder, 1);
        EXPECT_FALSE (steps[i].isFinal) << i;
        EXPECT_GE (steps[i].increment, 0.001f) << i;
        if (i > 0)
            EXPECT_FLOAT_EQ (steps[i].increment, steps[i - 1].increment * 0.94f) << i;
    }
    EXPECT_LT (steps[steps.size() - 2].increment * 0.94f, 0.001f);
    EXPECT_TRUE (steps.back().isFinal);
    // The final step carries exactly zero increment and only marks the end of motion.
    EXPECT_EQ (steps.back().increment, 0.0f);
    EXPECT_EQ (steps.back().encoder, 1);
}

TEST (PanelEncoders, ATornRecordIsCompletedLaterOrDroppedButNeverMisread)
{
    // Only encoder 0's node is made, as a FIFO, and before the reader is built so that the reader
    // opens it.
    CapturingLogger log; // the other five nodes are missing
    PanelRoot panelRoot (false);
    const auto node = panelRoot.node (kEncoderDevice[0]);
    ASSERT_TRUE (node.getParentDirectory().createDirectory());
    ASSERT_EQ (::mkfifo (node.getFullPathName().toRawUTF8(), 0600), 0);
    EncoderButtonDataZuna reader (panelRoot.root);
    ASSERT_TRUE (reader.isDeviceOpen (kEncoderDevice[0]));

    // O_NONBLOCK lets the write end open at once; POSIX has it fail with ENXIO only when no reader
    // holds the FIFO open, and the reader does here.
    const auto openWriter = [&] { return ::open (node.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); };
    const auto detent = [] (int value) { return makeRecord (1700000000, 0, EV_REL, REL_X, value); };
    int writer = openWriter();
    ASSERT_GE (writer, 0);

    // Split across two writes: nothing until the rest arrives, then exactly that detent.
    auto first = detent (3);
    const auto* bytes = reinterpret_cast<const char*> (&first);
    // Ten bytes is less than one input_event, so the reader must hold the fragment rather than
    // report anything yet.
    ASSERT_EQ (::write (writer, bytes, 10), 10);
    auto read = reader.readEncoder (0);
    EXPECT_EQ (read.motionEvents, 0);
    EXPECT_FALSE (read.otherEvent);
    // The remaining bytes complete the same record, which is then read with its delta of 3.
    ASSERT_EQ (::write (writer, bytes + 10, sizeof (input_event) - 10), (ssize_t) (sizeof (input_event) - 10));
    read = reader.readEncoder (0);
    EXPECT_EQ (read.motionEvents, 1);
    EXPECT_EQ (read.deltaSum, 3.0f);

    // A writer that goes away in the middle of a record: its fragment is dropped, and the
    // next writer's records are read whole.
    const input_event pair[] { detent (1), detent (7) };
    const auto oneAndAHalf = sizeof (input_event) + sizeof (input_event) / 2;
    // One whole record and half of the next, then the writer closes: the first read yields detent
    // 1 only and the next read nothing, so the half of detent 7 is never reported.
    ASSERT_EQ (::write (writer, pair, oneAndAHalf), (ssize_t) oneAndAHalf);
    ::close (writer);
    read = reader.readEncoder (0);
    EXPECT_EQ (read.motionEvents, 1);
    EXPECT_EQ (read.deltaSum, 1.0f);
    read = reader.readEncoder (0);
    EXPECT_EQ (read.motionEvents, 0);

    writer = openWriter();
    ASSERT_GE (writer, 0);
    const auto last = detent (-1);
    // A whole record from a new writer reads as -1, showing no leftover bytes were joined to its
    // start.
    ASSERT_EQ (::write (writer, &last, sizeof (last)), (ssize_t) sizeof (last));
    read = reader.readEncoder (0);
    EXPECT_EQ (read.motionEvents, 1);
    EXPECT_EQ (read.deltaSum, -1.0f);
    EXPECT_FALSE (read.otherEvent);
    ::close (writer);
}

TEST (PanelEncoders, OtherRecordsMoveNothingAndOverrunsAreCounted)
{
    PanelRoot panelRoot;
    FrontPanel panel (panelRoot.root);
    RecordingListener listener;
    // Device 0 is wired to encoder 1.
    const input_event records[] {
        makeRecord (1, 0, EV_SYN, SYN_DROPPED, 0), makeRecord (1, 0, EV_REL, REL_X, 0),
        makeRecord (1, 0, EV_REL, REL_Y, 4),       makeRecord (1, 0, EV_KEY, 2, 1),
        makeRecord (1, 0, EV_SYN, SYN_REPORT, 0),
    };
    ASSERT_TRUE (panelRoot.nodes.writeRecords (0, records, 5));
    panel.processEncoders (listener);
    EXPECT_TRUE (listener.steps.empty());
    EXPECT_EQ (panel.getEncoderCounters (1).droppedNotices, 1u);
    EXPECT_EQ (panel.getEncoderCounters (1).otherEvents, 1u);

    // A second overrun notice, followed by a detent that still comes through as one step, so an
    // overrun does not swallow later records.
    ASSERT_TRUE (panelRoot.nodes.writeOverrun (0, {}));
    writeDetentAt (panelRoot.nodes, 1, 1, 0);
    panel.processEncoders (listener);
    EXPECT_EQ (panel.getEncoderCounters (1).droppedNotices, 2u);
    ASSERT_EQ (listener.steps.size(), 1u);
    EXPECT_EQ (listener.steps[0].encoder, 1);
    // Encoders 0, 2 and 3 must see nothing of device 0's records.
    for (int encoder : { 0, 2, 3 })
        EXPECT_EQ (panel.getEncoderCounters (encoder).droppedNotices + panel.getEncoderCounters (encoder).otherEvents, 0u);
}

TEST (PanelEncoders, ProcessingABurstAllocatesNothing)
{
    PanelRoot panelRoot;
    FrontPanel panel (panelRoot.root);
    RecordingListener listener;
    for (int encoder = 0; encoder < kNumEncoders; ++encoder)
        for (int i = 0; i < 8; ++i)
            writeDetentAt (panelRoot.nodes, encoder, 1, 1000 * i);
    panelRoot.nodes.writeOverrun (kEncoderDevice[2], {});

    // Counting starts after the writes so only the blocks are measured; the listener reserved 4096
    // steps, more than the 400 expected, so its push_back does not allocate either.
    CountingAllocations counting;
    runBlocks (panel, listener, 100);
    const auto counts = counting.counts();
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.deallocations, 0u);
    EXPECT_EQ (listener.steps.size(), 4u * 100u); // eight fast detents keep every encoder moving
}

// Encoders on an audio thread, keys on this thread and a panel writing into both at once.
TEST (PanelEncoders, AudioThreadMessageThreadAndWriterRunTogether)
{
    PanelRoot panelRoot;
    FrontPanel panel (panelRoot.root);
    std::atomic<bool> writing { true };
    std::atomic<int> stepsSeen { 0 };

    std::thread audio ([&] {
        struct Counting final : EncoderListener
        {
            std::atomic<int>& seen;
            explicit Counting (std::atomic<int>& s) : seen (s) {}
            void encoderMoved (int, float, bool) override { seen.fetch_add (1, std::memory_order_relaxed); }
        } listener (stepsSeen);
        // Runs until the writer is done and at least one step has arrived, or 100000 blocks, so it
        // cannot finish before seeing any motion.
        for (int block = 0; block < 100000 && (writing.load() || stepsSeen.load() == 0); ++block)
        {
            panel.processEncoders (listener);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });
    std::thread writer ([&] {
        for (int i = 0; i < 50; ++i)
        {
            // Detents go round-robin over the encoders. Keys pair up: i = 0 presses key 2, i = 1
            // releases it, i = 2 presses key 3, and so on over keys 2-5, giving 25 presses and 25
            // releases that each change the mask.
            panelRoot.nodes.writeDetent (i % kNumEncoders, 1, virtualpanel::VirtualPanelNodes::now());
            panelRoot.nodes.writeKey (KeyGroup::pushKeys, 2 + (i / 2) % 4, i % 2 == 0 ? 1 : 0,
                                      virtualpanel::VirtualPanelNodes::now());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        writing = false;
    });

    int keyChanges = 0;
    // Keeps reading until the writer has finished and all 50 changes were seen, with 100000 ticks
    // as the bound.
    for (int tick = 0; tick < 100000 && (writing.load() || keyChanges < 50); ++tick)
    {
        panel.readKeys();
        if (panel.getPushKeys().hasChanged())
        {
            ++keyChanges;
            // Committing makes the new mask the old one, so the next record shows up as a fresh
            // change.
            panel.getPushKeys().commit();
        }
        (void) panel.getEncoderCounters (0);
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    writer.join();
    audio.join();
    EXPECT_EQ (keyChanges, 50);
    // Every press was followed by its release, so the final old mask is empty.
    EXPECT_EQ (panel.getPushKeys().getOldMask(), 0u);
    EXPECT_GT (stepsSeen.load(), 0);
}
} // namespace
} // namespace sonavor::test
