// The MIDI devices the application opens.
#include "app/DeskMidiInputs.h"

namespace sonavor
{
DeskMidiInputs::DeskMidiInputs (const SystemRoot& root)
{
    // On the board only the framework's ports exist, so getBackend returns system.
    if (root.isBoard())
        return;
    desk = std::make_unique<MidiDeskBackend> (system);
    // Each path is mapped below the simulated root.
    desk->addSource (fileInputName, MidiDeskBackend::SourceKind::midiFile, root.map (fileInputPath));
    desk->addSource (fifoInputName, MidiDeskBackend::SourceKind::fifo, root.map (fifoInputPath));
}
} // namespace sonavor
