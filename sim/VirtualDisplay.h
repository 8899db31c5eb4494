// The panel's 1600 x 480 screen on a machine without one: a private Xvfb server on a
// display number it picks itself.
#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace sonavor::sim
{
class VirtualDisplay
{
public:
    static constexpr int kWidth = 1600, kHeight = 480;

    // Starts Xvfb and waits until it accepts connections (at most 10 s). The server dies
    // with this process if the process dies first.
    VirtualDisplay();
    // Stops the server.
    ~VirtualDisplay();
    VirtualDisplay (const VirtualDisplay&) = delete;
    VirtualDisplay& operator= (const VirtualDisplay&) = delete;

    bool isRunning() const noexcept { return name.isNotEmpty(); }
    // ":N", for DISPLAY.
    const juce::String& getName() const noexcept { return name; }
    juce::String getError() const { return error; }

private:
    void stop();

    pid_t pid = -1;
    juce::String name, error;
};
} // namespace sonavor::sim
