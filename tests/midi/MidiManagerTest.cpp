// The device poll: list cleaning, change reports and their log, and the framework's own
// devices on a machine without a MIDI system.
#include "CapturingLogger.h"
#include "MidiFixtures.h"

#include <gtest/gtest.h>

namespace sonavor::test
{
namespace
{
    // The listener stores each report's old and new lists, plus what the manager returned as
    // current during the call. That shows whether the report comes before the manager stores the
    // new list.
    struct ListRecorder final : MidiManagerListener
    {
        explicit ListRecorder (MidiManager& m) : manager (m) {}
        void midiOutputsChanged (const juce::StringArray& o, const juce::StringArray& n) override
        {
            outputChanges.push_back ({ o, n });
            currentAtCall = manager.getOutputNames();
        }
        void midiInputsChanged (const juce::StringArray& o, const juce::StringArray& n) override
        {
            inputChanges.push_back ({ o, n });
            currentAtCall = manager.getInputNames();
        }
        MidiManager& manager;
        std::vector<std::pair<juce::StringArray, juce::StringArray>> inputChanges, outputChanges;
        juce::StringArray currentAtCall;
    };
} // namespace

TEST (MidiManager, CleansTheFrameworksVirtualPortsAndMidiThroughAndSortsWithoutCase)
{
    // Four names are dropped: the "Juce Midi" input and output ports, including one with a prefix,
    // and both "Midi Through" spellings. The rest sort without regard to case, so "beta pads"
    // falls between "Alpha Keys" and "zeta Synth", and the accented name comes last.
    const juce::StringArray raw { "zeta Synth", "Juce Midi Input 1", "MIDI THROUGH", "Alpha Keys",
                                  "my Juce Midi Output", "beta pads", "Midi Through Port-0", "Ünïcode «keys» 1:0" };
    // The cleaning is static and needs no backend.
    const auto cleaned = MidiManager::cleanDeviceList (raw);
    EXPECT_EQ (cleaned, (juce::StringArray { "Alpha Keys", "beta pads", "zeta Synth", "Ünïcode «keys» 1:0" }));
}

TEST (MidiManager, ReportsAChangedListWhileTheOldListIsCurrentAndLogsBoth)
{
    ScriptedMidiBackend backend;
    backend.inputs = { "Keys" };
    MidiManager manager (backend);
    ListRecorder listener (manager);
    CapturingLogger log;

    manager.setListener (&listener);  // polls at once
    // The first poll reports the inputs going from empty to { "Keys" }.
    ASSERT_EQ (listener.inputChanges.size(), 1u);
    EXPECT_TRUE (listener.outputChanges.empty());  // no outputs before or after: no change

    backend.inputs = { "Pads", "Keys" };
    // The log is cleared so only this poll's lines are compared.
    log.lines.clear();
    manager.poll();
    ASSERT_EQ (listener.inputChanges.size(), 2u);
    EXPECT_EQ (listener.inputChanges[1].first, (juce::StringArray { "Keys" }));
    EXPECT_EQ (listener.inputChanges[1].second, (juce::StringArray { "Keys", "Pads" }));
    // During the call the manager still returned the old list, so listeners see the report before
    // the swap.
    EXPECT_EQ (listener.currentAtCall, (juce::StringArray { "Keys" }));
    EXPECT_EQ (manager.getInputNames(), (juce::StringArray { "Keys", "Pads" }));
    // The log holds a rule line, the comparison line, the new list and then the old list, each
    // name with two tabs. The new list is already sorted.
    EXPECT_EQ (log.lines, (juce::StringArray { "===================================\n", "newMidiInDevices != midiInDevices\n",
                                               "\tnewMidiInDevices:\n", "\t\tKeys", "\t\tPads", "\tmidiInDevices:\n",
                                               "\t\tKeys" }));

    // The same list in another order is no change; an output list change is reported apart.
    backend.inputs = { "Pads", "Keys", "Juce Midi Input 3" };
    // The outputs go from empty to { "Synth" }.
    backend.outputs = { "Synth" };
    log.lines.clear();
    manager.poll();
    // "Juce Midi Input 3" is cleaned away, and the same names in another order count as no change,
    // so no new input report is made.
    EXPECT_EQ (listener.inputChanges.size(), 2u);
    ASSERT_EQ (listener.outputChanges.size(), 1u);
    EXPECT_EQ (log.lines[1], "newMidiOutDevices != midiOutDevices\n");
}

// The one test of this executable that runs a message loop: the timer really polls.
TEST (MidiManager, APluggedKeyboardBecomesTheGlobalInputAtTheNextPoll)
{
    // Brings up the message thread here and shuts it down whole (the timer thread too).
    const juce::ScopedJuceInitialiser_GUI messageThread;
    auto* messageManager = juce::MessageManager::getInstance();
    {
        MidiRig rig;
        rig.manager.startPolling();
        // A real poll interval of 250 ms; the Watch below allows up to 3 s for one.
        EXPECT_EQ (rig.manager.getTimerInterval(), 250);
        rig.backend.inputs.add ("Keys");

        // Watch runs every 5 ms on the message thread. It stops the dispatch loop once a global
        // input exists or after 3 s, so the test ends either way.
        struct Watch final : juce::Timer
        {
            explicit Watch (MidiPorts& p) : ports (p) { startTimer (5); }
            void timerCallback() override
            {
                if (ports.getGlobalInput() != nullptr || juce::Time::getMillisecondCounter() - started > 3000)
                    juce::MessageManager::getInstance()->stopDispatchLoop();
            }
            MidiPorts& ports;
            juce::uint32 started = juce::Time::getMillisecondCounter();
        } watch (rig.ports);
        // This blocks, running timers including the manager's poll, until Watch stops it.
        messageManager->runDispatchLoop();
        EXPECT_EQ (rig.ports.getMidiInputNameGlobal(), "Keys");
    }
}

TEST (MidiManager, FrameworkDevicesWithoutAMidiSystemListNothingAndOpenNothing)
{
    // The framework backend lists real system devices, so this test expects a machine with no MIDI
    // system.
    JuceMidiPortBackend backend;
    MidiManager manager (backend);
    ListRecorder listener (manager);
    manager.setListener (&listener);
    EXPECT_TRUE (manager.getInputNames().isEmpty());
    // The list goes from empty to empty, so nothing is reported.
    EXPECT_TRUE (listener.inputChanges.empty());

    struct Nobody final : MidiInputReceiver
    {
        void handleIncomingMidiMessage (MidiInputPort*, const juce::MidiMessage&) override {}
    } nobody;
    // Names the backend does not list open nothing.
    EXPECT_EQ (backend.openInput ("Keys", nobody), nullptr);
    EXPECT_EQ (backend.openOutput ("Keys"), nullptr);
}
} // namespace sonavor::test
