// The plug-in control protocol: what the panel sends to the current slot's plug-in while
// its window is open.
#pragma once

namespace sonavor
{
// Parameter indices: 0..3 the encoders (their increment), 4..7 the push keys and 8..21
// the fourteen panel keys (1.0 pressed, 0.0 released). The caller sends changes only; a
// value equal to the parameter's current value is not passed on, and a plug-in without
// that parameter ignores it. The values reach the plug-in before its next block.
class PluginControlSink
{
public:
    virtual ~PluginControlSink() = default;

    // Encoder 0..3 turned by increment (0 on its final step). Audio thread; never blocks
    // or allocates.
    virtual void pluginEncoder (int slot, int encoder, float increment) noexcept = 0;
    // Key with parameter index 4..21 pressed or released. Message thread; never blocks.
    virtual void pluginKey (int slot, int parameterIndex, bool pressed) noexcept = 0;
};
} // namespace sonavor
