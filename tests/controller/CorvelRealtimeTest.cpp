// The controller in the audio loop: no allocation in its master callback with the front
// panel's encoders read and dispatched by the mapping, refresh flags marked,
// the scope hand-off and a patch of object-owning modules; and a whole construct, run,
// destroy cycle with the timers firing on the message loop while blocks run.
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
TEST_F (ControllerTest, AudioPathWithTheControllerAllocatesNothing)
{
    writeWav (samples.getChildFile ("loop.wav"), rampAudio (2, 4000));
    // The panel's encoders turn on every page the dispatch serves.
    virtualpanel::VirtualPanelNodes nodes;
    juce::String error;
    ASSERT_TRUE (nodes.create (SystemRoot (root.get()), error)) << error;
    auto& c = start();
    c.timerCallback();   // the start-up preset, loaded before the patch is built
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
    const int lfo = engine.patch().cell (4, 0);
    const int mtq = place (ModuleType::MTQ, 5);
    c.selectSlot (out);
    c.networkPageAction (9);
    loader.loadFile (engine, 1, "sample", 0, "loop.wav");
    AudioBlock block (c);
    for (int i = 0; i < 50; ++i)
        block.run();

    struct Page
    {
        SubEditorType type;
        int legendPage;
        int slot;
    };
    const Page pages[] = { { SubEditorType::Proc, 0, lfo }, { SubEditorType::Proc, 0, mtq }, { SubEditorType::FX, 1, out },
                           { SubEditorType::FX, 0, out },   { SubEditorType::Network, 0, out }, { SubEditorType::Depth, 1, lfo } };
    std::int64_t stampUs = 0;
    test::AllocationCounts total;
    for (int round = 0; round < 20; ++round)
    {
        const auto& page = pages[(size_t) round % std::size (pages)];
        gui.editorType = page.type;
        gui.encoderPage = page.legendPage;
        c.selectSlot (page.slot);
        // Fast turns on all four encoders, read during the counted blocks.
        for (int encoder = 0; encoder < kNumEncoders; ++encoder)
            for (int detent = 0; detent < 3; ++detent)
            {
                stampUs += 2000;
                ASSERT_TRUE (nodes.writeDetent (encoder, round % 3 == 2 ? -1 : 1,
                                                { (time_t) (stampUs / 1000000), (suseconds_t) (stampUs % 1000000) }));
            }
        c.timerCallback();   // message thread: may allocate, not counted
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
    EXPECT_FALSE (gui.refreshedParameters.empty());
    // The turns arrived: the LFO's frequency and a macro level moved.
    EXPECT_NE (engine.getParameter (lfo, "freq", 0).value_or (440.0), 440.0);
    EXPECT_NE (engine.getMacroLevel (0), 0.0f);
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
