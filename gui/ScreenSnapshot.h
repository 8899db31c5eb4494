// Pictures of the screen: a component rendered with its children into an image, and the
// image written as a PNG file.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonavor::ScreenSnapshot
{
// The component and its children at scale 1. Message thread.
juce::Image render (juce::Component& component);
// Renders the component and replaces the file with the PNG of it, through a 16384-byte
// buffered stream. False (logged) when the file cannot be written.
bool writePng (juce::Component& component, const juce::File& file);
} // namespace sonavor::ScreenSnapshot
