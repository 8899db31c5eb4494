// Incoming messages: the global input to the MIDI modules' voices, each slot's own input
// to its colour controllers and clock, and malformed messages.
#include "MidiFixtures.h"
#include "engine/AllocationCounter.h"

#include <gtest/gtest.h>

namespace sonavor::test
{
namespace
{
    // The message is built straight from the given bytes, so tests can feed sequences the named
    // factory functions would not make.
    juce::MidiMessage raw (std::initializer_list<juce::uint8> bytes)
    {
        const std::vector<juce::uint8> data (bytes);
        return juce::MidiMessage (data.data(), (int) data.size());
    }

    struct RoutingRig : MidiRig
    {
        // Each rig plugs "Keys" at construction, which makes it the global input. play() sends
        // through that port.
        RoutingRig() { global = plugGlobalInput ("Keys"); }
        void play (const juce::MidiMessage& m) { send (global, m); }
        MidiInputPort* global = nullptr;
    };
} // namespace

TEST (MidiRouting, AChordTakesTheModulesOfItsChannelInSlotOrder)
{
    RoutingRig rig;
    // Notes take free channel-1 voices in ascending slot order: 60 to 4, 64 to 9 and 67 to 20,
    // while 72 finds none.
    for (int slot : { 4, 9, 20 })
        rig.addMidiModule (slot, { 1 });
    rig.addMidiModule (2, { 2 });  // another channel: never takes a channel 1 note

    for (int note : { 60, 64, 67, 72 })
        rig.play (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127));
    EXPECT_EQ (rig.voice (4).note.get(), 60);
    EXPECT_EQ (rig.voice (9).note.get(), 64);
    EXPECT_EQ (rig.voice (20).note.get(), 67);
    EXPECT_EQ (rig.voice (2).gate.get(), 0.0f);
    EXPECT_EQ (rig.midiModule().voices().lastAssignedVoice(), -1);  // the fourth note found no voice
    // A velocity of 127 maps to 1.0.
    EXPECT_FLOAT_EQ (rig.voice (4).velocityOn.get(), 1.0f);

    // A note off nobody holds changes nothing; a held one frees its voice for the next note.
    rig.play (juce::MidiMessage::noteOff (1, 72, (juce::uint8) 64));
    // Slot 9 holds note 64 on channel 1, so a channel-2 note off for 64 must leave it alone.
    rig.play (juce::MidiMessage::noteOff (2, 64, (juce::uint8) 64));
    for (int slot : { 4, 9, 20 })
        EXPECT_EQ (rig.voice (slot).gate.get(), 1.0f);
    rig.play (juce::MidiMessage::noteOff (1, 64, (juce::uint8) 127));
    EXPECT_EQ (rig.voice (9).gate.get(), 0.0f);
    // A note of -1 marks the voice free.
    EXPECT_EQ (rig.voice (9).note.get(), -1);
    EXPECT_FLOAT_EQ (rig.voice (9).velocityOff.get(), 1.0f);
    // The freed slot 9 is the only free channel-1 voice, so the new note takes it.
    rig.play (juce::MidiMessage::noteOn (1, 74, (juce::uint8) 100));
    EXPECT_EQ (rig.voice (9).note.get(), 74);
}

// Every message kind on channel c reaches the voice that channel c's note on started, and
// no voice of another channel, on the first, a middle and the last channel.
TEST (MidiRouting, EachMessageReachesTheVoiceItsChannelsNoteOnStarted)
{
    for (int channel : { 1, 10, 16 })
    {
        SCOPED_TRACE (channel);
        RoutingRig rig;
        // `other` is any channel other than `channel`, so slot 0 can never take the note.
        const int other = channel == 1 ? 2 : 1;
        rig.addMidiModule (0, { other });
        // Slot 1 comes before slot 2, so it takes the note on. Every later message of that channel
        // must follow the note to slot 1.
        rig.addMidiModule (1, { channel, other });  // free for either: the note on takes it
        rig.addMidiModule (2, { channel });
        rig.play (juce::MidiMessage::noteOn (channel, 50, (juce::uint8) 100));
        ASSERT_EQ (rig.voice (1).note.get(), 50);

        // 16383 is the top of the 14-bit pitch wheel, a full bend upward.
        rig.play (juce::MidiMessage::pitchWheel (channel, 16383));
        rig.play (juce::MidiMessage::channelPressureChange (channel, 127));
        rig.play (juce::MidiMessage::controllerEvent (channel, 7, 127));
        EXPECT_NEAR (rig.voice (1).bend.get(), 1.0f, 1.0e-4f);
        EXPECT_FLOAT_EQ (rig.voice (1).pressure.get(), 1.0f);
        EXPECT_FLOAT_EQ (rig.voice (1).controllers[7].get(), 1.0f);
        // Polyphonic aftertouch for the held note also writes pressure, replacing the channel
        // pressure of 1.0 with 0.
        rig.play (juce::MidiMessage::aftertouchChange (channel, 50, 0));
        EXPECT_FLOAT_EQ (rig.voice (1).pressure.get(), 0.0f);
        // Slots 0 and 2 were never given the note, so nothing of this channel may reach them.
        for (int slot : { 0, 2 })
        {
            EXPECT_EQ (rig.voice (slot).bend.get(), 0.0f);
            EXPECT_EQ (rig.voice (slot).pressure.get(), 0.0f);
            EXPECT_EQ (rig.voice (slot).controllers[7].get(), 0.0f);
        }

        rig.play (juce::MidiMessage::noteOff (channel, 50, (juce::uint8) 0));
        EXPECT_EQ (rig.voice (1).gate.get(), 0.0f);
        // After a note off, noteChannel goes back to -1.
        EXPECT_EQ (rig.voice (1).noteChannel.get(), -1);
    }
}

TEST (MidiRouting, ClockAndTransportReachAllSlotsAndSystemExclusiveIsIgnored)
{
    RoutingRig rig;
    rig.addMidiModule (5, { 1 });
    const struct
    {
        juce::MidiMessage message;
        MidiVoiceState::Event event;
    } cases[] = { { juce::MidiMessage::midiClock(), MidiVoiceState::clock },
                  { juce::MidiMessage::midiStart(), MidiVoiceState::start },
                  { juce::MidiMessage::midiContinue(), MidiVoiceState::cont },
                  { juce::MidiMessage::midiStop(), MidiVoiceState::stop } };
    // take() needs a non-const pool. Taking an event also consumes it, so each case checks only
    // its own message.
    auto& pool = const_cast<MidiVoicePool&> (rig.midiModule().voices());
    for (const auto& c : cases)
    {
        rig.play (c.message);
        // Every slot takes the event, not only slot 5, whether or not it holds a MIDI module.
        for (int slot = 0; slot < kNumSlots; ++slot)
            ASSERT_TRUE (pool.voice (slot).take (c.event)) << slot;
    }

    // The bytes between 0xF0 and 0xF7 would read as note on 60, velocity 127, if they were parsed
    // as channel data.
    const juce::uint8 sysEx[] = { 0xF0, 0x90, 0x3C, 0x7F, 0xF7 };  // a note on hidden in it
    rig.play (juce::MidiMessage (sysEx, (int) sizeof (sysEx)));
    // createSysExMessage wraps the three bytes in 0xF0 and 0xF7 itself.
    rig.play (juce::MidiMessage::createSysExMessage (sysEx + 1, 3));
    EXPECT_EQ (rig.voice (5).gate.get(), 0.0f);
}

TEST (MidiRouting, ASlotsOwnInputDrivesItsColourControllersAndClockButNotTheModules)
{
    RoutingRig rig;
    rig.backend.inputs.add ("Pads");
    // List entry 1 selects "Pads" as slot 3's own input.
    rig.ports.comboMidiInSlotChanged (3, 1, "Pads");
    auto* pads = rig.ports.getSlotInput (3);
    ASSERT_NE (pads, nullptr);
    rig.addMidiModule (0, { 1 });
    auto& state = rig.ports.slotState (3);
    state.colourByController = 1;
    state.colourControllers[0] = 20;
    state.colourControllers[1] = 21;
    // Controller 20 is mapped twice, so one message sets both colour 0 and colour 2.
    state.colourControllers[2] = 20;
    state.inputChannel = 4;  // channel 5

    // Channel 5 matches inputChannel 4. Colours 0 and 2 get the value 100, and colourBytes holds
    // it doubled, 200.
    rig.send (pads, juce::MidiMessage::controllerEvent (5, 20, 100));
    rig.send (pads, juce::MidiMessage::controllerEvent (1, 21, 100));  // wrong channel
    rig.send (pads, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_EQ (state.colourValues[0].get(), 100);
    EXPECT_EQ (state.colourBytes[0].get(), 200);
    EXPECT_EQ (state.colourValues[2].get(), 100);
    EXPECT_EQ (state.colourValues[1].get(), 0);
    EXPECT_EQ (rig.voice (0).gate.get(), 0.0f);  // only the global input plays the modules
    // An inputChannel of -1 accepts any channel, so the channel-16 message reaches colour 1.
    state.inputChannel = -1;
    rig.send (pads, juce::MidiMessage::controllerEvent (16, 21, 1));
    EXPECT_EQ (state.colourValues[1].get(), 1);

    // Start ticks at once; then a tick every int(24 x division) clocks, counted mod 3072.
    struct
    {
        float division;
        int clocks;
        int ticks;
    } const cases[] = { { 1.0f, 48, 2 }, { 0.25f, 12, 2 }, { 0.5f, 11, 0 }, { 0.0f, 5, 5 }, { -3.0f, 3, 3 },
                        { std::numeric_limits<float>::quiet_NaN(), 2, 2 } };
    for (const auto& c : cases)
    {
        state.clockDivision = c.division;
        rig.send (pads, juce::MidiMessage::midiStart());
        // Start leaves a tick pending and resets the counter to 0.
        EXPECT_TRUE (state.takeClockTick());
        EXPECT_EQ (state.clockCounter.get(), 0);
        int ticks = 0;
        for (int i = 0; i < c.clocks; ++i)
        {
            rig.send (pads, juce::MidiMessage::midiClock());
            ticks += state.takeClockTick() ? 1 : 0;
        }
        EXPECT_EQ (ticks, c.ticks) << c.division;
    }
    // The last case (NaN, 2 clocks) left the counter at 2, and 3071 more clocks wrap it past 3072.
    state.clockDivision = 1.0f;
    for (int i = 0; i < 3071; ++i)
        rig.send (pads, juce::MidiMessage::midiClock());
    EXPECT_EQ (state.clockCounter.get(), 1);  // (2 + 3071) mod 3072

    // The same device as the global input: both the slot part and the modules.
    rig.ports.tryOpeningMidiInputGlobal ("Pads");
    rig.send (pads, juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100));
    EXPECT_EQ (rig.voice (0).note.get(), 61);
}

TEST (MidiRouting, MalformedMessagesChangeNothingAndNothingAllocates)
{
    RoutingRig rig;
    rig.addMidiModule (0, { 1 });
    // Slot 0 uses "Keys", which is also the global input, so the malformed messages pass both the
    // slot path and the module path.
    rig.ports.comboMidiInSlotChanged (0, 1, "Keys");
    rig.ports.slotState (0).colourByController = 1;
    // A held note before the noise lets the test see that nothing malformed released or changed
    // it.
    rig.play (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));

    // Cut short, no status byte, stray system bytes: each one's own fault, none a crash.
    const std::vector<juce::MidiMessage> malformed { raw ({ 0x90 }),       raw ({ 0x90, 0x3E }), raw ({ 0x80, 0x3C }),
                                                     raw ({ 0xE0, 0x7F }), raw ({ 0xB0, 0x00 }), raw ({ 0xB0 }),
                                                     raw ({ 0xA0, 0x3C }), raw ({ 0xD0 }),       raw ({ 0x3C, 0x00 }),
                                                     raw ({ 0xF7 }),       raw ({ 0xF0 }),       raw ({ 0xF2, 0x01 }) };
    // These messages are built before counting starts, so their own allocations are not counted.
    const auto noteOff = juce::MidiMessage::noteOff (1, 60);
    const auto clock = juce::MidiMessage::midiClock();

    // Any heap allocation while this is in scope fails the test, malformed input included.
    CountingAllocations counting;
    for (const auto& m : malformed)
        rig.play (m);
    // A message with no source port must be dropped, so the note stays held.
    rig.send (nullptr, noteOff);
    // Many clocks check that the clock path does not allocate either.
    for (int i = 0; i < 1000; ++i)
        rig.play (clock);
    EXPECT_EQ (counting.counts().allocations, 0u);

    EXPECT_EQ (rig.voice (0).note.get(), 60);
    EXPECT_EQ (rig.voice (0).gate.get(), 1.0f);
    EXPECT_EQ (rig.voice (0).bend.get(), 0.0f);
    EXPECT_EQ (rig.voice (0).controllers[0].get(), 0.0f);
}
} // namespace sonavor::test
