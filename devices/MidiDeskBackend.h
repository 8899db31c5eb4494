// MIDI inputs of the desk: virtual devices of our own that play a standard MIDI file or
// the raw bytes written into a FIFO, in real time, through the same path as a real port.
#pragma once

#include "devices/MidiPortBackend.h"

#include <vector>

namespace sonavor
{
// Adds the desk's inputs to another backend's devices (the framework's by default). A
// desk input is listed while its file or FIFO exists, so creating and removing it plugs
// and unplugs the device. Message thread.
class MidiDeskBackend final : public MidiPortBackend
{
public:
    enum class SourceKind
    {
        midiFile,  // a standard MIDI file, played once from the start when the port starts
        fifo       // a FIFO carrying a raw MIDI byte stream, read while the port runs
    };

    // A file larger than this is refused rather than read into memory.
    static constexpr juce::int64 kMaxMidiFileBytes = 8 * 1024 * 1024;

    explicit MidiDeskBackend (MidiPortBackend& systemDevices);

    // A desk input of that name reading the path. A name the system also lists hides
    // the system's device.
    void addSource (const juce::String& name, SourceKind kind, const juce::File& path);

    juce::StringArray getInputNames() override;
    juce::StringArray getOutputNames() override { return system.getOutputNames(); }
    // A desk input opens when its path is what it should be: a readable, parseable
    // regular MIDI file, or a FIFO. Anything else (a folder, a device node, a FIFO where
    // a file belongs, a broken file) refuses to open.
    std::unique_ptr<MidiInputPort> openInput (const juce::String& name, MidiInputReceiver& receiver) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& name) override { return system.openOutput (name); }

private:
    struct Source
    {
        juce::String name;
        SourceKind kind;
        juce::File path;
    };
    const Source* findSource (const juce::String& name) const;

    MidiPortBackend& system;
    std::vector<Source> sources;
};
} // namespace sonavor
