// The screen's fonts: the large-label typeface with its fallback, and the monospaced face.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sonavor::ScreenFonts
{
// The large-label face at the height in pixels. "Chalet" when it is installed; otherwise
// the default sans-serif face (fontconfig's choice, DejaVu Sans on the board's Debian).
juce::Font chalet (float height);
// The name of the face chalet() uses on this system.
juce::String chaletTypefaceName();
juce::Font monospaced (float height);
juce::Font plain (float height);
} // namespace sonavor::ScreenFonts
