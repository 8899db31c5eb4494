// Plays a panel script into the virtual panel's nodes in real time.
#pragma once

#include "tools/virtual-panel/PanelScript.h"
#include "tools/virtual-panel/VirtualPanelNodes.h"

#include <atomic>

namespace sonavor::virtualpanel
{
/** Performs the actions in order, stamping each record with the wall-clock time it is written
    at; the detents of a turn keep their spacing against a steady clock.
    Returns false when stop became true before the end. Blocks for the script's duration;
    any thread that owns the nodes. */
bool playPanelScript (const std::vector<PanelAction>& actions, VirtualPanelNodes& nodes,
                      const std::atomic<bool>* stop = nullptr);

/** Performs one action; see playPanelScript. */
bool playPanelAction (const PanelAction& action, VirtualPanelNodes& nodes, const std::atomic<bool>* stop = nullptr);
} // namespace sonavor::virtualpanel
