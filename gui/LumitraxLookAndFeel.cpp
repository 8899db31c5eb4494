// Drawing of buttons, toggles, image buttons and combo boxes in the screen's look.
#include "gui/LumitraxLookAndFeel.h"

#include "gui/ScreenFonts.h"

namespace sonavor
{
// One grey shared by the frames of text and image buttons.
const juce::Colour LumitraxLookAndFeel::outlineGrey { 95, 95, 95 };

// These are defaults for components using this look-and-feel; a colour set on the component itself
// wins in findColour. The TextButton on-colours are the off-colours swapped, so a lit button shows
// inverted.
LumitraxLookAndFeel::LumitraxLookAndFeel()
{
    setColour (juce::Label::textColourId, juce::Colour (0xFFCC8C8C));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xFFFF0000));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFF282828));
    setColour (juce::ComboBox::buttonColourId, juce::Colour (0xFF808080));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF000000));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFFFF0000));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xFFFF0000));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xFF000000));
    setColour (juce::ToggleButton::textColourId, juce::Colour (0xFFCC8C8C));
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colours::black);
    setColour (juce::ListBox::backgroundColourId, juce::Colours::black);
    setColour (juce::ListBox::outlineColourId, juce::Colours::red);
    setColour (juce::ListBox::textColourId, juce::Colours::white);
    setColour (juce::ScrollBar::thumbColourId, juce::Colours::red);
}

void LumitraxLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool down)
{
    // JUCE's colour argument and hover flag are ignored. Pressed and toggled-on both choose the on
    // colour, which is how the flashes from LegendZuna and KeyPad show.
    const bool on = down || button.getToggleState();
    g.fillAll (button.findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId));
    g.setColour (outlineGrey);
    // The 2-px frame is drawn after the fill so that it stays on top.
    g.drawRect (button.getLocalBounds(), 2);
}

// The font is fixed at 36 whatever the button's height.
juce::Font LumitraxLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return ScreenFonts::plain (36.0f); }

void LumitraxLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    // This is the same on test as the background, so text and fill always switch together.
    const bool on = down || button.getToggleState();
    g.setColour (button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // A margin inside the frame, so that long captions squeeze instead of touching it.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (8, 2), juce::Justification::centred, 1, 0.6f);
}

void LumitraxLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // The box is a square at the left whose side equals the button's height. The tick is inset 4
    // px, and the text starts 3 px after the box.
    const float side = (float) button.getHeight();
    const juce::Rectangle<float> box (0.0f, 0.0f, side, side);
    g.setColour (juce::Colours::red);
    g.drawRect (box, 2.0f);
    if (button.getToggleState())
        drawTick (g, box.reduced (4.0f));
    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    // The font shrinks to the button's height once that is below 36; jmax keeps the text width
    // non-negative on narrow buttons.
    g.setFont (ScreenFonts::plain (juce::jmin (36.0f, side)));
    const int textX = (int) side + 3;
    g.drawFittedText (button.getButtonText(), textX, 0, juce::jmax (0, button.getWidth() - textX), button.getHeight(),
                      juce::Justification::centredLeft, 1);
}

// Draws a cross from corner to corner. LumitraxLookAndFeel3 has its own drawTick that fills the
// box instead.
void LumitraxLookAndFeel::drawTick (juce::Graphics& g, juce::Rectangle<float> inner)
{
    g.setColour (juce::Colours::red);
    g.drawLine (inner.getX(), inner.getY(), inner.getRight(), inner.getBottom(), 2.0f);
    g.drawLine (inner.getX(), inner.getBottom(), inner.getRight(), inner.getY(), 2.0f);
}

void LumitraxLookAndFeel3::drawTick (juce::Graphics& g, juce::Rectangle<float> inner)
{
    g.setColour (juce::Colours::red);
    g.fillRect (inner);
}

void LumitraxLookAndFeel::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW,
                                           int imageH, const juce::Colour& overlay, float opacity, juce::ImageButton& button)
{
    if (image != nullptr)
    {
        // Disabled buttons draw at 30% of the given opacity.
        g.setOpacity (button.isEnabled() ? opacity : opacity * 0.3f);
        g.drawImage (*image, imageX, imageY, imageW, imageH, 0, 0, image->getWidth(), image->getHeight(), false);
        if (! overlay.isTransparent())
        {
            g.setColour (overlay);
            // The second draw, with fillAlphaChannelWithCurrentBrush true, uses the image's alpha
            // as a mask, so the overlay colour tints only the pixels the image covers.
            g.drawImage (*image, imageX, imageY, imageW, imageH, 0, 0, image->getWidth(), image->getHeight(), true);
        }
    }
    // Opacity goes back to 1 so that the frame is always fully opaque, even when there is no
    // image.
    g.setOpacity (1.0f);
    g.setColour (outlineGrey);
    g.drawRect (button.getLocalBounds(), 2);
}

void LumitraxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool down, int buttonX, int buttonY,
                                        int buttonW, int buttonH, juce::ComboBox& box)
{
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    auto colour = box.findColour (juce::ComboBox::buttonColourId);
    // The arrow button brightens by 0.3 while the box or one of its children has focus and darkens
    // by 0.1 otherwise. It darkens 0.2 more while pressed and drops to half alpha when disabled.
    colour = box.hasKeyboardFocus (true) ? colour.brighter (0.3f) : colour.darker (0.1f);
    if (down)
        colour = colour.darker (0.2f);
    if (! box.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);
    drawGlassLozenge (g, (float) buttonX, (float) buttonY, (float) buttonW, (float) buttonH, colour, 0.0f, 0.0f, true,
                      true, true, true);

    const float x = (float) buttonX, y = (float) buttonY, w = (float) buttonW, h = (float) buttonH;
    juce::Path arrows;
    // Two triangles, one pointing up in the upper half and one down in the lower half, each
    // spanning 30-70% of the button's width. A 20 x 20 button gets its apexes at y 5 and y 15.
    arrows.addTriangle (x + w * 0.5f, y + h * 0.25f, x + w * 0.3f, y + h * 0.45f, x + w * 0.7f, y + h * 0.45f);
    arrows.addTriangle (x + w * 0.5f, y + h * 0.75f, x + w * 0.3f, y + h * 0.55f, x + w * 0.7f, y + h * 0.55f);
    // Disabled arrows fade to 30% alpha, more than the button behind them.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.3f));
    g.fillPath (arrows);
}
} // namespace sonavor
