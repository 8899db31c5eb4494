// The panel's plug-in events delivered to the plug-in host: the window of the current
// slot's plug-in shown over the screen and closed again, and the keys and encoders that
// reach its parameters while it shows.
#pragma once

#include "controller/CorvelGUI.h"
#include "controller/PluginEvents.h"
#include "plugins/PluginControl.h"
#include "plugins/PluginHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonavor
{
// Message thread, every call (the panel mapping calls it from the controller's tick). The
// window belongs to the host; this only shows it on the screen and remembers which one
// shows. A window deleted while it shows (the plug-in unloaded or replaced) counts as closed.
class PluginPanelEvents final : public PluginEvents
{
public:
    PluginPanelEvents (PluginHost& host, CorvelGUI& screen) noexcept : host (host), sink (host), screen (screen) {}

    bool canShowPluginWindow (int slot) override { return host.getPluginWindow (slot) != nullptr; }
    void showPluginWindow (int slot) override;
    void closePluginWindow() override;
    bool isPluginWindowShowing() override { return shown != nullptr; }

    // Key 4..21 with 1.0 (pressed) or 0.0 (released); encoder 0..3 with its increment.
    void pluginKeyEvent (int slot, int key, float value) override { sink.pluginKey (slot, key, value != 0.0f); }
    void pluginEncoderEvent (int slot, int encoder, float increment) override { sink.pluginEncoder (slot, encoder, increment); }

private:
    PluginHost& host;
    PluginControlSink& sink;
    CorvelGUI& screen;
    juce::Component::SafePointer<juce::Component> shown;
};
} // namespace sonavor
