// The popup's bubble, scale and value.
#include "gui/EncoderViz.h"

#include "gui/LumitraxLookAndFeel.h"
#include "gui/ScreenFonts.h"

#include <cmath>

namespace sonavor
{
namespace
{
    // The bubble tab's left x for each of the eight encoder columns.
    constexpr int kMarkerX[8] = { 2, 232, 460, 676, 0, 250, 430, 650 };
    constexpr int kScaleX = 830, kTopY = 20, kBottomY = 280, kTabTopY = 328;
} // namespace

EncoderViz::EncoderViz()
{
    setName ("EncoderViz");
    setInterceptsMouseClicks (false, false);
    valueLabel.setFont (ScreenFonts::chalet (200.0f));
    valueLabel.setColour (juce::Label::textColourId, juce::Colour (149, 149, 149));
    valueLabel.setJustificationType (juce::Justification::centredLeft);
    valueLabel.setMinimumHorizontalScale (0.5f);
    valueLabel.setBounds (56, 8, 672, 300);
    addAndMakeVisible (valueLabel);
}

void EncoderViz::setColumn (int column)
{
    // A column outside 0..7 is clamped, and a tab already at that x causes no repaint.
    const int x = kMarkerX[juce::jlimit (0, 7, column)];
    if (x == markerX)
        return;
    markerX = x;
    repaint();
}

void EncoderViz::setValue (float newMinimum, float newMaximum, float newValue)
{
    const int before = markerY();
    minimum = newMinimum;
    maximum = newMaximum;
    // A non-finite value puts the marker at the range's minimum.
    value = std::isfinite (newValue) ? newValue : newMinimum;
    const int after = markerY();
    // Only the marker's old and new places on the scale.
    if (after != before)
        repaint (juce::Rectangle<int> (kScaleX - 12, juce::jmin (before, after) - 12, 24, std::abs (after - before) + 24));
}

void EncoderViz::setValueText (const juce::String& text) { valueLabel.setText (text, juce::dontSendNotification); }

int EncoderViz::markerY() const noexcept
{
    float f = 0.0f;
    // A range spanning zero uses (value + maximum) / (maximum - minimum): in -1..1, value 0 gives
    // 0.5. Otherwise value / maximum: in 0..10, value 5 gives 0.5. A zero span or zero maximum
    // gives 0.
    if (minimum < 0.0f && maximum >= 0.0f)
        f = maximum - minimum != 0.0f ? (value + maximum) / (maximum - minimum) : 0.0f;
    else
        f = maximum != 0.0f ? value / maximum : 0.0f;
    f = juce::jlimit (0.0f, 1.0f, std::isfinite (f) ? f : 0.0f);
    // Maps 0..1 onto y 280..20: 0.5 gives 280 - 260 x 0.5 = 150.
    return (int) (kBottomY - (kBottomY - kTopY) * f);
}

void EncoderViz::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (juce::Colours::black);
    // The black fill stops 50 px short of the right edge and at the tab's top, so the tab itself
    // is left unfilled.
    g.fillRect (0, 0, w - 50, kTabTopY);

    juce::Path bubble;
    bubble.startNewSubPath (2.0f, 2.0f);
    // The outline runs along the top, down the right side and along the tab's top edge to the 224
    // px wide tab under markerX. It goes down to the bottom and back up, then along to the left
    // side.
    for (const auto& p : { juce::Point<int> (w - 50, 2), { w - 50, kTabTopY }, { markerX + 224, kTabTopY },
                           { markerX + 224, h - 1 }, { markerX, h - 1 }, { markerX, kTabTopY }, { 2, kTabTopY } })
        bubble.lineTo (p.toFloat());
    bubble.closeSubPath();
    g.setColour (juce::Colours::red);
    g.strokePath (bubble, juce::PathStrokeType (2.0f));

    g.setColour (LumitraxLookAndFeel::outlineGrey);
    g.drawLine ((float) kScaleX, (float) kBottomY, (float) kScaleX, (float) kTopY, 3.0f);
    for (const int y : { kTopY, kBottomY })
        g.drawLine (780.0f, (float) y, 880.0f, (float) y, 3.0f);

    g.setColour (juce::Colours::red);
    // The 20 px red dot is centred on the scale line at the value's y.
    g.fillEllipse ((float) kScaleX - 10.0f, (float) markerY() - 10.0f, 20.0f, 20.0f);
}
} // namespace sonavor
