// The controller with its own audio devices on the desk's real clock (jackd's dummy backend
// behind ALSA PCMs named as the board's cards): the devices opened as start-up opens them,
// blocks running through a preset load on the tick, the sample-rate buttons, and a teardown
// that leaves nothing running.
#include "ControllerFixture.h"
#include "devices/DeskSignal.h"
#include "sim/DeskAudio.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <thread>

namespace sonavor::test
{
namespace
{
    const juce::String codec = "ak4458,ak5558,hardware";
    const juce::String gadget = "UAC2,hardware";

    // Start-up's device choices, through the screen's settings strip.
    bool openAsStartUp (Corvel& c, CorvelGUI& screen)
    {
        auto& bar = screen.getAudioSettingsBar();
        bar.setDriverType ("ALSA");
        bar.setSlaveDevice (gadget, juce::sendNotificationSync);
        bar.setMasterDevice (codec, juce::sendNotificationSync);
        bar.setSampleRate ("48000", juce::dontSendNotification);
        bar.setBufferSize ("128", juce::dontSendNotification);
        bool slaveOpened = false, masterOpened = false;
        c.getAudioSettings().openDevices (slaveOpened, masterOpened);
        return slaveOpened && masterOpened;
    }

    // The desk's server must outlive the controller's devices: once it is gone a device's
    // read never returns, and the framework's close then pulls the PCM from under it.
    // Declared after the desk, this closes the controller first however the test ends.
    struct ControllerGoesFirst
    {
        std::unique_ptr<Corvel>& controller;
        ~ControllerGoesFirst() { controller.reset(); }
    };

    // The names of the process's threads, but for the framework's timer thread, which the
    // first message loop starts and which lives as long as the framework.
    juce::StringArray threadsOfThisProcess()
    {
        juce::StringArray names;
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            names.add (task.getChildFile ("comm").loadFileAsString().trim());
        names.removeString ("JUCE Timer");
        names.sort (false);
        return names;
    }

    // Loads nothing, but takes its time for every file a preset names, as a long sample
    // file does; meanwhile it counts the blocks the codec delivers and those the running
    // engine skipped.
    class SlowLoader final : public PresetFileLoader
    {
    public:
        std::atomic<Corvel*> corvel { nullptr };
        std::int64_t blocksDuringLoad = -1;
        std::int64_t skippedDuringLoad = -1;
        bool lockHeldByLoad = false;

        void loadFile (Sonavor&, int, std::string_view, int, const std::string&) override
        {
            auto* c = corvel.load();
            if (c == nullptr)
                return;
            auto& running = c->getEngine();
            lockHeldByLoad = engineLockHeldByCaller (running);
            const auto before = c->getAudioMaster().getCallbackCount();
            const auto skippedBefore = running.getSkippedBlocks();
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            blocksDuringLoad = c->getAudioMaster().getCallbackCount() - before;
            skippedDuringLoad = running.getSkippedBlocks() - skippedBefore;
        }
    };

    // Runs the message loop (the controller's timers) until the step, asked every 10 ms,
    // returns true, or at most limitMs; returns the seconds it ran.
    double runMessageLoopUntil (std::function<bool()> step, int limitMs = 30000)
    {
        struct Poll final : juce::Timer
        {
            std::function<bool()> step;
            void timerCallback() override
            {
                if (step())
                {
                    stopTimer();
                    juce::MessageManager::getInstance()->stopDispatchLoop();
                }
            }
        } poll;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        poll.step = [&] { return step() || juce::Time::getMillisecondCounterHiRes() - start > limitMs; };
        poll.startTimer (10);
        juce::MessageManager::getInstance()->runDispatchLoop();
        poll.stopTimer();
        return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    }
} // namespace

TEST_F (ControllerTest, OwnsTheDevicesOnTheDeskClockThroughAPresetLoadAndTeardown)
{
    sim::DeskAudio desk;
    ASSERT_TRUE (desk.isRunning()) << desk.getError();
    const ControllerGoesFirst closeBeforeTheDesk { corvel };

    ASSERT_NO_FATAL_FAILURE (writeDcPresetToSlot1 ("/nowhere/long.wav"));
    corvel.reset();
    const auto threadsBefore = threadsOfThisProcess();

    SlowLoader slow;
    auto& c = startWithTimers (&slow);
    slow.corvel = &c;
    ASSERT_TRUE (openAsStartUp (c, gui));
    auto* master = c.getAudioSettings().getMasterDevice();
    ASSERT_NE (master, nullptr);
    EXPECT_EQ (c.getAudioMaster().getActiveInputCount(), 16);
    EXPECT_EQ (c.getAudioMaster().getActiveOutputCount(), 8);
    EXPECT_EQ (c.getAudioSlave().getActiveInputCount(), 24);
    EXPECT_EQ (c.getEngine().getBufferSize(), 128);
    EXPECT_TRUE (c.getEngine().workersRunning());

    // The tick loads slot 0 and hands over scope snapshots; once two were shown, slot 1 is
    // chosen, and the loop runs until a snapshot shows it playing.
    float peakBeforeLoad = -1.0f;
    std::int64_t blocksAtChoice = -1;
    const auto blocksAtStart = c.getAudioMaster().getCallbackCount();
    const double seconds = runMessageLoopUntil ([&] {
        if (blocksAtChoice < 0 && gui.scopesShown >= 2)
        {
            peakBeforeLoad = gui.scopeOutputPeak;
            blocksAtChoice = c.getAudioMaster().getCallbackCount();
            c.setCurrentPreset (1.0f);
        }
        return c.getPresetStore().getLoadedPreset() == 1 && gui.scopeOutputPeak > 0.1f;
    });
    const auto blocks = c.getAudioMaster().getCallbackCount() - blocksAtStart;

    EXPECT_TRUE (isClockedRate ((double) blocks, seconds, 48000.0, 128));
    EXPECT_EQ (peakBeforeLoad, 0.0f) << "the empty default plays silence";
    EXPECT_EQ (c.getPresetStore().getLoadedPreset(), 1);
    // The callback never waits for the loader: blocks kept coming while it read the
    // preset, and afterwards the new patch plays. (The load used to hold the engine lock,
    // each of those blocks skipped; it now reads the preset beside the running engine,
    // which renders every one of them.)
    EXPECT_FALSE (slow.lockHeldByLoad);
    EXPECT_EQ (slow.skippedDuringLoad, 0);
    EXPECT_GT (slow.blocksDuringLoad, (std::int64_t) (0.3 * 375 * kShareOnTime)) << "blocks during the load";
    EXPECT_GT (c.getAudioMaster().getCallbackCount(), blocksAtChoice + slow.blocksDuringLoad);
    EXPECT_GT (gui.scopeOutputPeak, 0.1f) << "the DC level of slot 1 reaches output 1";
    EXPECT_EQ (c.getAudioMaster().getStatistics().sizeMismatches, 0);

    corvel.reset();
    EXPECT_EQ (threadsOfThisProcess().joinIntoString (", "), threadsBefore.joinIntoString (", "))
        << "device, engine and timer threads all ended";
    const auto saved = juce::XmlDocument::parse (SettingsFile::settingsFileBelow (base.get()));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("AudioDriverType"), "ALSA");
    EXPECT_EQ (saved->getStringAttribute ("MasterDevice"), codec);
    EXPECT_EQ (saved->getStringAttribute ("SlaveDevice"), gadget);
    EXPECT_EQ (saved->getStringAttribute ("AudioSampleRate"), "48000");
    EXPECT_EQ (saved->getStringAttribute ("AudioBufferSize"), "128");
}

TEST_F (ControllerTest, SavedDevicesReopenWhenTheControllerIsBuilt)
{
    sim::DeskAudio desk;
    ASSERT_TRUE (desk.isRunning()) << desk.getError();
    const ControllerGoesFirst closeBeforeTheDesk { corvel };
    ASSERT_TRUE (openAsStartUp (start(), gui));
    corvel.reset();

    // The settings file read during construction opens both devices again.
    auto& c = start();
    auto* master = c.getAudioSettings().getMasterDevice();
    ASSERT_NE (master, nullptr);
    EXPECT_TRUE (master->isPlaying());
    ASSERT_NE (c.getAudioSettings().getSlaveDevice(), nullptr);
    EXPECT_TRUE (c.getAudioSettings().getSlaveDevice()->isPlaying());
    const auto before = c.getAudioMaster().getCallbackCount();
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_GT (c.getAudioMaster().getCallbackCount(), before);
}

TEST_F (ControllerTest, RateButtonSwitchesTheDevicesAndTheGadget)
{
    sim::DeskAudio desk;
    ASSERT_TRUE (desk.isRunning()) << desk.getError();
    const ControllerGoesFirst closeBeforeTheDesk { corvel };
    // The desk's clock follows the gadget's new rate, as the board's cards do.
    juce::StringArray gadgetCalls;
    gadgetLoader = [&] (const juce::String& product, const juce::String& rate, const juce::String& mask) {
        gadgetCalls.add (product + " " + rate + " " + mask);
        if (! desk.restart (rate.getDoubleValue(), rate == "96000" ? 256 : 128))
            throw juce::String ("desk did not restart: " + desk.getError());
    };
    auto& c = start();
    ASSERT_TRUE (openAsStartUp (c, gui));

    c.globalPageAction (22);   // "96k"
    EXPECT_EQ (gui.lastMessage(), "Switched to 96 kHz");
    EXPECT_EQ (gui.messageDurations.back(), 1000);
    EXPECT_EQ (gui.markedRates, std::vector<int> { 1 });
    EXPECT_EQ (gadgetCalls.joinIntoString ("|"), "1984 96000 65535");
    EXPECT_EQ (c.getEngine().getBufferSize(), 256);
    EXPECT_EQ (c.getAudioMaster().getSampleRate(), 96000.0);
    EXPECT_EQ (c.getAudioSlave().getActiveInputCount(), sim::DeskAudio::gadgetChannels (96000.0));
    const auto before = c.getAudioMaster().getCallbackCount();
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    EXPECT_TRUE (isClockedRate ((double) (c.getAudioMaster().getCallbackCount() - before), 0.5, 96000.0, 256));
}

TEST_F (ControllerTest, FailedRateSwitchIsReportedAndKeepsTheOldRatePlaying)
{
    sim::DeskAudio desk;
    ASSERT_TRUE (desk.isRunning()) << desk.getError();
    const ControllerGoesFirst closeBeforeTheDesk { corvel };
    juce::StringArray gadgetRates;
    gadgetLoader = [&] (const juce::String&, const juce::String& rate, const juce::String&) {
        gadgetRates.add (rate);
        if (rate != "48000")
            throw juce::String ("Failed to write [1983] to idProduct");
    };
    auto& c = start();
    ASSERT_TRUE (openAsStartUp (c, gui));

    c.globalPageAction (23);   // "192k": the gadget refuses
    EXPECT_EQ (gui.lastMessage(), "Failed to switch sample rate");
    EXPECT_EQ (gui.messageDurations.back(), 1000);
    EXPECT_TRUE (gui.markedRates.empty());
    EXPECT_EQ (gadgetRates.joinIntoString (" "), "192000 48000") << "the gadget goes back too";
    EXPECT_EQ (c.getAudioMaster().getSampleRate(), 48000.0);
    EXPECT_EQ (c.getEngine().getBufferSize(), 128);
    const auto before = c.getAudioMaster().getCallbackCount();
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    EXPECT_TRUE (isClockedRate ((double) (c.getAudioMaster().getCallbackCount() - before), 0.5, 48000.0, 128))
        << "the instrument still plays at the old rate";
}
} // namespace sonavor::test
