// Showing and closing the current slot's plug-in window over the screen.
#include "controller/PluginPanelEvents.h"

namespace sonavor
{
void PluginPanelEvents::showPluginWindow (int slot)
{
    auto* window = host.getPluginWindow (slot);
    if (window == nullptr)
        return;
    if (shown != nullptr && shown != window)
        closePluginWindow();
    screen.showPluginWindow (*window);
    shown = window;
}

void PluginPanelEvents::closePluginWindow()
{
    if (shown == nullptr)
        return;
    screen.closePluginWindow();
    shown = nullptr;
}
} // namespace sonavor
