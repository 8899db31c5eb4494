// The board's system folders in a temporary root: the configfs mount with nothing in it
// yet, the device-controller class folder with its controller, the home folder holding
// "gadget.sh", "/proc/stat", the front panel's input nodes as FIFOs and the place of the
// desk's MIDI inputs. The application finds them through SONAVOR_SYSTEM_ROOT.
#pragma once

#include "devices/SystemRoot.h"
#include "tools/virtual-panel/VirtualPanelNodes.h"

#include <memory>

namespace sonavor::sim
{
struct BoardRootOptions
{
    bool gadgetScript = true;   // "gadget.sh" in the home folder, as on the board
    int controllerEntries = 1;  // entries of the device-controller class folder
};

class BoardRoot
{
public:
    // The board's USB device controller, the one entry of "/sys/class/udc".
    static constexpr const char* controllerName = "musb-hdrc.0";
    // The board's user, whose home folder holds the gadget's boot script.
    static constexpr const char* homePath = "/home/linaro";

    // Builds the tree in folder (created when missing). False with the reason in error.
    bool create (const juce::File& folder, const BoardRootOptions& options, juce::String& error);

    SystemRoot getSystemRoot() const { return SystemRoot (folder); }
    const juce::File& getFolder() const noexcept { return folder; }
    // The front panel's nodes, open for writing; valid after create.
    virtualpanel::VirtualPanelNodes& getPanel() noexcept { return *panel; }

    // Puts a copy of the standard MIDI file where the application's desk input reads it,
    // which plugs that input in. False with the reason for anything but a regular file.
    bool plugMidiFile (const juce::File& midiFile, juce::String& error);

private:
    juce::File folder;
    std::unique_ptr<virtualpanel::VirtualPanelNodes> panel;
};
} // namespace sonavor::sim
