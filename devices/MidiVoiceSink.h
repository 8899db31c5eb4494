// Where the global MIDI input's messages go: the voices of the patch's MIDI modules.
#pragma once

#include "engine/modules/MidiModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace sonavor
{
class MidiVoiceSink
{
public:
    virtual ~MidiVoiceSink() = default;
    // One complete message of the global input; system-exclusive messages never arrive
    // here. MIDI input thread; must not block or allocate, and runs while blocks render.
    virtual void handleModuleMidi (const juce::MidiMessage& message) noexcept = 0;
};

// The engine's MIDI modules: the message goes to their voice pool, which the block
// function latches once per block.
class EngineMidiVoiceSink final : public MidiVoiceSink
{
public:
    explicit EngineMidiVoiceSink (MidiModule& midiModules) noexcept : modules (midiModules) {}
    void handleModuleMidi (const juce::MidiMessage& message) noexcept override { modules.handleIncomingMidi (message); }

private:
    MidiModule& modules;
};
} // namespace sonavor
