// The MIDI device list and the opening of ports, behind one small interface whose default
// is the framework's ALSA sequencer ports; tests and the desk substitute their own.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace sonavor
{
class MidiInputPort;

// Receives the messages of every open input it was given at opening.
class MidiInputReceiver
{
public:
    virtual ~MidiInputReceiver() = default;
    // One complete message (no running status) from the port. MIDI input thread of the
    // port; must not block or allocate.
    virtual void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message) = 0;
};

// An open input. Deleting it stops it: once the destructor returns, no message of this
// port is being delivered and none will be.
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual juce::String getName() const = 0;
    // Message thread.
    virtual void start() = 0;
    virtual void stop() = 0;
};

// An open output.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual juce::String getName() const = 0;
    // Sends at once. Any thread, one at a time.
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
};

// The device list and open. All calls on the message thread.
class MidiPortBackend
{
public:
    virtual ~MidiPortBackend() = default;
    // The names of the devices present now, as the system reports them (uncleaned,
    // unsorted). Empty when there is no MIDI system at all.
    virtual juce::StringArray getInputNames() = 0;
    virtual juce::StringArray getOutputNames() = 0;
    // Opens the named device, not yet started; null when it is absent or refuses.
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& name, MidiInputReceiver& receiver) = 0;
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& name) = 0;
};

// The framework's MIDI devices (ALSA sequencer ports on the panel). Without a sequencer
// both lists are empty and nothing opens.
class JuceMidiPortBackend final : public MidiPortBackend
{
public:
    juce::StringArray getInputNames() override;
    juce::StringArray getOutputNames() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& name, MidiInputReceiver& receiver) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& name) override;
};
} // namespace sonavor
