// Shared ports, the global and per-slot selections, unplugging, and the reopen after a
// preset load.
#include "CapturingLogger.h"
#include "MidiFixtures.h"

#include <gtest/gtest.h>

namespace sonavor::test
{
TEST (MidiPorts, APluggedDeviceBecomesTheGlobalInputAndTheOldOneStaysOpen)
{
    MidiRig rig;
    CapturingLogger log;
    // This plugs the device, polls, and returns the port the poll opened.
    auto* keys = rig.plugGlobalInput ("Keys");
    ASSERT_NE (keys, nullptr);
    EXPECT_EQ (rig.ports.getMidiInputNameGlobal(), "Keys");
    // The cast is valid because the scripted backend creates each port. `started` shows the port
    // was started after opening.
    EXPECT_TRUE (static_cast<ScriptedMidiBackend::Input*> (keys)->started);
    // The poll selects "Keys" on the screen, and the recording screen reports that back through
    // comboMidiInGlobalChanged, as the log shows.
    EXPECT_TRUE (log.lines.contains ("comboMidiInGlobalChanged: calling tryOpeningMidiInputGlobal for Keys"));
    EXPECT_TRUE (log.lines.contains ("tryOpeningMidiInputGlobal: opened Keys"));
    EXPECT_EQ (rig.screen.inputList, (juce::StringArray { "Keys" }));
    // The list id is index + 1: "Keys" at index 0 gives 1.
    EXPECT_EQ (rig.screen.inputOpenMarks.back(), std::make_pair (1, true));

    rig.ports.announceGlobalInputChange();
    ASSERT_EQ (rig.screen.messages.size(), 1u);
    EXPECT_EQ (rig.screen.messages[0], std::make_pair (juce::String ("Connected Keys"), 2000));
    // The global input has not changed since the last announcement, so no second message is shown.
    rig.ports.announceGlobalInputChange();
    EXPECT_EQ (rig.screen.messages.size(), 1u);  // announced once

    auto* pads = rig.plugGlobalInput ("Pads");
    EXPECT_NE (pads, keys);
    EXPECT_EQ (rig.ports.getMidiInputNameGlobal(), "Pads");
    // "Keys" stays open beside "Pads": two ports.
    EXPECT_EQ (rig.ports.numOpenInputs(), 2);

    // A poll that changes nothing about the inputs keeps the global input.
    rig.backend.outputs.add ("Synth");
    // Only the outputs changed, so the global input is not replaced.
    rig.manager.poll();
    EXPECT_EQ (rig.ports.getMidiInputNameGlobal(), "Pads");
}

TEST (MidiPorts, OnePortPerDeviceSharedByTheGlobalInputAndEverySlot)
{
    MidiRig rig;
    auto* keys = rig.plugGlobalInput ("Keys");
    // Both slots reuse the open "Keys" port instead of opening another.
    rig.ports.comboMidiInSlotChanged (3, 1, "Keys");
    rig.ports.comboMidiInSlotChanged (9, 1, "Keys");
    CapturingLogger log;
    // Opening an already open device returns true and reuses the port.
    EXPECT_TRUE (rig.ports.tryOpeningMidiInputGlobal ("Keys"));
    EXPECT_TRUE (log.lines.contains ("tryOpeningMidiInputGlobal: device Keys already open, reusing"));
    EXPECT_EQ (rig.ports.getSlotInput (3), keys);
    EXPECT_EQ (rig.ports.getSlotInput (9), keys);
    // The backend was asked to open "Keys" once in all.
    EXPECT_EQ (rig.backend.inputsOpened["Keys"], 1);

    rig.backend.outputs = { "Synth" };
    rig.manager.poll();  // the new output becomes the global output
    // The global output and two slots share one "Synth" port, which the backend opened once.
    rig.ports.comboMidiOutSlotChanged (3, 1, "Synth");
    rig.ports.comboMidiOutSlotChanged (4, 1, "Synth");
    EXPECT_TRUE (rig.ports.hasGlobalOutput());
    EXPECT_EQ (rig.backend.outputsOpened["Synth"], 1);
    EXPECT_EQ (rig.ports.numOpenOutputs(), 1);
    EXPECT_TRUE (rig.ports.sendToSlotOutput (4, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    // Slot 5 has no output, so sending to it returns false.
    EXPECT_FALSE (rig.ports.sendToSlotOutput (5, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));

    // Entry 0 takes a slot off its device; the port stays for the others.
    rig.ports.comboMidiInSlotChanged (9, 0, MidiPorts::kNoDeviceName);
    EXPECT_EQ (rig.ports.getSlotInput (9), nullptr);
    EXPECT_EQ (rig.ports.getSlotInputName (9), MidiPorts::kNoDeviceName);
    // The port stays because the global input and slot 3 still use it.
    EXPECT_EQ (rig.ports.numOpenInputs(), 1);
}

TEST (MidiPorts, AnUnpluggedDeviceIsClosedAndClearedFromEveryUser)
{
    MidiRig rig;
    rig.backend.outputs = { "Synth" };
    auto* keys = rig.plugGlobalInput ("Keys");
    rig.ports.comboMidiInSlotChanged (2, 1, "Keys");
    rig.ports.comboMidiOutSlotChanged (2, 1, "Synth");
    rig.ports.announceGlobalInputChange();
    ASSERT_NE (keys, nullptr);

    rig.backend.inputs.clear();
    rig.backend.outputs.clear();
    // Both lists are empty at this poll, so each port is closed exactly once.
    rig.manager.poll();
    EXPECT_EQ (rig.backend.inputsClosed["Keys"], 1);
    EXPECT_EQ (rig.backend.outputsClosed["Synth"], 1);
    EXPECT_EQ (rig.ports.getGlobalInput(), nullptr);
    // After an unplug the name is empty, not kNoDeviceName.
    EXPECT_EQ (rig.ports.getMidiInputNameGlobal(), "");
    EXPECT_EQ (rig.ports.getSlotInput (2), nullptr);
    EXPECT_EQ (rig.ports.getSlotInputName (2), "");
    EXPECT_FALSE (rig.ports.hasSlotOutput (2));
    EXPECT_FALSE (rig.ports.hasGlobalOutput());
    EXPECT_EQ (rig.ports.numOpenInputs(), 0);

    rig.ports.announceGlobalInputChange();
    // The announcement reports the loss with the old device's name.
    EXPECT_EQ (rig.screen.messages.back(), std::make_pair (juce::String ("Disconnected Keys"), 2000));

    // A message of the vanished port that was already under way changes nothing.
    rig.addMidiModule (0, { 1 });
    // "keys" now names a port that has been closed. A message tagged with it must not reach the
    // modules.
    rig.send (keys, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_EQ (rig.voice (0).gate.get(), 0.0f);

    // Plugged in again (a rename is an unplug and a plug): the global input once more.
    rig.plugGlobalInput ("Keys 2");
    EXPECT_EQ (rig.ports.getMidiInputNameGlobal(), "Keys 2");
    rig.ports.announceGlobalInputChange();
    EXPECT_EQ (rig.screen.messages.back().first, "Connected Keys 2");
}

TEST (MidiPorts, DevicesThatAreMissingOrRefuseShowTheirMessageAndFallBackToNone)
{
    MidiRig rig;
    auto* keys = rig.plugGlobalInput ("Keys");
    rig.backend.inputs.add ("Busy");
    rig.backend.outputs = { "Busy Out" };
    rig.backend.refusing = { "Busy", "Busy Out" };
    CapturingLogger log;

    // "Busy" is listed but refuses to open. The message uses list entry 2 and shows for 1000 ms.
    rig.ports.comboMidiInGlobalChanged (2, "Busy");
    EXPECT_EQ (rig.screen.messages.back().first, "Failed to open input 2: in use or not found: Busy");
    EXPECT_EQ (rig.screen.messages.back().second, 1000);
    EXPECT_EQ (rig.screen.inputOpenMarks.back(), std::make_pair (2, false));
    EXPECT_TRUE (log.lines.contains ("tryOpeningMidiInputGlobal: failed to open Busy"));
    // A failed open leaves "Keys" as the global input.
    EXPECT_EQ (rig.ports.getGlobalInput(), keys);  // the previous choice stays

    // "Gone" is not in the backend's list, so the failure is logged as not found; entry 7 is just
    // the id passed along.
    rig.ports.comboMidiInGlobalChanged (7, "Gone");
    EXPECT_TRUE (log.lines.contains ("tryOpeningMidiInputGlobal: device with name Gone not found in device list!"));

    rig.ports.comboMidiOutGlobalChanged (1, "Busy Out");
    EXPECT_EQ (rig.screen.messages.back().first, "Failed to open output 1: in use or not found: Busy Out");
    EXPECT_EQ (rig.screen.outputOpenMarks.back(), std::make_pair (1, false));

    rig.ports.comboMidiInSlotChanged (5, 1, "Keys");
    // Slot 5 first had "Keys". After the failed switch it falls back to none, not to "Keys".
    rig.ports.comboMidiInSlotChanged (5, 2, "Busy");
    EXPECT_EQ (rig.screen.messages.back().first,
               "Failed to open MIDI Input: device in use by other application or not found in device list!");
    EXPECT_EQ (rig.ports.getSlotInputName (5), MidiPorts::kNoDeviceName);
    EXPECT_EQ (rig.ports.getSlotInput (5), nullptr);

    rig.ports.comboMidiOutSlotChanged (5, 1, "Busy Out");
    EXPECT_EQ (rig.screen.messages.back().first,
               "Failed to open MIDI Output: device in use by other application or not found in device list!");
    EXPECT_EQ (rig.ports.getSlotOutputName (5), MidiPorts::kNoDeviceName);
    EXPECT_FALSE (rig.ports.hasSlotOutput (5));

    // Choosing "none" for the global input leaves no global input.
    rig.ports.comboMidiInGlobalChanged (0, MidiPorts::kNoDeviceName);
    // Entry 0 clears the global input, and its name reads as empty.
    EXPECT_EQ (rig.ports.getGlobalInput(), nullptr);
    EXPECT_EQ (rig.ports.getMidiInputNameGlobal(), "");
}

TEST (MidiPorts, ReopenAfterAPresetLoadWarnsOnceHoweverManySlotsFail)
{
    MidiRig rig;
    rig.backend.inputs = { "Keys" };
    rig.backend.outputs = { "Synth" };
    // The poll opens "Keys" and "Synth" globally. The warnings are cleared so only the reopen
    // warnings are counted.
    rig.manager.poll();
    rig.screen.warnings.clear();

    // setSlotInputName stores only the name, as a preset load does. The reopen calls below do the
    // opening.
    for (int slot : { 1, 2, 3 })
        rig.ports.setSlotInputName (slot, "Absent Keys");
    rig.ports.setSlotInputName (4, "Keys");
    rig.ports.setSlotInputName (5, MidiPorts::kNoDeviceName);
    rig.ports.setSlotOutputName (6, "Absent Synth");
    rig.ports.setSlotOutputName (7, "Absent Synth");
    rig.ports.setSlotOutputName (8, "Synth");

    // Both return false if any slot fails. Three inputs fail but only one input warning is given,
    // and one for outputs.
    EXPECT_FALSE (rig.ports.reopenSlotInputs());
    EXPECT_FALSE (rig.ports.reopenSlotOutputs());
    EXPECT_EQ (rig.screen.warnings,
               (juce::StringArray {
                   "Failed to open one or more MIDI inputs: they might be in use by another application or were not found in the device list!",
                   "Failed to open one or more MIDI outputs: they might be in use by another application or were not found in the device list!" }));
    EXPECT_NE (rig.ports.getSlotInput (4), nullptr);
    EXPECT_EQ (rig.ports.getSlotInput (1), nullptr);
    EXPECT_EQ (rig.ports.getSlotInputName (1), "Absent Keys");  // kept for a later reopen
    EXPECT_TRUE (rig.ports.hasSlotOutput (8));
    EXPECT_FALSE (rig.ports.hasSlotOutput (6));

    // Everything present: no warning. A global input that cannot be opened warns too.
    rig.backend.inputs.add ("Absent Keys");
    rig.screen.warnings.clear();
    // "Absent Keys" now exists, so every named slot opens and no warning is given.
    EXPECT_TRUE (rig.ports.reopenSlotInputs());
    EXPECT_TRUE (rig.screen.warnings.isEmpty());
    EXPECT_NE (rig.ports.getSlotInput (1), nullptr);

    // A global input that cannot be opened again warns as well.
    EXPECT_TRUE (rig.ports.tryOpeningMidiInputGlobal ("Keys"));
    // Slot 4 is cleared so only the global input still depends on "Keys".
    rig.ports.setSlotInputName (4, "");
    // No poll follows, so the ports still hold "Keys" while the backend no longer lists it.
    rig.backend.inputs.removeString ("Keys");  // gone before the next poll
    // The reopen also retries the global input by name. That fails here and gives exactly one
    // warning.
    EXPECT_FALSE (rig.ports.reopenSlotInputs());
    EXPECT_EQ (rig.screen.warnings.size(), 1);
}
} // namespace sonavor::test
