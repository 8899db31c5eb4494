// The 30 ms tick through the recording screen: key hand-off, preset loading under the
// engine lock while blocks run, refresh flags, MIDI messages, page keys and the scope.
#include "AudioBlock.h"
#include "ControllerFixture.h"

#include <atomic>
#include <deque>
#include <thread>

namespace sonavor::test
{
namespace
{
    class FakeKeys final : public PanelKeySource, public PanelKeyHandler
    {
    public:
        std::deque<std::uint64_t> matrixEvents, pushEvents;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> matrixCalls, pushCalls;

        bool readKeyMatrix (std::uint64_t& mask) override { return take (matrixEvents, mask); }
        bool readPushKeys (std::uint64_t& mask) override { return take (pushEvents, mask); }
        void keyMatrixChanged (std::uint64_t o, std::uint64_t n) override { matrixCalls.push_back ({ o, n }); }
        void pushKeysChanged (std::uint64_t o, std::uint64_t n) override { pushCalls.push_back ({ o, n }); }

    private:
        static bool take (std::deque<std::uint64_t>& q, std::uint64_t& mask)
        {
            if (q.empty())
                return false;
            mask = q.front();
            q.pop_front();
            return true;
        }
    };

    // Records, for every file a preset names, whether another thread could have taken
    // the running engine's lock at that moment.
    class LockProbeLoader final : public PresetFileLoader
    {
    public:
        std::vector<bool> lockHeld;
        Sonavor* running = nullptr;
        void loadFile (Sonavor&, int, std::string_view, int, const std::string&) override
        {
            lockHeld.push_back (engineLockHeldByCaller (*running));
        }
    };
} // namespace

TEST_F (ControllerTest, TickReadsOneEventPerKeyGroupAndHandsItToTheKeyMapping)
{
    auto& c = start();
    FakeKeys keys;
    c.setPanelKeys (&keys, &keys);
    keys.matrixEvents = { 4, 0 };
    keys.pushEvents = { 1 };
    c.timerCallback();
    ASSERT_EQ (keys.matrixCalls.size(), 1u);
    EXPECT_EQ (keys.matrixCalls[0], std::make_pair (std::uint64_t { 0 }, std::uint64_t { 4 }));
    ASSERT_EQ (keys.pushCalls.size(), 1u);
    c.timerCallback();
    ASSERT_EQ (keys.matrixCalls.size(), 2u);
    EXPECT_EQ (keys.matrixCalls[1], std::make_pair (std::uint64_t { 4 }, std::uint64_t { 0 }));
    c.timerCallback();
    EXPECT_EQ (keys.matrixCalls.size(), 2u);

    // The push keys are not handled on the other hardware variant.
    gui.hardwareVariant = 0;
    keys.pushEvents = { 0 };
    c.timerCallback();
    EXPECT_EQ (keys.pushCalls.size(), 1u);

    // A pending confirmation lets through only its own key; any other key cancels it
    // and does nothing else.
    gui.hardwareVariant = 1;
    c.networkPageAction (7);
    keys.matrixEvents = { 1u << 6 };
    c.timerCallback();
    EXPECT_EQ (keys.matrixCalls.size(), 2u);
    EXPECT_FALSE (c.isEraseArmed());
    c.networkPageAction (7);
    keys.matrixEvents = { 0, 4 };
    c.timerCallback();   // a release: nothing
    c.timerCallback();   // the erase key again: handed on
    EXPECT_EQ (keys.matrixCalls.size(), 3u);
    EXPECT_TRUE (c.isEraseArmed());
    c.setPanelKeys (nullptr, nullptr);
}

// A chosen preset used to load under the engine lock, the blocks meanwhile skipped; it
// is now read beside the running engine, whose lock stays free and whose blocks go on,
// and the new patch is taken in between two blocks.
TEST_F (ControllerTest, ChosenPresetLoadsBesideTheEngineWhileBlocksRun)
{
    ASSERT_NO_FATAL_FAILURE (writeDcPresetToSlot1 ("/nowhere/x.wav"));

    LockProbeLoader probe;
    start (&probe);
    auto& c = *corvel;
    probe.running = &c.getEngine();
    c.timerCallback();   // slot 0: the empty default
    AudioBlock block (c);
    std::atomic<bool> running { true };
    std::atomic<float> lastOutput { 0.0f };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        while (running.load())
        {
            block.run();
            lastOutput.store (block.output (0));
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });
    while (blocks.load() < 10)
        std::this_thread::yield();
    EXPECT_EQ (lastOutput.load(), 0.0f);

    // Two choices within one tick: only the last is loaded.
    const int loadsBefore = gui.patchViewChanges;
    c.setCurrentPreset (2.0f);
    c.setCurrentPreset (1.0f);
    c.timerCallback();
    EXPECT_EQ (gui.patchViewChanges, loadsBefore + 1);
    EXPECT_EQ (c.getPresetStore().getLoadedPreset(), 1);
    ASSERT_FALSE (probe.lockHeld.empty());
    EXPECT_FALSE (probe.lockHeld.front());

    const int after = blocks.load();
    while (blocks.load() < after + 20)
        std::this_thread::yield();
    running = false;
    audio.join();
    EXPECT_GT (lastOutput.load(), 0.1f);
}

TEST_F (ControllerTest, RefreshFlagsFromTheAudioThreadBecomeScreenUpdates)
{
    auto& c = start();
    c.timerCallback();
    ASSERT_EQ (c.getNumUpdateFlags(), 24 * 8);
    const int vca = place (ModuleType::VCA, 0);
    const auto steps = c.getEditHistory().undoSteps();
    gui.refreshedParameters.clear();

    std::thread audio ([&] {
        c.getEngine().setParameter (vca, "vaGain", 0, 0.9);
        c.markParameterChanged (3);
        c.markParameterChanged (17);
        c.markParameterChanged (17);
        c.markParameterChanged (-1);    // outside the table: ignored
        c.markParameterChanged (24 * 8);
    });
    audio.join();
    c.setModified (false);
    c.timerCallback();
    EXPECT_EQ (gui.refreshedParameters, (std::vector<int> { 3, 17 }));
    EXPECT_TRUE (c.isModified());
    EXPECT_TRUE (gui.modifiedShown);
    // The turn becomes one undo step once a tick passes without another.
    EXPECT_EQ (c.getEditHistory().undoSteps(), steps);
    c.timerCallback();
    EXPECT_TRUE (gui.refreshedParameters.size() == 2);
    EXPECT_EQ (c.getEditHistory().undoSteps(), steps + 1);
}

TEST_F (ControllerTest, MidiInputConnectAndDisconnectAreAnnouncedForTwoSeconds)
{
    midi.inputs = { "Keystep" };
    auto& c = start();
    c.timerCallback();
    gui.clear();
    c.globalMidiInputChosen (1, "Keystep");
    c.timerCallback();
    EXPECT_EQ (gui.lastMessage(), "Connected Keystep");
    EXPECT_EQ (gui.messageDurations.back(), 2000);
    c.timerCallback();
    EXPECT_EQ (gui.messages.size(), 1);
    // The device goes away: the poll closes it.
    midi.inputs.clear();
    c.getMidiManager().poll();
    c.timerCallback();
    EXPECT_EQ (gui.lastMessage(), "Disconnected Keystep");
    EXPECT_EQ (c.getMidiInputNameGlobal(), "");
}

TEST_F (ControllerTest, TeardownClosesMidiInputsThenOutputsAndSavesTheChoices)
{
    midi.inputs = { "Keystep" };
    midi.outputs = { "Synth" };
    auto& c = start();
    c.globalMidiInputChosen (1, "Keystep");
    c.globalMidiOutputChosen (1, "Synth");
    EXPECT_EQ (midi.inputsOpened["Keystep"], 1);
    EXPECT_EQ (midi.outputsOpened["Synth"], 1);
    corvel.reset();
    EXPECT_EQ (midi.inputsClosed["Keystep"], 1);
    EXPECT_EQ (midi.outputsClosed["Synth"], 1);

    // The next start reads them back and opens them again.
    start();
    EXPECT_EQ (corvel->getMidiInputNameGlobal(), "Keystep");
    EXPECT_EQ (corvel->getMidiOutputNameGlobal(), "Synth");
    EXPECT_EQ (midi.inputsOpened["Keystep"], 2);
}

TEST_F (ControllerTest, PageChangesTellWhichStepsThePushKeysAddress)
{
    auto& c = start();
    gui.encoderPage = 3;
    c.timerCallback();
    c.timerCallback();
    gui.encoderPage = 0;
    c.timerCallback();
    EXPECT_EQ (gui.stepKeys, (std::vector<std::pair<int, int>> { { 8, 12 }, { -1, -1 } }));
}

TEST_F (ControllerTest, ScopeSnapshotIsHandedOverOncePerRequest)
{
    auto& c = start();
    AudioBlock block (c);
    block.run (-1, 0.25f);   // nothing asked for yet
    c.timerCallback();
    EXPECT_EQ (gui.scopesShown, 0);
    block.run (-1, 0.5f);    // fills the snapshot asked for by the tick
    block.run (-1, 0.75f);   // not asked for again until the snapshot is taken
    c.timerCallback();
    EXPECT_EQ (gui.scopesShown, 1);
    EXPECT_EQ (gui.scopeSamples, AudioBlock::kBlock);
    EXPECT_EQ (gui.scopeFirstInput, 0.5f);
    c.timerCallback();
    EXPECT_EQ (gui.scopesShown, 1);
    // The route counters of the current slot are shown every tick.
    place (ModuleType::LFO, 0);
    c.timerCallback();
    EXPECT_EQ (gui.routeCounters.size(), (size_t) kNumTargets);
}
} // namespace sonavor::test
