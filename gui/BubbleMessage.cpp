// Layout of the message text and its timeout.
#include "gui/BubbleMessage.h"

namespace sonavor
{
namespace
{
    // The layout is built at this width, so longer text wraps and the bubble's content never grows
    // wider than this plus two margins.
    constexpr float kMaxTextWidth = 760.0f;
    // Pixels between the text and the bubble's edge on every side: getContentSize adds it twice to
    // each dimension and paintContent takes it off again.
    constexpr int kMargin = 10;
} // namespace

BubbleMessage::BubbleMessage (int fadeOut) : fadeOutMs (fadeOut)
{
    setName ("BubbleMessage");
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colours::black.withAlpha (0.9f));
    setColour (juce::BubbleComponent::outlineColourId, juce::Colours::red);
    setAlwaysOnTop (true);
}

// A fade still running would otherwise keep the animator working on this component after it is
// gone.
BubbleMessage::~BubbleMessage() { juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false); }

void BubbleMessage::prepare (const juce::AttributedString& newText, int durationMs)
{
    // A fade left over from the previous message would keep lowering the alpha of the new one, so
    // it is cancelled before the alpha goes back to 1.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    text = newText;
    layout.createLayout (text, kMaxTextWidth);
    // An expiry of 0 means no timeout; for example, 3000 ms asked at counter 10000 expires at
    // 13000.
    expiry = durationMs > 0 ? juce::Time::getMillisecondCounter() + (juce::uint32) durationMs : 0;
    setAlpha (1.0f);
    // The timer polls at most every 50 ms: a 30 ms message ticks every 30 ms, a 3000 ms one every
    // 50 ms, so the timeout is noticed within one tick.
    if (durationMs > 0)
        startTimer (juce::jmin (durationMs, 50));
    else
        stopTimer();
}

void BubbleMessage::showAt (juce::Rectangle<int> target, const juce::AttributedString& newText, int durationMs)
{
    prepare (newText, durationMs);
    setPosition (target);
    setVisible (true);
    toFront (false);
    repaint();
}

void BubbleMessage::showAt (juce::Component& target, const juce::AttributedString& newText, int durationMs)
{
    prepare (newText, durationMs);
    setPosition (&target);
    setVisible (true);
    toFront (false);
    repaint();
}

void BubbleMessage::hide()
{
    // Timer and fade stop before hiding, and the alpha is restored, so the next show starts fully
    // opaque.
    stopTimer();
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    setVisible (false);
    setAlpha (1.0f);
}

void BubbleMessage::getContentSize (int& width, int& height)
{
    width = (int) std::ceil (layout.getWidth()) + 2 * kMargin;
    height = (int) std::ceil (layout.getHeight()) + 2 * kMargin;
}

void BubbleMessage::paintContent (juce::Graphics& g, int width, int height)
{
    layout.draw (g, juce::Rectangle<float> ((float) width, (float) height).reduced ((float) kMargin));
}

void BubbleMessage::timerCallback()
{
    // Messages shown with duration 0 have expiry 0 and never fade here; only hide() removes them.
    if (expiry == 0 || juce::Time::getMillisecondCounter() < expiry)
        return;
    stopTimer();
    juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeOutMs);
}
} // namespace sonavor
