// Cost of one incoming MIDI message on the MIDI input thread: the per-slot part and the
// MIDI modules' voice pool, with every slot listening.
#include "BenchmarkMain.h"
#include "devices/MidiPorts.h"
#include "engine/Sonavor.h"

namespace
{
using namespace sonavor;

struct NoDevices final : MidiPortBackend
{
    struct Port final : MidiInputPort
    {
        juce::String getName() const override { return "Keys"; }
        void start() override {}
        void stop() override {}
    };
    juce::StringArray getInputNames() override { return { "Keys" }; }
    juce::StringArray getOutputNames() override { return {}; }
    std::unique_ptr<MidiInputPort> openInput (const juce::String&, MidiInputReceiver&) override { return std::make_unique<Port>(); }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override { return {}; }
};

struct NoScreen final : MidiScreen
{
    void setMidiInputList (const juce::StringArray&) override {}
    void setMidiOutputList (const juce::StringArray&) override {}
    void selectGlobalMidiInput (const juce::String&) override {}
    void selectGlobalMidiOutput (const juce::String&) override {}
    void showGlobalMidiInputOpen (int, bool) override {}
    void showGlobalMidiOutputOpen (int, bool) override {}
    void showMessage (const juce::String&, int) override {}
    void showWarningBox (const juce::String&) override {}
};

// 64 MIDI modules on channel 1, every slot listening to the global input as well.
struct FullPatch
{
    FullPatch()
    {
        for (int s = 0; s < kNumSlots; ++s)
        {
            engine.resetSlot (s);
            engine.setType (s, ModuleType::MIDI);
        }
        ports.tryOpeningMidiInputGlobal ("Keys");
        for (int s = 0; s < kNumSlots; ++s)
        {
            ports.comboMidiInSlotChanged (s, 1, "Keys");
            ports.slotState (s).colourByController = 1;
        }
        source = ports.getGlobalInput();
    }
    Sonavor engine;
    EngineMidiVoiceSink sink { static_cast<MidiModule&> (engine.processor (ModuleType::MIDI)) };
    NoDevices devices;
    NoScreen screen;
    MidiPorts ports { devices, screen, sink };
    MidiInputPort* source = nullptr;
};

// A note on and its note off: the note takes the last free voice, the worst search.
void BM_NoteOnOffLastVoice (benchmark::State& state)
{
    FullPatch patch;
    for (int n = 0; n < 63; ++n)
        patch.ports.handleIncomingMidiMessage (patch.source, juce::MidiMessage::noteOn (1, n, (juce::uint8) 100));
    const auto on = juce::MidiMessage::noteOn (1, 100, (juce::uint8) 100);
    const auto off = juce::MidiMessage::noteOff (1, 100);
    for (auto _ : state)
    {
        patch.ports.handleIncomingMidiMessage (patch.source, on);
        patch.ports.handleIncomingMidiMessage (patch.source, off);
    }
    state.SetItemsProcessed (state.iterations() * 2);
}
BENCHMARK (BM_NoteOnOffLastVoice);

// A clock flood: every message raises the event of all 64 slots and advances 64 counters.
void BM_Clock (benchmark::State& state)
{
    FullPatch patch;
    const auto clock = juce::MidiMessage::midiClock();
    for (auto _ : state)
        patch.ports.handleIncomingMidiMessage (patch.source, clock);
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_Clock);

void BM_Controller (benchmark::State& state)
{
    FullPatch patch;
    const auto cc = juce::MidiMessage::controllerEvent (1, 20, 64);
    for (auto _ : state)
        patch.ports.handleIncomingMidiMessage (patch.source, cc);
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_Controller);
} // namespace

int main (int argc, char** argv)
{
    return sonavor::bench::runBenchmarks (argc, argv);
}
