// The plug-in control protocol as the panel mapping sees it: the plug-in module in the
// current slot, its window over the screen, and the key and encoder events that reach it
// while that window is open.
#pragma once

namespace sonavor
{
// Implemented by the plug-in host. Message thread (the controller's tick), every call.
class PluginEvents
{
public:
    virtual ~PluginEvents() = default;

    // Whether the slot (0..63) holds a plug-in module with a loaded plug-in whose window can
    // be created.
    virtual bool canShowPluginWindow (int slot) = 0;
    // Shows that plug-in's window over the screen; the screen's page does not change.
    virtual void showPluginWindow (int slot) = 0;
    // Closes the window if one is open.
    virtual void closePluginWindow() = 0;
    virtual bool isPluginWindowShowing() = 0;

    // Key number 4..21 of the protocol (4..7 the push keys, 8..21 the matrix keys) was
    // pressed (value 1.0) or released (0.0); each change is sent once.
    virtual void pluginKeyEvent (int slot, int key, float value) = 0;
    // Encoder 0..3 turned by the increment of its block (signed, velocity-scaled; 0 on the
    // encoder's final step).
    virtual void pluginEncoderEvent (int slot, int encoder, float increment) = 0;
};
} // namespace sonavor
