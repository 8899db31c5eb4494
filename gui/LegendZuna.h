// The bottom legend: the names and value texts of the current page's eight parameter
// columns, and its eight soft buttons.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace sonavor
{
// Message thread, like every component.
class LegendZuna : public juce::Component, private juce::Timer
{
public:
    static constexpr int kColumns = 8;
    static constexpr int kFlashMs = 150;

    LegendZuna();

    juce::Label& nameLabel (int column) { return *names[(size_t) juce::jlimit (0, kColumns - 1, column)]; }
    juce::Label& paramNrToLabel (int column) { return *values[(size_t) juce::jlimit (0, kColumns - 1, column)]; }
    juce::TextButton& paramNrToButton (int column) { return *buttons[(size_t) juce::jlimit (0, kColumns - 1, column)]; }

    // The button width; the soft buttons sit at the right end, columns 0-3 above 4-7.
    void setButtonWidth (int width);
    // Lights the action button of a column for kFlashMs, as a press shows; a toggle keeps
    // showing its state and is left alone.
    void flashButton (int column);
    void resized() override;
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    void timerCallback() override;

    std::array<std::unique_ptr<juce::Label>, kColumns> names, values;
    std::array<std::unique_ptr<juce::TextButton>, kColumns> buttons;
    int buttonWidth = 100;
};

// The strip of page buttons: preset and global, module, rec and network page.
// Message thread, like every component.
class MenuZuna : public juce::Component
{
public:
    MenuZuna();
    // Switches all four off, then on the one of the page (0, 5, 6 or 7); 4 leaves all off.
    void selectPage (int page);
    // The button of page 0, 5, 6 or 7; nullptr for any other page.
    juce::TextButton* getEditorButton (int page);
    void switchOffEditorButtons();
    void resized() override;

private:
    std::array<juce::TextButton, 4> buttons;
};

// The six key captions in the bottom-right corner: S1, up, S2 above left, down, right.
// Message thread, like every component.
class KeyPad : public juce::Component, private juce::Timer
{
public:
    static constexpr int kFlashMs = 150;

    KeyPad();
    // Lights key 0..5 (S1, left, down, up, right, S2) for kFlashMs, as a press shows.
    void flash (int key);
    bool isLit (int key) const;
    // Captions in key order S1, left, down, up, right, S2.
    void setCaptions (const std::array<juce::String, 6>& captions);
    juce::String getCaption (int key) const;
    void setKeyWidth (int width);
    void resized() override;

private:
    void timerCallback() override;

    std::array<juce::TextButton, 6> keys;
    int keyWidth = 100;
};
} // namespace sonavor
