// The computer's keyboard and mouse as the front panel: keys pressed while the instrument's
// window has the focus become the panel's keys (held as long as the key is held) and
// encoder detents (one per key press and per auto-repeat, so holding a key turns fast, as
// a fast turn does); the mouse wheel over the legend's columns turns their encoders. The
// instrument sees them as it sees the panel: through the panel's input nodes.
#pragma once

#include "tools/virtual-panel/VirtualPanelNodes.h"

#include <cstdio>
#include <set>
#include <string>

namespace sonavor::sim
{
class DeskKeys
{
public:
    // The key map, as printed on request.
    static const char* keyMap();

    // Connects to the display; isOpen() tells whether it could.
    DeskKeys (const juce::String& displayName, virtualpanel::VirtualPanelNodes& nodes);
    // Releases the panel keys still held.
    ~DeskKeys();
    DeskKeys (const DeskKeys&) = delete;
    DeskKeys& operator= (const DeskKeys&) = delete;

    bool isOpen() const noexcept { return display != nullptr; }

    // Listens to the window (a top-level window of the display). False when it cannot.
    bool attach (unsigned long windowId);
    bool isAttached() const noexcept { return window != 0; }

    // Turns every event that arrived into panel events and returns at once; prints the key
    // map to out when asked for. One thread.
    void poll (std::FILE* out);

private:
    void key (unsigned long keysym, bool press, bool shift, std::FILE* out);
    void wheel (int x, int y, int direction);
    void panelKey (const char* name, bool press);
    void releaseAll();

    void* display = nullptr;
    unsigned long window = 0;
    virtualpanel::VirtualPanelNodes& nodes;
    std::set<unsigned long> held;          // keysyms held now
    std::set<std::string> panelKeysHeld;   // panel keys held now
};
} // namespace sonavor::sim
