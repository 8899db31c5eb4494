// The encoder value popup: a speech bubble over the main area pointing down at the
// turned encoder's column, with the value in large digits and its place on a scale.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonavor
{
// Message thread, like every component.
class EncoderViz : public juce::Component
{
public:
    EncoderViz();

    // The turned column 0..7 (for the tab's position) and the value with its range.
    void setColumn (int column);
    void setValue (float minimum, float maximum, float value);
    void setValueText (const juce::String& text);
    juce::String getValueText() const { return valueLabel.getText(); }
    int getMarkerX() const noexcept { return markerX; }
    // The scale's y of the current value (280 at the bottom of the range, 20 at its top).
    int markerY() const noexcept;

    void paint (juce::Graphics&) override;

private:
    juce::Label valueLabel;
    int markerX = 2;
    float minimum = 0.0f, maximum = 1.0f, value = 0.0f;
};
} // namespace sonavor
