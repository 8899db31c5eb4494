// A timed message in a speech bubble pointing at a rectangle or a component, built on
// the framework's bubble component; it fades out when its time is up.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonavor
{
class BubbleMessage : public juce::BubbleComponent, private juce::Timer
{
public:
    explicit BubbleMessage (int fadeOutMs = 150);
    ~BubbleMessage() override;

    // Shows the text pointing at the rectangle (in the parent's coordinates) or at the
    // component, for durationMs; 0 keeps it until hide(). Message thread.
    void showAt (juce::Rectangle<int> target, const juce::AttributedString& text, int durationMs);
    void showAt (juce::Component& target, const juce::AttributedString& text, int durationMs);
    void hide();
    juce::String getText() const { return text.getText(); }

    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics&, int width, int height) override;

private:
    void prepare (const juce::AttributedString& newText, int durationMs);
    void timerCallback() override;

    juce::AttributedString text;
    juce::TextLayout layout;
    int fadeOutMs;
    juce::uint32 expiry = 0;
};
} // namespace sonavor
