// Messages on the MIDI thread while the engine renders and the message thread replugs
// devices and changes selections: no data race, no lost voice state, no stall.
#include "MidiFixtures.h"
#include "engine/EngineHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace sonavor::test
{
TEST (MidiStress, HundredsOfThousandsOfMessagesWhileTheEngineRuns)
{
    // The MIDI thread stops at whichever comes first, all 300000 messages or the 4 second
    // deadline; the checks below only ask for more than 10000, so a slow machine still passes on
    // the deadline.
    constexpr int kMessages = 300000;
    constexpr auto kTimeLimit = std::chrono::seconds (4);

    QuietLogger quiet;
    EngineHarness harness;
    auto& engine = harness.engine;
    // The voices checked at the end of the test are read from this module, the one the sink below
    // feeds.
    auto& module = static_cast<MidiModule&> (engine.processor (ModuleType::MIDI));
    EngineMidiVoiceSink sink (module);
    ScriptedMidiBackend backend;
    RecordingMidiScreen screen;
    MidiPorts ports (backend, screen, sink);
    // Set after construction because the ports object takes the screen when it is built, and the
    // screen needs a pointer back to the ports.
    screen.ports = &ports;
    MidiManager manager (backend);
    manager.setListener (&ports);

    // Eight MIDI modules in slots 0-7, the same eight slots the message thread cycles through with
    // round % 8 and the final loop checks.
    for (int slot = 0; slot < 8; ++slot)
    {
        harness.addModule (slot, ModuleType::MIDI);
        engine.patch().place (slot, slot, 0);
    }
    backend.inputs = { "Keys" };
    // One poll with the single input listed lets the manager report it to the ports, which is why
    // the global input can be asserted non-null next.
    manager.poll();
    auto* keys = ports.getGlobalInput();
    ASSERT_NE (keys, nullptr);
    for (int slot = 0; slot < 4; ++slot)
        ports.comboMidiInSlotChanged (slot, 1, "Keys");

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    // Renders a block about every 500 us until told to stop; the block count shows rendering kept
    // going beside the other two threads.
    std::thread audio ([&] {
        while (! stop.load())
        {
            harness.runBlock();
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    std::atomic<int> sent { 0 };
    std::thread midi ([&] {
        // A fixed seed gives the same message sequence on every run. Channels 1-4 and notes 48-71
        // keep the range narrow, so note-offs and aftertouch often land on notes that are held.
        juce::Random random (18);
        for (int i = 0; i < kMessages && std::chrono::steady_clock::now() < deadline; ++i)
        {
            const int channel = 1 + random.nextInt (4);
            const int note = 48 + random.nextInt (24);
            juce::MidiMessage m;
            switch (i % 8)
            {
                case 0: m = juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + random.nextInt (127))); break;
                case 1: m = juce::MidiMessage::noteOff (channel, note); break;
                case 2: m = juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)); break;
                case 3: m = juce::MidiMessage::controllerEvent (channel, random.nextInt (128), random.nextInt (128)); break;
                case 4: m = juce::MidiMessage::channelPressureChange (channel, random.nextInt (128)); break;
                case 5: m = juce::MidiMessage::aftertouchChange (channel, note, random.nextInt (128)); break;
                case 6: m = juce::MidiMessage::midiClock(); break;
                // Every eighth message lands here: i = 7, 15, ... 63 of each 64, and only 7
                // satisfies i % 64 == 7, so one in eight of these is a start and seven are stops.
                default: m = i % 64 == 7 ? juce::MidiMessage::midiStart() : juce::MidiMessage::midiStop(); break;
            }
            ports.handleIncomingMidiMessage (keys, m);
            // fetch_add returns the count before this message, so the 50 us pause follows every
            // 256th message; relaxed order is enough since the count is only compared against
            // limits.
            if (sent.fetch_add (1, std::memory_order_relaxed) % 256 == 255)
                std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    });

    // The message thread meanwhile: channel flags, clock divisions, slot selections, and
    // the device unplugged and plugged in again.
    int replugs = 0;
    for (int round = 0; sent.load() < kMessages && std::chrono::steady_clock::now() < deadline; ++round)
    {
        const int slot = round % 8;
        // Rounds 0-7 set the flag to 0, rounds 8-15 to 1, and so on, while round % 4 picks which
        // of four indices changes.
        engine.setParameter (slot, "mmCH", round % 4, (round / 8) % 2 == 0 ? 0.0 : 1.0);
        // Divisions run 0.25, 0.5, ... 2.0; round 3, for example, gives 0.25 × 4 = 1.0.
        ports.slotState (slot).clockDivision = 0.25f * (float) (1 + round % 8);
        ports.comboMidiInSlotChanged (slot, round % 3 == 0 ? 0 : 1, "Keys");
        // Rounds 5, 15, 25 and so on: an empty input list and then the same list again, each seen
        // by its own poll, so the manager sees the device go and come back.
        if (round % 10 == 5)
        {
            backend.inputs.clear();
            manager.poll();
            backend.inputs = { "Keys" };
            manager.poll();
            ++replugs;
        }
        std::this_thread::yield();
    }
    // The MIDI thread is joined before the audio thread is stopped, so blocks keep rendering until
    // the last message has been handled.
    midi.join();
    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (sent.load(), 10000);
    std::printf ("[ stress   ] %d messages, %ld blocks, %d replugs\n", sent.load(), blocks.load(), replugs);

    // The voices are whole: a gate is on exactly when a note is held, and every MIDI
    // module's outputs are finite.
    for (int slot = 0; slot < 8; ++slot)
    {
        const auto& v = module.voices().voice (slot);
        const bool held = v.gate.get() != 0.0f;
        // Gate, note and channel must agree for each voice once every thread has stopped: a gate
        // left on with no note, or a note with no gate, fails here.
        EXPECT_EQ (held, v.note.get() >= 0) << slot;
        EXPECT_EQ (held, v.noteChannel.get() >= 0) << slot;
        // Outputs 0 through contOut inclusive, every sample of the last rendered block.
        for (int out = 0; out < MidiModule::contOut + 1; ++out)
            for (int j = 0; j < harness.blockSize; ++j)
                ASSERT_TRUE (std::isfinite (engine.lastSlotOutput (slot, out)[j]));
    }
}
} // namespace sonavor::test
