// Polls the MIDI device lists every 250 ms and tells its listener when they change.
#include "devices/MidiManager.h"

namespace sonavor
{
namespace
{
    void logChange (const char* header, const char* newTitle, const juce::StringArray& newNames, const char* oldTitle,
                    const juce::StringArray& oldNames)
    {
        juce::Logger::writeToLog ("===================================\n");
        juce::Logger::writeToLog (header);
        juce::Logger::writeToLog (newTitle);
        for (const auto& name : newNames)
            juce::Logger::writeToLog ("\t\t" + name);
        juce::Logger::writeToLog (oldTitle);
        for (const auto& name : oldNames)
            juce::Logger::writeToLog ("\t\t" + name);
    }
} // namespace

MidiManager::MidiManager (MidiPortBackend& b) : backend (b) {}

MidiManager::~MidiManager()
{
    stopTimer();
}

void MidiManager::setListener (MidiManagerListener* newListener)
{
    listener = newListener;
    poll();
}

juce::StringArray MidiManager::cleanDeviceList (juce::StringArray names)
{
    juce::StringArray cleaned;
    for (const auto& name : names)
        if (! name.contains ("Juce Midi Input") && ! name.contains ("Juce Midi Output")
            && ! name.containsIgnoreCase ("Midi Through"))
            cleaned.add (name);
    cleaned.sort (true);
    return cleaned;
}

void MidiManager::poll()
{
    auto newMidiOutDevices = cleanDeviceList (backend.getOutputNames());
    auto newMidiInDevices = cleanDeviceList (backend.getInputNames());

    if (newMidiOutDevices != midiOutDevices)
    {
        logChange ("newMidiOutDevices != midiOutDevices\n", "\tnewMidiOutDevices:\n", newMidiOutDevices,
                   "\tmidiOutDevices:\n", midiOutDevices);
        if (listener != nullptr)
            listener->midiOutputsChanged (midiOutDevices, newMidiOutDevices);
        midiOutDevices = std::move (newMidiOutDevices);
    }

    if (newMidiInDevices != midiInDevices)
    {
        logChange ("newMidiInDevices != midiInDevices\n", "\tnewMidiInDevices:\n", newMidiInDevices,
                   "\tmidiInDevices:\n", midiInDevices);
        if (listener != nullptr)
            listener->midiInputsChanged (midiInDevices, newMidiInDevices);
        midiInDevices = std::move (newMidiInDevices);
    }
}
} // namespace sonavor
