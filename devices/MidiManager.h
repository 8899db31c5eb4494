// Polls the MIDI device lists every 250 ms and tells its listener when they change.
#pragma once

#include "devices/MidiPortBackend.h"

#include <juce_events/juce_events.h>

namespace sonavor
{
// Told about changed device lists. Runs on the message thread inside the poll, while the
// old list is still the manager's current one, so it can compare old and new.
class MidiManagerListener
{
public:
    virtual ~MidiManagerListener() = default;
    // Both lists cleaned and sorted (see MidiManager::cleanDeviceList).
    virtual void midiOutputsChanged (const juce::StringArray& oldNames, const juce::StringArray& newNames) = 0;
    virtual void midiInputsChanged (const juce::StringArray& oldNames, const juce::StringArray& newNames) = 0;
};

class MidiManager final : public juce::Timer
{
public:
    static constexpr int kPollIntervalMs = 250;

    explicit MidiManager (MidiPortBackend& backend);
    ~MidiManager() override;

    // Polls every 250 ms from now on. Message thread.
    void startPolling() { startTimer (kPollIntervalMs); }
    // Sets the listener (null for none) and polls at once. Message thread.
    void setListener (MidiManagerListener* newListener);
    // Reads both lists, logs and reports what changed. Message thread; the timer calls it.
    void poll();
    void timerCallback() override { poll(); }

    // The lists of the last poll. Message thread.
    const juce::StringArray& getInputNames() const noexcept { return midiInDevices; }
    const juce::StringArray& getOutputNames() const noexcept { return midiOutDevices; }

    // Drops the framework's own virtual ports (names containing "Juce Midi Input" or "Juce
    // Midi Output") and the system's through port (names containing "Midi Through" in any
    // case, as ALSA's "Midi Through Port-0"), then sorts without regard to case.
    static juce::StringArray cleanDeviceList (juce::StringArray names);

private:
    MidiPortBackend& backend;
    MidiManagerListener* listener = nullptr;
    juce::StringArray midiInDevices, midiOutDevices;
};
} // namespace sonavor
