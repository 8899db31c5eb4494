// The MIDI devices the application opens: the framework's ports, and on a simulated board
// (a system root other than "/") also the desk's inputs below that root: a standard MIDI
// file that plays once when its port starts, and a FIFO of raw MIDI bytes. Each is listed
// while its file exists, so putting it there plugs the device in.
#pragma once

#include "devices/MidiDeskBackend.h"
#include "devices/SystemRoot.h"

#include <memory>

namespace sonavor
{
class DeskMidiInputs
{
public:
    static constexpr const char* fileInputName = "Desk MIDI File";
    static constexpr const char* fifoInputName = "Desk MIDI";
    // System paths below the root.
    static constexpr const char* fileInputPath = "/run/sonavor-desk/midi-in.mid";
    static constexpr const char* fifoInputPath = "/run/sonavor-desk/midi-in";

    // Message thread.
    explicit DeskMidiInputs (const SystemRoot& root);

    // The backend the controller and the device listing use; lives as long as this object.
    MidiPortBackend& getBackend() noexcept { return desk != nullptr ? static_cast<MidiPortBackend&> (*desk) : system; }

private:
    JuceMidiPortBackend system;
    std::unique_ptr<MidiDeskBackend> desk;
};
} // namespace sonavor
