// The framework's ALSA sequencer ports as the default MIDI backend.
#include "devices/MidiPortBackend.h"

namespace sonavor
{
namespace
{
    // ALSA's sequencer device. Without it (a desk machine with no sound hardware) the
    // framework's lists are empty anyway, and asking would only make ALSA print an error
    // at every poll.
    bool hasSequencer()
    {
        return juce::File ("/dev/snd/seq").exists();
    }

    juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        juce::StringArray names;
        for (const auto& d : devices)
            names.add (d.name);
        return names;
    }

    // The identifier of the first device of that name; empty when none has it.
    juce::String identifierOf (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name)
    {
        for (const auto& d : devices)
            if (d.name == name)
                return d.identifier;
        return {};
    }

    // Holds the framework's input and hands its messages on with this port as source.
    class JuceInputPort final : public MidiInputPort, private juce::MidiInputCallback
    {
    public:
        JuceInputPort (const juce::String& identifier, MidiInputReceiver& r) : receiver (r)
        {
            input = juce::MidiInput::openDevice (identifier, this);
        }
        // The framework's input stops and leaves its thread before the receiver goes.
        ~JuceInputPort() override { input.reset(); }

        bool isOpen() const noexcept { return input != nullptr; }
        juce::String getName() const override { return input->getName(); }
        void start() override { input->start(); }
        void stop() override { input->stop(); }

    private:
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
        {
            receiver.handleIncomingMidiMessage (this, message);
        }

        MidiInputReceiver& receiver;
        std::unique_ptr<juce::MidiInput> input;
    };

    class JuceOutputPort final : public MidiOutputPort
    {
    public:
        explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}
        juce::String getName() const override { return output->getName(); }
        void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

    private:
        std::unique_ptr<juce::MidiOutput> output;
    };
} // namespace

juce::StringArray JuceMidiPortBackend::getInputNames()
{
    if (! hasSequencer())
        return {};
    return namesOf (juce::MidiInput::getAvailableDevices());
}

juce::StringArray JuceMidiPortBackend::getOutputNames()
{
    if (! hasSequencer())
        return {};
    return namesOf (juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<MidiInputPort> JuceMidiPortBackend::openInput (const juce::String& name, MidiInputReceiver& receiver)
{
    if (! hasSequencer())
        return {};
    const auto identifier = identifierOf (juce::MidiInput::getAvailableDevices(), name);
    if (identifier.isEmpty())
        return {};
    auto port = std::make_unique<JuceInputPort> (identifier, receiver);
    if (! port->isOpen())
        return {};
    return port;
}

std::unique_ptr<MidiOutputPort> JuceMidiPortBackend::openOutput (const juce::String& name)
{
    if (! hasSequencer())
        return {};
    const auto identifier = identifierOf (juce::MidiOutput::getAvailableDevices(), name);
    if (identifier.isEmpty())
        return {};
    auto output = juce::MidiOutput::openDevice (identifier);
    if (output == nullptr)
        return {};
    return std::make_unique<JuceOutputPort> (std::move (output));
}
} // namespace sonavor
