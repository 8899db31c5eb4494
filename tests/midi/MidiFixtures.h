// Scripted MIDI devices and a recording screen for the MIDI tests.
#pragma once

#include "devices/MidiDeskBackend.h"
#include "devices/MidiPorts.h"
#include "engine/Sonavor.h"
#include "engine/modules/MidiModule.h"

#include <map>
#include <memory>
#include <vector>

namespace sonavor::test
{
// Device lists the test scripts: plug, unplug, rename, devices that refuse to open.
class ScriptedMidiBackend final : public MidiPortBackend
{
public:
    struct Input final : MidiInputPort
    {
        Input (ScriptedMidiBackend& b, const juce::String& n) : backend (b), name (n) {}
        ~Input() override { ++backend.inputsClosed[name]; }
        juce::String getName() const override { return name; }
        void start() override { started = true; }
        void stop() override { started = false; }
        ScriptedMidiBackend& backend;
        juce::String name;
        bool started = false;
    };

    struct Output final : MidiOutputPort
    {
        Output (ScriptedMidiBackend& b, const juce::String& n) : backend (b), name (n) {}
        ~Output() override { ++backend.outputsClosed[name]; }
        juce::String getName() const override { return name; }
        void sendMessageNow (const juce::MidiMessage& m) override { sent.push_back (m); }
        ScriptedMidiBackend& backend;
        juce::String name;
        std::vector<juce::MidiMessage> sent;
    };

    juce::StringArray getInputNames() override { return inputs; }
    juce::StringArray getOutputNames() override { return outputs; }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& name, MidiInputReceiver&) override
    {
        if (! inputs.contains (name) || refusing.contains (name))
            return {};
        ++inputsOpened[name];
        return std::make_unique<Input> (*this, name);
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& name) override
    {
        if (! outputs.contains (name) || refusing.contains (name))
            return {};
        ++outputsOpened[name];
        return std::make_unique<Output> (*this, name);
    }

    juce::StringArray inputs, outputs, refusing;
    std::map<juce::String, int> inputsOpened, inputsClosed, outputsOpened, outputsClosed;
};

// Records what the MIDI code asks of the screen; selecting in a global list reports the
// choice back, as the screen's list boxes do.
class RecordingMidiScreen final : public MidiScreen
{
public:
    void setMidiInputList (const juce::StringArray& names) override { inputList = names; }
    void setMidiOutputList (const juce::StringArray& names) override { outputList = names; }

    void selectGlobalMidiInput (const juce::String& name) override
    {
        if (ports != nullptr)
            ports->comboMidiInGlobalChanged (inputList.indexOf (name) + 1, name);
    }
    void selectGlobalMidiOutput (const juce::String& name) override
    {
        if (ports != nullptr)
            ports->comboMidiOutGlobalChanged (outputList.indexOf (name) + 1, name);
    }
    void showGlobalMidiInputOpen (int listId, bool isOpen) override { inputOpenMarks.push_back ({ listId, isOpen }); }
    void showGlobalMidiOutputOpen (int listId, bool isOpen) override { outputOpenMarks.push_back ({ listId, isOpen }); }
    void showMessage (const juce::String& text, int durationMs) override { messages.push_back ({ text, durationMs }); }
    void showWarningBox (const juce::String& text) override { warnings.add (text); }

    MidiPorts* ports = nullptr;
    juce::StringArray inputList, outputList, warnings;
    std::vector<std::pair<int, bool>> inputOpenMarks, outputOpenMarks;
    std::vector<std::pair<juce::String, int>> messages;
};

// Discards the log while it is installed (a test that reads the log installs its own).
struct QuietLogger final : juce::Logger
{
    QuietLogger() { juce::Logger::setCurrentLogger (this); }
    ~QuietLogger() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String&) override {}
};

// The engine's MIDI modules behind the ports, with scripted devices (plus any desk
// sources a test adds) and a recording screen.
struct MidiRig
{
    MidiRig() { screen.ports = &ports; }

    MidiModule& midiModule() { return static_cast<MidiModule&> (engine.processor (ModuleType::MIDI)); }
    const MidiVoiceState& voice (int slot) { return midiModule().voices().voice (slot); }

    // A MIDI module in the slot that listens only on the given channels (1..16).
    void addMidiModule (int slot, std::initializer_list<int> channels)
    {
        engine.resetSlot (slot);
        engine.setType (slot, ModuleType::MIDI);
        for (int c = 0; c < 16; ++c)
            engine.setParameter (slot, "mmCH", c, 0.0);
        for (int c : channels)
            engine.setParameter (slot, "mmCH", c - 1, 1.0);
    }

    // Plugs the input in, polls, and returns its open port (the new device becomes the
    // global input).
    MidiInputPort* plugGlobalInput (const juce::String& name)
    {
        backend.inputs.add (name);
        manager.poll();
        return ports.getGlobalInput();
    }

    void send (MidiInputPort* source, const juce::MidiMessage& m) { ports.handleIncomingMidiMessage (source, m); }

    QuietLogger quiet;
    Sonavor engine;
    EngineMidiVoiceSink sink { midiModule() };
    ScriptedMidiBackend backend;
    MidiDeskBackend desk { backend };
    RecordingMidiScreen screen;
    MidiPorts ports { desk, screen, sink };
    MidiManager manager { desk };
    bool listening = [this] {
        manager.setListener (&ports);
        return true;
    }();
};
} // namespace sonavor::test
