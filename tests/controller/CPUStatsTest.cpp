// The CPU monitor on a fake "/proc/stat", and the per-slot processing figure.
#include "AudioBlock.h"
#include "ControllerFixture.h"

#include <sys/stat.h>

namespace sonavor::test
{
// Only the first line counts, and it must start with "cpu" and hold at least seven numbers. Extra
// numbers, such as the kernel's eighth to tenth, are ignored, and the final newline is optional.
TEST (CPUStats, ReadsTheSevenCountersOfTheFirstLineOrNothing)
{
    TemporaryFolder folder;
    const auto file = folder.get().getChildFile ("stat");
    struct Case
    {
        const char* name;
        const char* text;
        bool readable;
    };
    const Case cases[] = {
        { "kernel layout", "cpu  10 20 30 40 50 60 70 80 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\n", true },
        { "exactly seven", "cpu 10 20 30 40 50 60 70", true },
        { "six numbers", "cpu  10 20 30 40 50 60\n", false },
        { "not a cpu line", "intr 10 20 30 40 50 60 70\n", false },
        { "words among the numbers", "cpu  10 20 x 40 50 60 70\n", false },
        { "beyond 64 bits", "cpu  99999999999999999999999 20 30 40 50 60 70\n", false },
        { "empty", "", false },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        ASSERT_TRUE (file.replaceWithText (k.text));
        const auto counters = CPUStats::readCounters (file);
        ASSERT_EQ (counters.has_value(), k.readable);
        if (k.readable)
            EXPECT_EQ (*counters, (CPUStats::Counters { 10, 20, 30, 40, 50, 60, 70 }));
    }
    // A missing file and a folder both give no counters.
    EXPECT_FALSE (CPUStats::readCounters (folder.get().getChildFile ("missing")).has_value());
    EXPECT_FALSE (CPUStats::readCounters (folder.get()).has_value());
    // A FIFO where the file belongs is refused without waiting for a writer.
    const auto fifo = folder.get().getChildFile ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (CPUStats::readCounters (fifo).has_value());
}

// The load is the rise in busy ticks divided by the rise in all ticks. In the first case, 50 + 50
// busy out of 200 gives 0.5.
TEST (CPUStats, LoadIsTheBusyShareOfTheElapsedTicks)
{
    const CPUStats::Counters a { 100, 0, 100, 800, 0, 0, 0 };
    EXPECT_FLOAT_EQ (CPUStats::loadBetween (a, { 150, 0, 150, 900, 0, 0, 0 }), 0.5f);
    // The rises are 10, 10, 10, 50, 10, 5 and 5, a total of 100. Only the fourth counter counts as
    // idle, so the 10 in the fifth is busy time, and 50 of 100 gives 0.5.
    EXPECT_FLOAT_EQ (CPUStats::loadBetween (a, { 110, 10, 110, 850, 10, 5, 5 }), 0.5f);
    // Zero elapsed ticks gives 0 instead of a division by zero.
    EXPECT_EQ (CPUStats::loadBetween (a, a), 0.0f);                               // no time in between
    EXPECT_EQ (CPUStats::loadBetween (a, { 90, 0, 100, 900, 0, 0, 0 }), 0.0f);   // a counter went back
}

// Each timer tick compares the fixture's proc/stat with the counters read on the previous tick and
// pushes the result to the screen. An unreadable file reports 0.
TEST_F (ControllerTest, CpuMonitorReportsTheLoadOfEachSecondToTheScreen)
{
    auto& c = start();
    const auto stat = root.get().getChildFile ("proc/stat");
    auto& monitor = c.getCpuStats();
    monitor.timerCallback();
    ASSERT_EQ (gui.cpuLoads.size(), 1u);
    EXPECT_EQ (gui.cpuLoads.back(), 0.0f);   // nothing to compare with yet
    stat.replaceWithText ("cpu  250 0 100 950 0 0 0 0 0 0\n");
    monitor.timerCallback();
    EXPECT_FLOAT_EQ (gui.cpuLoads.back(), 0.5f);
    stat.deleteFile();
    monitor.timerCallback();
    EXPECT_EQ (gui.cpuLoads.back(), 0.0f);
}

TEST_F (ControllerTest, EachSlotsShareOfTheBudgetComesFromItsOwnProcessingTime)
{
    auto& c = start();
    auto& engine = c.getEngine();
    const int rvb = place (ModuleType::RVB, 0);
    const int out = place (ModuleType::OUT, 1);
    c.toggleConnectionWith (rvb);   // both processed
    AudioBlock block (c);
    // A load report closes one interval and starts the next, so this call sets the zero point for
    // the slot ticks.
    c.cpuLoadChanged (0.0f);        // the start of the interval
    for (int i = 0; i < 200; ++i)
        block.run();
    EXPECT_GT (engine.slotProcessingTicks (rvb), 0);
    // Slot 5 holds no module, so it gathers no ticks and gets no share.
    EXPECT_EQ (engine.slotProcessingTicks (5), 0);
    c.cpuLoadChanged (0.3f);
    EXPECT_GT (c.getSlotCpuShare (rvb), 0.0f);
    EXPECT_LT (c.getSlotCpuShare (rvb), 1.0f);
    EXPECT_EQ (c.getSlotCpuShare (5), 0.0f);
    // The share handed to the screen is the same figure the controller returns.
    EXPECT_EQ (gui.slotCpu[(size_t) rvb], c.getSlotCpuShare (rvb));
    EXPECT_GE (c.getSlotCpuShare (out), 0.0f);
    EXPECT_EQ (gui.cpuLoads.back(), 0.3f);
}
} // namespace sonavor::test
