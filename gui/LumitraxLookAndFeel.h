// The screen's two looks: black faces, red accents, grey outlines, square corners. They
// differ only in the tick of a toggle box: an X, or a filled square for the editor pages.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonavor
{
class LumitraxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Outline grey of buttons, grid cells and scales.
    static const juce::Colour outlineGrey;

    LumitraxLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlay, float opacity, juce::ImageButton&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;

protected:
    // The tick inside a toggle box that is on, in the box's inner square.
    virtual void drawTick (juce::Graphics&, juce::Rectangle<float> inner);
};

// The look of the editor pages.
class LumitraxLookAndFeel3 : public LumitraxLookAndFeel
{
protected:
    void drawTick (juce::Graphics&, juce::Rectangle<float> inner) override;
};
} // namespace sonavor
