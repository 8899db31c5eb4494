// The drawing of the module pages' views of module state.
#include "gui/ModuleViews.h"

#include "gui/ScreenFonts.h"

#include <algorithm>
#include <cmath>

namespace sonavor
{
namespace
{
    // Half-transparent white used for borders and captions.
    const juce::Colour halfWhite = juce::Colours::white.withAlpha (0.5f);

    // NaN and infinities become the fallback.
    float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }
    // Fraction maps any input into 0..1, with NaN going to 0.
    float fraction (float v) noexcept { return juce::jlimit (0.0f, 1.0f, finiteOr (v, 0.0f)); }

    void border (juce::Graphics& g, const juce::Component& c)
    {
        g.setColour (halfWhite);
        // A 1-pixel frame on the inside of the bounds; each paint draws it last so it lies over
        // the content.
        g.drawRect (c.getLocalBounds(), 1);
    }

    // Waveform channel colours: a small fixed table.
    const juce::Colour channelColours[] = { juce::Colours::white, juce::Colours::cyan };
} // namespace

void drawWaveform (juce::Graphics& g, const juce::AudioBuffer<float>& buffer, juce::Rectangle<int> area, int points)
{
    // At most two channels are drawn, one per entry of the colour table.
    const int channels = juce::jmin (buffer.getNumChannels(), 2), frames = buffer.getNumSamples();
    if (channels <= 0 || frames <= 0 || points <= 0 || area.isEmpty())
        return;
    // Points are spread evenly over the area's width, step pixels apart.
    const float h = (float) area.getHeight(), step = (float) area.getWidth() / (float) points;
    for (int c = 0; c < channels; ++c)
    {
        const float* samples = buffer.getReadPointer (c);
        juce::Path path;
        for (int j = 0; j < points; ++j)
        {
            // The sample index is computed in 64 bits so j times frames cannot overflow: 48000
            // frames at 250 points reads frame 192 for j = 1.
            const int i = juce::jlimit (0, frames - 1, (int) ((juce::int64) j * frames / points));
            // Samples -1..1 map from bottom to top: 1 gives y 0, 0 gives h/2, -1 gives h, and
            // anything beyond is clamped to the area.
            const float y = juce::jlimit (0.0f, h, h * (1.0f - (finiteOr (samples[i], 0.0f) + 1.0f) * 0.5f));
            const juce::Point<float> p (area.getX() + j * step, area.getY() + y);
            if (j == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
        // With two channels each is drawn at half alpha, so where they overlap the line is
        // brighter.
        g.setColour (channelColours[c].withAlpha (1.0f / (float) channels));
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
}

//==============================================================================
const char* WinScope::shapeName (int shape) noexcept
{
    static const char* names[kShapes] = { "Rectangular", "Triangular", "Hann", "Hamming",
                                          "Blackman", "Blackman-Harris", "FlatTop", "Sine" };
    // Indices outside 0..kShapes-1 get no name.
    return shape >= 0 && shape < kShapes ? names[shape] : "";
}

WinScope::WinScope()
{
    setName ("WinScope");
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

void WinScope::setSource (const float* newTable, int framesPerShape, const juce::String& newName)
{
    // The table is dropped when frames is not positive and frames is 0 when the table is null, so
    // a check of either one covers both.
    table = framesPerShape > 0 ? newTable : nullptr;
    frames = table != nullptr ? framesPerShape : 0;
    name = newName;
    repaint();
}

void WinScope::setMorph (float m) noexcept
{
    // The value is clamped before it is stored, so readers see only 0..1.
    morph.store (fraction (m), std::memory_order_relaxed);
    // Another thread only stores; the message thread's next repaint reads it.
    if (juce::MessageManager::existsAndIsCurrentThread())
        repaint();
}

juce::String WinScope::caption() const
{
    if (name.isNotEmpty())
        return name;
    // Morph 0..1 times 7 picks the pair being blended: 0.3 gives 2.1, so the caption reads Hann >
    // Hamming.
    const int k = (int) (getMorph() * 7.0f);
    return juce::String (shapeName (k)) + " > " + shapeName (k + 1);
}

float WinScope::valueAt (int x) const noexcept
{
    if (table == nullptr || frames <= 0 || getWidth() <= 0)
        return 0.0f;
    // The component's width spans one cycle of the shape: 400 wide and 1024 frames put x = 100 at
    // position 256, and fmod wraps x = width back to 0.
    const double p = std::fmod ((double) x * frames / getWidth(), (double) frames);
    // The next frame wraps to 0 after the last one, so the shape reads as periodic.
    const int i0 = (int) p, i1 = (i0 + 1) % frames;
    const float f = (float) (p - i0);
    // Morph 0.5 gives m = 3.5: k = 3 and t = 0.5, halfway between shapes 3 and 4.
    const float m = getMorph() * 7.0f;
    const int k = (int) m;
    const float t = m - (float) k;
    const auto shape = [&] (int s) {
        if (s < 0 || s >= kShapes)
            return 0.0f;
        // The table holds the shapes one after another, each frames long.
        const float* base = table + (size_t) s * (size_t) frames;
        return finiteOr (base[i0] + f * (base[i1] - base[i0]), 0.0f);
    };
    return (1.0f - t) * shape (k) + t * shape (k + 1);
}

void WinScope::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    if (table == nullptr)
        return;
    const int w = getWidth(), h = getHeight();
    g.setFont (ScreenFonts::plain ((float) h / 14.0f));
    g.setColour (juce::Colours::red);
    // A value of 0 sits at mid-height and ±1 sits 0.4 of the height above or below it; results are
    // clamped into the component.
    const auto yOf = [h] (float v) { return juce::jlimit (0.0f, (float) h, (float) h * 0.5f - 0.4f * (float) h * v); };
    float previous = yOf (valueAt (0));
    // Each pixel column is joined to the next by a 4-pixel line.
    for (int x = 0; x < w - 1; ++x)
    {
        const float next = yOf (valueAt (x + 1));
        g.drawLine ((float) x, previous, (float) (x + 1), next, 4.0f);
        previous = next;
    }
    border (g, *this);
    g.setColour (juce::Colours::lightgreen);
    // The caption's baseline sits a fourteenth of the height above the bottom.
    g.drawSingleLineText (caption(), 10, h - h / 14);
}

//==============================================================================
GranScope::GranScope()
{
    setName ("GranScope");
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

void GranScope::setSample (const juce::AudioBuffer<float>& newSample, const juce::String& newName)
{
    // The sample is copied into the view, so later changes to the caller's buffer do not reach it.
    sample.makeCopyOf (newSample);
    fileName = newName;
    repaint();
}

void GranScope::setStart (float f) { start = fraction (f); repaint(); }
void GranScope::setLength (float f) { length = fraction (f); repaint(); }

void GranScope::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    const int w = getWidth(), h = getHeight();
    g.setFont (ScreenFonts::plain (0.1f * (float) h));
    if (sample.getNumChannels() > 0 && sample.getNumSamples() > 0 && w > 0)
    {
        // Start 1.0 would put the marker at w, so it is pulled in to the last column.
        int xs = (int) ((float) w * start);
        if (xs >= w)
            xs = w - 1;
        // The shaded region is at most the full width; its end marker below is held to the last
        // column.
        const int wl = juce::jmin (w, (int) ((float) w * length));
        g.setColour (juce::Colours::red.withAlpha (0.25f));
        g.fillRect (xs, 0, wl, h);
        // One waveform point per 4 pixels.
        drawWaveform (g, sample, getLocalBounds(), w / 4);
        g.setColour (juce::Colours::red);
        g.fillRect (xs, 0, 1, h);
        g.fillRect (juce::jmin (xs + wl, w - 1), 0, 1, h);
        g.setColour (halfWhite);
        g.drawSingleLineText (fileName, 10, (int) (0.1f * (float) h));
    }
    border (g, *this);
}

//==============================================================================
ScaleScope::ScaleScope()
{
    setName ("ScaleScope");
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

void ScaleScope::setScale (std::vector<float> hz, const juce::String& scaleName)
{
    // Non-finite entries are removed before the lock is taken.
    hz.erase (std::remove_if (hz.begin(), hz.end(), [] (float f) { return ! std::isfinite (f); }), hz.end());
    {
        // Frequencies and name are replaced under the same lock that paint holds while it reads
        // them.
        const juce::ScopedLock held (lock);
        frequencies = std::move (hz);
        name = scaleName;
    }
    repaint();
}

void ScaleScope::setMarkers (float f, float q, float r)
{
    markerF = finiteOr (f, 0.0f);
    markerQ = finiteOr (q, 0.0f);
    markerR = finiteOr (r, 0.0f);
    repaint();
}

float ScaleScope::xOf (float hz) const noexcept
{
    const float k = (float) getWidth() / 4999.0f;
    // A non-finite frequency is drawn as 1.
    return k * juce::jlimit (1.0f, kTopHz, finiteOr (hz, 1.0f));
}

void ScaleScope::paint (juce::Graphics& g)
{
    const juce::ScopedLock held (lock);
    g.fillAll (juce::Colours::black);
    if (getLocalBounds().isEmpty())
        return;
    const int h = getHeight();
    g.setFont (ScreenFonts::plain (0.1f * (float) h));
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    // Scales of thousands of entries land many on one pixel column: each column once.
    int lastX = -1;
    // Sorting makes equal columns adjacent, which the skip below needs, since it only compares
    // against the previous line drawn.
    std::vector<float> sorted (frequencies);
    std::sort (sorted.begin(), sorted.end());
    for (float f : sorted)
    {
        const int x = (int) xOf (f);
        if (x == lastX)
            continue;
        lastX = x;
        g.fillRect (x, 0, 1, h);
    }
    // Three markers, their captions 0.3, 0.2 and 0.1 of the height above the bottom, F highest.
    const struct { float hz; juce::Colour colour; const char* format; float fromBottom; } markers[] = {
        { markerF, juce::Colours::red, "F: %4.2f", 0.3f },
        { markerQ, juce::Colours::yellow, "Q: %4.2f", 0.2f },
        { markerR, juce::Colours::green, "R: %4.2f", 0.1f },
    };
    for (const auto& m : markers)
    {
        g.setColour (m.colour);
        g.fillRect ((int) xOf (m.hz), 0, 1, h);
        // Each value is written with two decimals.
        g.drawSingleLineText (juce::String::formatted (m.format, (double) m.hz), 10, (int) ((float) h - m.fromBottom * (float) h));
    }
    g.setColour (juce::Colours::white);
    g.drawSingleLineText (name, 10, (int) (0.1f * (float) h));
}

//==============================================================================
XYZScope::XYZScope()
{
    setName ("XYZScope");
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

void XYZScope::setX (float v) { x = fraction (v); repaint(); }
void XYZScope::setY (float v) { y = fraction (v); repaint(); }
void XYZScope::setZ (float v) { z = fraction (v); repaint(); }

void XYZScope::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    // Three panels side by side, each a third of the width.
    const float w = (float) getWidth(), h = (float) getHeight(), third = w / 3.0f;
    g.setFont (ScreenFonts::plain (0.1f * h));
    g.setColour (halfWhite);
    for (int panel = 0; panel < 3; ++panel)
    {
        const float left = third * (float) panel;
        if (panel > 0)
            g.drawLine (left, 0.0f, left, h, 1.0f);
        // A cross through each panel's middle.
        g.drawLine (left + third * 0.5f, 0.0f, left + third * 0.5f, h, 1.0f);
        g.drawLine (left, h * 0.5f, left + third, h * 0.5f, 1.0f);
        g.drawSingleLineText (panel == 0 ? "XY" : panel == 1 ? "XZ" : "YZ", (int) left + 4, (int) (0.1f * h));
    }
    const float d = 0.05f * h;
    g.setColour (juce::Colours::red.withAlpha (0.75f));
    // Points: (x, y) in panel 0, (x, z) in panel 1 shifted by a third, (y, z) in panel 2 shifted
    // by two thirds; since values are 0..1, each point stays in its panel.
    for (const auto& p : { juce::Point<float> (third * x, h * y), { third * (x + 1.0f), h * z }, { third * (y + 2.0f), h * z } })
        g.fillEllipse (p.x - d * 0.5f, p.y - d * 0.5f, d, d);
    border (g, *this);
}

//==============================================================================
WaveScope::WaveScope()
{
    setName ("WaveScope");
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

void WaveScope::setWave (const float* samples, int n)
{
    // Cleared first, so a null pointer or a count of 0 or less leaves only the centre line drawn.
    wave.clear();
    if (samples != nullptr && n > 0)
        wave.assign (samples, samples + n);
    repaint();
}

void WaveScope::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    const int w = getWidth();
    const float h = (float) getHeight();
    g.setFont (ScreenFonts::plain (0.1f * h));
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.drawHorizontalLine ((int) (h * 0.5f), 0.0f, (float) w);
    if (! wave.empty() && w > 1)
    {
        juce::Path path;
        const int n = (int) wave.size();
        for (int x = 0; x < w; ++x)
        {
            // Pixel x reads sample x * n / w: with 2048 samples over 616 pixels, x = 300 reads
            // 997.
            const float v = juce::jlimit (-1.0f, 1.0f, finiteOr (wave[(size_t) juce::jmin (n - 1, x * n / w)], 0.0f));
            // ±1 reaches 0.45 of the height from the centre.
            const juce::Point<float> p ((float) x, h * 0.5f - 0.45f * h * v);
            if (x == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
        g.setColour (juce::Colours::red.withAlpha (0.75f));
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }
    border (g, *this);
}

//==============================================================================
SampleScope::SampleScope()
{
    setName ("SampleScope");
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

void SampleScope::setSample (const juce::AudioBuffer<float>& newSample, const juce::String& newName)
{
    sample.makeCopyOf (newSample);
    fileName = newName;
    repaint();
}

// Slots 0..7, shown in the caption as 1..8.
void SampleScope::setSampleSlot (int slot) { sampleSlot = juce::jlimit (0, 7, slot); repaint(); }
void SampleScope::setStart (float f) { start = fraction (f); repaint(); }
void SampleScope::setLength (float f) { length = fraction (f); repaint(); }
// Any marker other than 0 selects the end marker.
void SampleScope::setActiveMarker (int marker) { activeMarker = marker == 0 ? 0 : 1; repaint(); }

void SampleScope::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    const int w = getWidth(), h = getHeight();
    g.setFont (ScreenFonts::plain (0.1f * (float) h));
    // At least one point is asked for; drawWaveform itself draws nothing for an empty buffer.
    drawWaveform (g, sample, getLocalBounds(), juce::jmax (1, w / 4));
    const int xs = juce::jmin (w - 1, (int) ((float) w * start));
    // The end is start plus the length's width, capped at the last column: at width 1000, start
    // 0.9 and length 0.5 give 900 and 999.
    const int xe = juce::jmin (w - 1, xs + (int) ((float) w * length));
    g.setColour (juce::Colours::red.withAlpha (0.25f));
    g.fillRect (xs, 0, xe - xs, h);
    for (int marker = 0; marker < 2; ++marker)
    {
        g.setColour (marker == activeMarker ? juce::Colours::red : juce::Colours::grey);
        // The active marker is 3 pixels wide and red, the other 1 pixel and grey; marker 0 sits at
        // the start, marker 1 at the end.
        g.fillRect (marker == 0 ? xs : xe, 0, marker == activeMarker ? 3 : 1, h);
    }
    g.setColour (halfWhite);
    g.drawSingleLineText (juce::String::formatted ("Sample %d ", sampleSlot + 1) + fileName, 10, (int) (0.1f * (float) h));
    border (g, *this);
}
} // namespace sonavor
