// Polls the MIDI device lists every 250 ms and tells its listener when they change.
#include "devices/MidiManager.h"

namespace sonavor
{
namespace
{
    // kind is "In" or "Out": the lines name the lists newMidiInDevices and midiInDevices.
    void logChange (const juce::String& kind, const juce::StringArray& newNames, const juce::StringArray& oldNames)
    {
        // For "Out" these are "newMidiOutDevices" and "midiOutDevices".
        const auto newList = "newMidi" + kind + "Devices", oldList = "midi" + kind + "Devices";
        juce::Logger::writeToLog ("===================================\n");
        juce::Logger::writeToLog (newList + " != " + oldList + "\n");
        juce::Logger::writeToLog ("\t" + newList + ":\n");
        for (const auto& name : newNames)
            juce::Logger::writeToLog ("\t\t" + name);
        juce::Logger::writeToLog ("\t" + oldList + ":\n");
        for (const auto& name : oldNames)
            juce::Logger::writeToLog ("\t\t" + name);
    }
} // namespace

MidiManager::MidiManager (MidiPortBackend& b) : backend (b) {}

MidiManager::~MidiManager()
{
    // Stops polling before the members the timer callback reads are destroyed.
    stopTimer();
}

void MidiManager::setListener (MidiManagerListener* newListener)
{
    listener = newListener;
    // Polls at once; the first poll compares against empty lists, so the new listener hears every
    // current device.
    poll();
}

juce::StringArray MidiManager::cleanDeviceList (juce::StringArray names)
{
    juce::StringArray cleaned;
    // Drops the framework's own virtual ports and any through port.
    for (const auto& name : names)
        if (! name.contains ("Juce Midi Input") && ! name.contains ("Juce Midi Output")
            && ! name.containsIgnoreCase ("Midi Through"))
            cleaned.add (name);
    // Case-insensitive sort, so a mere reordering of the backend's list is not reported as a
    // change.
    cleaned.sort (true);
    return cleaned;
}

void MidiManager::poll()
{
    auto newMidiOutDevices = cleanDeviceList (backend.getOutputNames());
    auto newMidiInDevices = cleanDeviceList (backend.getInputNames());

    if (newMidiOutDevices != midiOutDevices)
    {
        logChange ("Out", newMidiOutDevices, midiOutDevices);
        // The listener gets the old and new lists before the stored one is replaced, so it can
        // compare them.
        if (listener != nullptr)
            listener->midiOutputsChanged (midiOutDevices, newMidiOutDevices);
        midiOutDevices = std::move (newMidiOutDevices);
    }

    if (newMidiInDevices != midiInDevices)
    {
        logChange ("In", newMidiInDevices, midiInDevices);
        if (listener != nullptr)
            listener->midiInputsChanged (midiInDevices, newMidiInDevices);
        midiInDevices = std::move (newMidiInDevices);
    }
}
} // namespace sonavor
