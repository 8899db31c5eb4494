// A scope trace of one or two channels of a buffer handed over by the controller, with
// channel captions, the gain and free caption lines.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace sonavor
{
// The data is copied in on the message thread (setChannels, setInterleaved), so the
// paint never reads a buffer another thread may be writing. Message thread, like every
// component.
class Oscilloscope : public juce::Component
{
public:
    Oscilloscope();

    // Copies length samples of each of numChannels channels; a null channel pointer is kept
    // as a missing channel, which stops the paint while it is A or B.
    void setChannels (const float* const* channels, int numChannels, int length);
    // Copies numChannels x length values laid out channel by channel; null clears the data.
    void setInterleaved (const float* values, int numChannels, int length);
    // The channels drawn: A in red, B in yellow (B = A draws one trace).
    void setChannelsShown (int a, int b);
    void setGain (float gain);
    void setArmed (bool armed);
    void setShowCaptions (bool show);
    void setShowGain (bool show);
    void setShowCaptionLines (bool show);
    void setHighlighted (bool highlighted);
    void setCaptionLines (const juce::StringArray& lines);

    int getChannelA() const noexcept { return channelA; }
    int getChannelB() const noexcept { return channelB; }
    int getNumChannels() const noexcept { return numChannels; }
    int getLength() const noexcept { return length; }
    bool isHighlighted() const noexcept { return highlighted; }
    const juce::StringArray& getCaptionLines() const noexcept { return captionLines; }
    // The y the paint gives a sample at the current height and gain (0 top .. height bottom).
    float yOf (float sample) const noexcept;

    void paint (juce::Graphics&) override;

private:
    void drawTrace (juce::Graphics&, int channel, juce::Colour);

    juce::AudioBuffer<float> data;
    juce::Array<bool> present;
    int numChannels = 0, length = 0;
    int channelA = 0, channelB = 0;
    float gain = 1.0f;
    bool armed = false, showCaptions = true, showGain = false, showCaptionLines = true, highlighted = false;
    juce::StringArray captionLines;
};
} // namespace sonavor
