// The top bar's sample-rate captions and CPU bar.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace sonavor
{
// A horizontal bar: a filled share of the width and a text over it.
// Message thread, like every component.
class HBar : public juce::Component
{
public:
    HBar() { setName ("HBar"); setInterceptsMouseClicks (false, false); }
    // fraction 0..1 (clamped), text drawn over the bar.
    void setValue (float fraction, const juce::String& text);
    float getFraction() const noexcept { return fraction; }
    const juce::String& getText() const noexcept { return text; }
    void paint (juce::Graphics&) override;

private:
    float fraction = 0.0f;
    juce::String text;
};

// Message thread, like every component.
class DSPInfo : public juce::Component
{
public:
    DSPInfo();
    // The running sample rate: 0, 1 or 2 for 48, 96 and 192 kHz.
    void markSampleRate (int index);
    int getMarkedRate() const noexcept { return marked; }
    HBar& getCpuBar() noexcept { return cpuBar; }
    void resized() override;

private:
    std::array<juce::Label, 3> rates;
    HBar cpuBar;
    int marked = 0;
};
} // namespace sonavor
