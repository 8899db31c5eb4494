// The virtual panel played from a terminal's keyboard.
#pragma once

#include "tools/virtual-panel/VirtualPanelNodes.h"

#include <cstdio>

namespace sonavor::virtualpanel
{
/** Reads keystrokes from a terminal (raw mode, restored on return) and turns them into panel
    events until Ctrl-C or Ctrl-D; prints its key map to out first. A terminal reports no key
    releases, so a keystroke taps a panel key; in hold mode a keystroke toggles the key
    between pressed and released instead. Keys still held at the end are released.
    Returns 0, or 1 when the input is not a terminal. Blocks; main thread. */
int runKeyboardPanel (VirtualPanelNodes& nodes, int terminalFd, std::FILE* out);
} // namespace sonavor::virtualpanel
