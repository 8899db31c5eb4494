// Plays a panel script into the virtual panel's nodes in real time.
#include "tools/virtual-panel/ScriptPlayer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace sonavor::virtualpanel
{
namespace
{
using Clock = std::chrono::steady_clock;

// Sleeps until the deadline in short slices, so that a stop request ends a long wait soon.
bool sleepUntil (Clock::time_point deadline, const std::atomic<bool>* stop)
{
    while (Clock::now() < deadline)
    {
        if (stop != nullptr && stop->load())
            return false;
        std::this_thread::sleep_until (std::min (deadline, Clock::now() + std::chrono::milliseconds (50)));
    }
    return stop == nullptr || ! stop->load();
}
} // namespace

bool playPanelAction (const PanelAction& action, VirtualPanelNodes& nodes, const std::atomic<bool>* stop)
{
    using std::chrono::milliseconds;
    auto start = Clock::now();
    switch (action.kind)
    {
        case PanelAction::Kind::turn:
        {
            // Each detent follows the one before by the spacing, counted from when that one
            // was written: catching up on a schedule after this thread was late would send
            // detents close together, which the panel takes as a fast turn and accelerates.
            const int count = std::abs (action.detents);
            auto previous = start;
            for (int i = 0; i < count; ++i)
            {
                if (i > 0 && ! sleepUntil (previous + milliseconds (action.spacingMs), stop))
                    return false;
                nodes.writeDetent (action.encoder, action.detents, VirtualPanelNodes::now());
                previous = Clock::now();
            }
            return true;
        }
        case PanelAction::Kind::press:
        case PanelAction::Kind::release:
            nodes.writeKey (action.group, action.code, action.kind == PanelAction::Kind::press ? 1 : 0,
                            VirtualPanelNodes::now());
            return true;
        case PanelAction::Kind::tap:
        {
            nodes.writeKey (action.group, action.code, 1, VirtualPanelNodes::now());
            const bool completed = sleepUntil (start + milliseconds (action.durationMs), stop);
            // A tapped key is always let go, even when the script is stopped while it is down.
            nodes.writeKey (action.group, action.code, 0, VirtualPanelNodes::now());
            return completed;
        }
        case PanelAction::Kind::wait:
            return sleepUntil (start + milliseconds (action.durationMs), stop);
        case PanelAction::Kind::overrun:
            nodes.writeOverrun (action.device, VirtualPanelNodes::now());
            return true;
    }
    return true;
}

bool playPanelScript (const std::vector<PanelAction>& actions, VirtualPanelNodes& nodes, const std::atomic<bool>* stop)
{
    for (const auto& action : actions)
        if (! playPanelAction (action, nodes, stop))
            return false;
    return true;
}
} // namespace sonavor::virtualpanel
