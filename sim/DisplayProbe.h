// What a window manager and a camera do on the simulated board's display: find the
// application's window, ask it to close as a window manager's close box does, press keys
// in it, and take a picture of the whole screen.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sonavor::sim
{
// One connection to the X server. Any one thread at a time.
class DisplayProbe
{
public:
    using WindowId = unsigned long;

    explicit DisplayProbe (const juce::String& displayName);
    ~DisplayProbe();
    DisplayProbe (const DisplayProbe&) = delete;
    DisplayProbe& operator= (const DisplayProbe&) = delete;

    bool isOpen() const noexcept { return display != nullptr; }

    // Creates the atoms of the window-manager protocols (WM_PROTOCOLS, WM_DELETE_WINDOW,
    // ...), which a window manager creates when it starts: a program only takes part in
    // the protocols whose atoms exist when it connects. They live as long as the server
    // does not reset, that is while this connection stays open.
    void createWindowManagerAtoms();

    // The titles of the mapped top-level windows, and the first such window with the
    // title (0 when there is none).
    juce::StringArray mappedWindowTitles();
    WindowId findMappedWindow (const juce::String& title);
    // The window's size, empty when it does not exist.
    juce::Rectangle<int> boundsOf (WindowId window);

    // Sends WM_DELETE_WINDOW, as a window manager does when its close box is pressed.
    bool requestClose (WindowId window);
    // Presses and releases the key (an X keysym name such as "Escape" or "Return").
    bool pressKey (WindowId window, const juce::String& keyName);

    // The whole screen as it is now; invalid when it cannot be read.
    juce::Image grabScreen();
    // Writes the screen as a PNG through a temporary file renamed into place.
    bool saveScreen (const juce::File& file);

private:
    void* display = nullptr;
};
} // namespace sonavor::sim
