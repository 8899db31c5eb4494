// The oscilloscope's copy of its data and its drawing.
#include "gui/Oscilloscope.h"

#include "gui/ScreenFonts.h"

#include <cmath>

namespace sonavor
{
Oscilloscope::Oscilloscope()
{
    setName ("Oscilloscope");
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

void Oscilloscope::setChannels (const float* const* channels, int count, int newLength)
{
    count = juce::jmax (0, count);
    newLength = juce::jmax (0, newLength);
    // The buffer keeps at least one channel of one sample even when the count or length is 0, so
    // getReadPointer always has memory behind it.
    data.setSize (juce::jmax (1, count), juce::jmax (1, newLength), false, false, true);
    // One flag per channel, in order; paint draws nothing while channel A or B is flagged missing,
    // so a missing channel's stale buffer contents are never read.
    present.clearQuick();
    for (int c = 0; c < count; ++c)
    {
        const float* from = channels != nullptr ? channels[c] : nullptr;
        present.add (from != nullptr);
        if (from != nullptr && newLength > 0)
            data.copyFrom (c, 0, from, newLength);
    }
    // These hold the real sizes, not the buffer's 1 x 1 minimum; paint tests them to decide
    // whether anything is drawable.
    numChannels = count;
    length = newLength;
    repaint();
}

void Oscilloscope::setInterleaved (const float* values, int count, int newLength)
{
    if (values == nullptr)
    {
        setChannels (nullptr, 0, 0);
        return;
    }
    // One pointer per channel into the flat block: channel c starts at c x length, e.g. two
    // channels of 256 start at offsets 0 and 256.
    juce::HeapBlock<const float*> channels ((size_t) juce::jmax (1, count));
    for (int c = 0; c < count; ++c)
        channels[c] = values + (size_t) c * (size_t) juce::jmax (0, newLength);
    setChannels (channels.get(), count, newLength);
}

void Oscilloscope::setChannelsShown (int a, int b)
{
    // No range check here; paint draws no trace while A or B is outside 0..numChannels-1.
    if (a == channelA && b == channelB)
        return;
    channelA = a;
    channelB = b;
    repaint();
}

void Oscilloscope::setGain (float g)
{
    gain = std::isfinite (g) ? g : 1.0f;
    repaint();
}

void Oscilloscope::setArmed (bool a) { armed = a; repaint(); }
void Oscilloscope::setShowCaptions (bool s) { showCaptions = s; repaint(); }
void Oscilloscope::setShowGain (bool s) { showGain = s; repaint(); }
void Oscilloscope::setShowCaptionLines (bool s) { showCaptionLines = s; repaint(); }

void Oscilloscope::setHighlighted (bool h)
{
    if (h == highlighted)
        return;
    highlighted = h;
    repaint();
}

void Oscilloscope::setCaptionLines (const juce::StringArray& lines)
{
    if (lines == captionLines)
        return;
    captionLines = lines;
    repaint();
}

float Oscilloscope::yOf (float sample) const noexcept
{
    const float h = (float) getHeight();
    // A sample is limited to -1..1 (non-finite taken as 0), then y = h(1 - gain * s) / 2: at
    // height 200 and gain 1, samples 1, 0 and -1 land at 0, 100 and 200. A gain above 1 can push y
    // past the edges, hence the final limit.
    const float s = std::isfinite (sample) ? juce::jlimit (-1.0f, 1.0f, sample) : 0.0f;
    const float y = h * (1.0f - gain * s) * 0.5f;
    return juce::jlimit (0.0f, h, std::isfinite (y) ? y : h * 0.5f);
}

void Oscilloscope::drawTrace (juce::Graphics& g, int channel, juce::Colour colour)
{
    const int w = getWidth(), h = getHeight();
    // u is the column step: 1 unless width plus height is 500 or less, e.g. 400 gives 1000 / 400 =
    // 2, so every second column gets a point.
    const int u = juce::jmax (1000 / juce::jmax (1, w + h), 1);
    // Samples per step so the whole length spans the width: 512 samples over 256 pixels at u 1
    // advance 2 per step.
    const double s = (double) length * u / juce::jmax (1, w);
    const float* samples = data.getReadPointer (channel);
    const auto sampleAt = [&] (double position) {
        // The position is truncated and held at the last sample, since the last steps can reach
        // length or beyond.
        return samples[juce::jlimit (0, length - 1, (int) position)];
    };
    // One path stroked once: the segments joined as drawing each on its own would, at a
    // fraction of the cost on the board's software renderer.
    double position = 0.0;
    juce::Path trace;
    trace.preallocateSpace (3 * (w / u + 2));
    trace.startNewSubPath (0.0f, yOf (sampleAt (position)));
    for (int x = 0; x < w; x += u)
    {
        position += s;
        trace.lineTo ((float) (x + u), yOf (sampleAt (position)));
    }
    g.setColour (colour);
    g.strokePath (trace, juce::PathStrokeType (2.0f));
}

void Oscilloscope::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    const int w = getWidth(), h = getHeight();
    // Without data or with A or B out of range or missing, only the black fill and the outline are
    // drawn.
    const bool drawable = length > 0 && numChannels > 0 && channelA >= 0 && channelA < numChannels && channelB >= 0
                          && channelB < numChannels && present[channelA] && present[channelB];
    if (drawable)
    {
        // 8% of width plus height, at most 30: a 280 x 125 scope gets 30.
        const float fontHeight = juce::jmin (0.08f * (float) (w + h), 30.0f);
        g.setFont (ScreenFonts::monospaced (fontHeight));
        drawTrace (g, channelA, juce::Colours::red);
        if (showCaptions)
            g.drawSingleLineText (juce::String::formatted ("CH%d%s", channelA + 1, armed ? " (ARMED)" : ""), 3, h - 3);
        // When B equals A only the red trace and its caption are drawn.
        if (channelB != channelA)
        {
            drawTrace (g, channelB, juce::Colours::yellow);
            if (showCaptions)
                g.drawSingleLineText (juce::String::formatted ("CH%d", channelB + 1), 3, h - 3 - (int) fontHeight);
        }
        if (showGain)
        {
            g.setColour (juce::Colours::red);
            g.drawFittedText (juce::String::formatted ("%1.2f", gain), w - 100, 5, 100, 30, juce::Justification::centred, 1, 0.7f);
        }
        if (showCaptionLines)
        {
            g.setColour (juce::Colours::grey);
            for (int i = 0; i < captionLines.size(); ++i)
                g.drawSingleLineText (captionLines[i], 3, (int) (fontHeight * (float) (i + 1)));
        }
    }
    // The highlight replaces the thin grey outline with a 4-pixel red frame, drawn last so it lies
    // over the traces.
    if (highlighted)
    {
        g.setColour (juce::Colours::red);
        g.drawRect (getLocalBounds(), 4);
    }
    else
    {
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.drawRect (getLocalBounds(), 1);
    }
}
} // namespace sonavor
