// Legend, page strip and key pad layout.
#include "gui/LegendZuna.h"

#include "gui/ScreenFonts.h"

namespace sonavor
{
namespace
{
    // Columns c and c + 4 sit side by side.
    constexpr int kNameX[8] = { 13, 243, 472, 691, 122, 350, 578, 796 };
    // Value labels are 120 wide against the names' 100, so each starts about 11 px left of its
    // name and stays roughly centred under it.
    constexpr int kValueX[8] = { 1, 232, 460, 680, 109, 338, 567, 781 };
} // namespace

LegendZuna::LegendZuna()
{
    setName ("LegendZuna");
    for (int c = 0; c < kColumns; ++c)
    {
        // Columns 0-3 are drawn red and 4-7 grey, in both the name and the value label.
        const auto colour = c < 4 ? juce::Colours::red : juce::Colours::grey;
        for (auto* set : { &names, &values })
        {
            auto label = std::make_unique<juce::Label>();
            label->setFont (ScreenFonts::chalet (35.0f));
            label->setJustificationType (juce::Justification::centred);
            label->setColour (juce::Label::textColourId, colour);
            label->setMinimumHorizontalScale (0.5f);
            // Labels pass mouse clicks through, so they never take clicks.
            label->setInterceptsMouseClicks (false, false);
            addAndMakeVisible (*label);
            (*set)[(size_t) c] = std::move (label);
        }
        // Value labels overlap their neighbours by a few pixels and the last one meets the
        // buttons: a margin keeps long values ("0.0000000") apart, squeezed to fit.
        values[(size_t) c]->setBorderSize (juce::BorderSize<int> (1, 12, 1, 12));
        values[(size_t) c]->setMinimumHorizontalScale (0.4f);
        names[(size_t) c]->setName ("name" + juce::String (c));
        values[(size_t) c]->setName ("value" + juce::String (c));
        buttons[(size_t) c] = std::make_unique<juce::TextButton>();
        buttons[(size_t) c]->setName ("button" + juce::String (c));
        addAndMakeVisible (*buttons[(size_t) c]);
    }
    // Default size; a parent's setBounds replaces it and resized lays the children out again.
    setSize (1300, 100);
}

void LegendZuna::setButtonWidth (int width)
{
    buttonWidth = width;
    // Calling resized directly re-lays the buttons with the new width at once, even when the
    // component's size has not changed.
    resized();
}

void LegendZuna::flashButton (int column)
{
    if (column < 0 || column >= kColumns)
        return;
    auto& button = *buttons[(size_t) column];
    // A toggle button is skipped so that its own on/off state is not overwritten.
    if (button.getClickingTogglesState())
        return;
    button.setToggleState (true, juce::dontSendNotification);
    // startTimer restarts the single timer, so flashes within kFlashMs of each other all go dark
    // together at the last one's deadline.
    startTimer (kFlashMs);
}

void LegendZuna::timerCallback()
{
    // Stopping first makes the flash one-shot. Only non-toggle buttons are cleared, matching what
    // flashButton lit.
    stopTimer();
    for (auto& button : buttons)
        if (! button->getClickingTogglesState())
            button->setToggleState (false, juce::dontSendNotification);
}

void LegendZuna::resized()
{
    const int half = getHeight() / 2;
    for (int c = 0; c < kColumns; ++c)
    {
        names[(size_t) c]->setBounds (kNameX[c], 0, 100, 50);
        values[(size_t) c]->setBounds (kValueX[c], c == 3 ? 51 : 50, 120, 50);
        // The buttons fill the right 4 x buttonWidth of the width. With width 1300 and buttonWidth
        // 100, column 5 sits at x = 1300 - 400 + 100 = 1000 in the bottom half.
        const int x = getWidth() - 4 * buttonWidth + (c % 4) * buttonWidth;
        buttons[(size_t) c]->setBounds (x, c < 4 ? 0 : half, buttonWidth, half);
    }
}

MenuZuna::MenuZuna()
{
    setName ("MenuZuna");
    const char* captions[] = { "FX", "Proc", "Rec", "Net" };
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        buttons[i].setButtonText (captions[i]);
        // The buttons ignore the mouse, so the strip only shows the page that selectPage sets.
        buttons[i].setInterceptsMouseClicks (false, false);
        addAndMakeVisible (buttons[i]);
    }
}

juce::TextButton* MenuZuna::getEditorButton (int page)
{
    // Page numbers map to the buttons in caption order: 0 to FX, 5 to Proc, 6 to Rec, 7 to Net.
    switch (page)
    {
        case 0: return &buttons[0];
        case 5: return &buttons[1];
        case 6: return &buttons[2];
        case 7: return &buttons[3];
        default: return nullptr;
    }
}

void MenuZuna::switchOffEditorButtons()
{
    for (auto& b : buttons)
        b.setToggleState (false, juce::dontSendNotification);
}

void MenuZuna::selectPage (int page)
{
    switchOffEditorButtons();
    if (auto* b = getEditorButton (page))
        b->setToggleState (true, juce::dontSendNotification);
}

void MenuZuna::resized()
{
    // The buttons stack in equal rows. Integer division can leave up to three pixels unused at the
    // bottom.
    const int h = getHeight() / (int) buttons.size();
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i].setBounds (0, (int) i * h, getWidth(), h);
}

KeyPad::KeyPad()
{
    setName ("KeyPad");
    for (auto& key : keys)
    {
        key.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (key);
    }
}

void KeyPad::setCaptions (const std::array<juce::String, 6>& captions)
{
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i].setButtonText (captions[i]);
}

juce::String KeyPad::getCaption (int key) const
{
    return key >= 0 && key < (int) keys.size() ? keys[(size_t) key].getButtonText() : juce::String();
}

void KeyPad::flash (int key)
{
    if (key < 0 || key >= (int) keys.size())
        return;
    keys[(size_t) key].setToggleState (true, juce::dontSendNotification);
    // As with flashButton, a new flash restarts the timer, and its callback clears every key.
    startTimer (kFlashMs);
}

bool KeyPad::isLit (int key) const { return key >= 0 && key < (int) keys.size() && keys[(size_t) key].getToggleState(); }

void KeyPad::timerCallback()
{
    stopTimer();
    for (auto& key : keys)
        key.setToggleState (false, juce::dontSendNotification);
}

void KeyPad::setKeyWidth (int width)
{
    keyWidth = width;
    resized();
}

void KeyPad::resized()
{
    // Key order S1, left, down, up, right, S2 as (column, row) on a 3 x 2 pad.
    constexpr int place[6][2] = { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 }, { 2, 1 }, { 2, 0 } };
    const int h = getHeight() / 2;
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i].setBounds (place[i][0] * keyWidth, place[i][1] * h, keyWidth, h);
}
} // namespace sonavor
