// The placeholder's drawing.
#include "gui/NotYetPanel.h"

#include "gui/LumitraxLookAndFeel.h"
#include "gui/ScreenFonts.h"

namespace sonavor
{
NotYetPanel::NotYetPanel (const juce::String& t) : title (t)
{
    setName (t);
    setOpaque (true);
    // Neither the panel nor any child of it takes mouse clicks.
    setInterceptsMouseClicks (false, false);
}

void NotYetPanel::setTitle (const juce::String& newTitle)
{
    title = newTitle;
    repaint();
}

void NotYetPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (LumitraxLookAndFeel::outlineGrey);
    g.drawRect (getLocalBounds(), 1);
    // The font is 15% of the height, kept within 10..30, so a 100-pixel-high panel gets 15; the
    // caption may wrap to two lines and shrink to 70% width.
    g.setFont (ScreenFonts::monospaced (juce::jlimit (10.0f, 30.0f, getHeight() * 0.15f)));
    g.drawFittedText (getCaption(), getLocalBounds().reduced (4), juce::Justification::centred, 2, 0.7f);
}
} // namespace sonavor
