// Sample-rate captions at full strength for the running rate, dimmed for the others.
#include "gui/DSPInfo.h"

#include "gui/ScreenFonts.h"

#include <cmath>

namespace sonavor
{
void HBar::setValue (float newFraction, const juce::String& newText)
{
    // A non-finite fraction draws as an empty bar; others are clamped into 0..1.
    newFraction = std::isfinite (newFraction) ? juce::jlimit (0.0f, 1.0f, newFraction) : 0.0f;
    // An unchanged fraction and text cause no repaint.
    if (newFraction == fraction && newText == text)
        return;
    fraction = newFraction;
    text = newText;
    repaint();
}

void HBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (0, 100, 100));
    // The filled part spans the fraction of the width: 0.5 fills the left half.
    g.fillRect (0.0f, 0.0f, getWidth() * fraction, (float) getHeight());
    g.setColour (juce::Colour (200, 0, 0));
    g.drawRect (getLocalBounds(), 1);
    g.setColour (juce::Colours::white);
    g.setFont (ScreenFonts::plain (30.0f));
    // One line of text, squeezed horizontally down to 0.7 of its width before it is cut.
    g.drawFittedText (text, 2, 2, getWidth(), getHeight(), juce::Justification::centredLeft, 1, 0.7f);
}

DSPInfo::DSPInfo()
{
    setName ("DSPInfo");
    const char* captions[] = { "48k", "96k", "192k" };
    for (size_t i = 0; i < rates.size(); ++i)
    {
        auto& label = rates[i];
        label.setText (captions[i], juce::dontSendNotification);
        label.setFont (ScreenFonts::chalet (30.0f));
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, juce::Colours::black);
        label.setColour (juce::Label::backgroundColourId, juce::Colours::red);
        addAndMakeVisible (label);
    }
    addAndMakeVisible (cpuBar);
    // Marks the first rate, so the first label is opaque and the other two are dimmed from the
    // start.
    markSampleRate (0);
}

void DSPInfo::markSampleRate (int index)
{
    // An index outside 0..2 is clamped; the marked label is opaque and the others drawn at 0.3
    // alpha.
    marked = juce::jlimit (0, 2, index);
    for (int i = 0; i < (int) rates.size(); ++i)
        rates[(size_t) i].setAlpha (i == marked ? 1.0f : 0.3f);
}

void DSPInfo::resized()
{
    const int w = 70, h = getHeight();
    for (size_t i = 0; i < rates.size(); ++i)
        rates[i].setBounds ((int) i * (w + 2), 0, w, h);
    // The bar starts after the three 70 px labels and their 2 px gaps plus 4 px: 3 x 72 + 4 = 220,
    // and takes the rest of the width less 4 px.
    const int x = 3 * (w + 2) + 4;
    cpuBar.setBounds (x, 2, juce::jmax (0, getWidth() - x - 4), juce::jmax (0, h - 4));
}
} // namespace sonavor
