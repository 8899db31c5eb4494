// The controller in the audio loop: no allocation in its master callback with the front
// panel's encoders read and dispatched, refresh flags marked, the scope hand-off and a patch
// of object-owning modules; and a whole construct, run, destroy cycle with the timers firing
// on the message loop while blocks run.
#include "AudioBlock.h"
#include "ControllerFixture.h"

#include "engine/AllocationCounter.h"
#include "media/MediaTestSupport.h"
#include "tools/virtual-panel/VirtualPanelNodes.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

namespace sonavor::test
{
namespace
{
    // The encoder dispatch's part on the audio thread: each turn marks the column's value
    // for redisplay.
    struct MarkingDispatch final : EncoderListener
    {
        explicit MarkingDispatch (Corvel& c) : corvel (c) {}
        void encoderMoved (int encoder, float, bool) override
        {
            corvel.markParameterChanged (8 + encoder);
            moves.fetch_add (1, std::memory_order_relaxed);
        }
        Corvel& corvel;
        std::atomic<int> moves { 0 };
    };
} // namespace

TEST_F (ControllerTest, AudioPathWithTheControllerAllocatesNothing)
{
    virtualpanel::VirtualPanelNodes nodes;
    juce::String error;
    ASSERT_TRUE (nodes.create (SystemRoot (root.get()), error)) << error;
    writeWav (samples.getChildFile ("loop.wav"), rampAudio (2, 4000));
    auto& c = start();
    MarkingDispatch dispatch (c);
    c.setEncoderDispatch (&dispatch);
    auto& engine = c.getEngine();
    const int out = place (ModuleType::OUT, 0);
    for (int i = 0; i < 4; ++i)
    {
        const int type = std::array { ModuleType::SAM, ModuleType::DLY, ModuleType::RVB, ModuleType::LFO }[(size_t) i];
        const int slot = place (type, i + 1);
        c.networkPageAction (9);   // default routing: output 0 to "OUT: In1"
        c.selectSlot (out);
        c.toggleConnectionWith (slot);
    }
    c.selectSlot (out);
    c.networkPageAction (9);
    loader.loadFile (engine, 1, "sample", 0, "loop.wav");
    AudioBlock block (c);
    for (int i = 0; i < 50; ++i)
        block.run();

    test::AllocationCounts total;
    for (int round = 0; round < 20; ++round)
    {
        // Message thread: may allocate, not counted. A detent of one encoder is waiting
        // in the panel's device node for the next block.
        c.timerCallback();
        const timeval stamp { (time_t) (1700000000 + round), 0 };
        ASSERT_TRUE (nodes.writeDetent (round % 4, round % 2 == 0 ? 1 : -1, stamp));
        CountingAllocations counting;
        for (int i = 0; i < 16; ++i)
            block.run (i % 8, 0.1f);
        while (engine.cycleInFlight())
            std::this_thread::yield();
        const auto counts = counting.counts();
        total.allocations += counts.allocations;
        total.deallocations += counts.deallocations;
    }
    EXPECT_EQ (total.allocations, 0u);
    EXPECT_EQ (total.deallocations, 0u);
    EXPECT_GT (gui.scopesShown, 0);
    EXPECT_GT (dispatch.moves.load(), 0);
    c.timerCallback();
    EXPECT_NE (std::find (gui.refreshedParameters.begin(), gui.refreshedParameters.end(), 8), gui.refreshedParameters.end())
        << "encoder 0's mark became a redisplay";
    c.setEncoderDispatch (nullptr);
}

TEST_F (ControllerTest, ConstructRunDestroyWithTimersAndBlocksRunning)
{
    startWithTimers();
    auto& c = *corvel;
    place (ModuleType::LFO, 0);
    place (ModuleType::OUT, 1);
    c.toggleConnectionWith (0);
    AudioBlock block (c);
    std::atomic<bool> running { true };
    std::thread audio ([&] {
        for (int i = 0; running.load(); ++i)
        {
            block.run (i % 64);
            std::this_thread::sleep_for (std::chrono::microseconds (2667));
        }
    });

    // The message loop runs the 30 ms tick and the 1 s CPU monitor; a preset choice and an
    // edit arrive in the middle, as from the screen.
    juce::Timer::callAfterDelay (200, [&] { c.setCurrentPreset (0.0f); c.networkPageAction (2); });
    juce::Timer::callAfterDelay (1300, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();

    running = false;
    audio.join();
    EXPECT_EQ (gui.tempo, 120.0f);
    EXPECT_FALSE (gui.cpuLoads.empty());
    EXPECT_GT (gui.scopesShown, 0);
    corvel.reset();
    EXPECT_EQ (gui.listener, nullptr);
    // The settings were saved on the way out.
    EXPECT_TRUE (SettingsFile::settingsFileBelow (base.get()).existsAsFile());
}
} // namespace sonavor::test
