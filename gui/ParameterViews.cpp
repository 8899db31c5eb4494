// The drawing of the parameter views, and the envelope curve's run of the generator.
#include "gui/ParameterViews.h"

#include "engine/modules/LevelModules.h"
#include "gui/LumitraxLookAndFeel.h"
#include "gui/ScreenFonts.h"

#include <cmath>
#include <limits>

namespace sonavor
{
namespace
{
    // NaN marks a scale with no value yet; paint skips its dot.
    constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();
    float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }
    // Any value to 0..1, with a non-finite one taken as 0.
    float unitOf (float v) noexcept { return juce::jlimit (0.0f, 1.0f, finiteOr (v, 0.0f)); }
} // namespace

namespace FaderScale
{
    // Linear over 0..20000 Hz, so 5000 Hz gives 0.25; fine detune maps -50..50 to 0..1, so 0 gives
    // 0.5 and 25 gives 0.75.
    float coarse (float hz) noexcept { return unitOf (hz / 20000.0f); }
    float fine (float detune) noexcept { return unitOf ((detune + 50.0f) / 100.0f); }
    float unit (float value) noexcept { return unitOf (value); }
} // namespace FaderScale

//==============================================================================
FaderView::FaderView (const juce::String& name, int x, int spacing) : firstX (x), extraSpacing (spacing)
{
    setName (name);
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
    fractions.fill (kNoValue);
}

// Scale i sits at firstX plus i times (a fifth of the width plus extraSpacing): at width 1000,
// firstX 150 and spacing 30, the four scales sit at 150, 380, 610 and 840.
int FaderView::scaleX (int i) const noexcept { return firstX + i * (getWidth() / 5 + extraSpacing); }

int FaderView::yOf (float f) const noexcept
{
    // Fraction 0 maps to the bottom line (height less kBottomMargin) and 1 to kTopY, linearly
    // between; NaN maps to the bottom.
    const int bottom = getHeight() - kBottomMargin;
    return (int) ((float) bottom - (float) (bottom - kTopY) * unitOf (f));
}

void FaderView::setPage (int p)
{
    // The page matters only to views with onlyOnFirstPage set.
    if (p == page)
        return;
    page = p;
    repaint();
}

void FaderView::setFraction (int scale, float f)
{
    if (scale < 0 || scale >= kScales)
        return;
    // Out-of-range indices are ignored; a NaN passed in is stored as 0, which shows a dot at the
    // bottom rather than hiding it.
    fractions[(size_t) scale] = unitOf (f);
    repaint();
}

void FaderView::setCaption (int scale, const juce::String& text)
{
    // An out-of-range index changes nothing but still repaints.
    if (scale >= 0 && scale < kScales)
        captions[(size_t) scale] = text;
    repaint();
}

void FaderView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    const int bottom = getHeight() - kBottomMargin;
    g.setFont (ScreenFonts::plain (24.0f));
    for (int i = 0; i < kScales; ++i)
    {
        const float x = (float) scaleX (i);
        g.setColour (LumitraxLookAndFeel::outlineGrey);
        g.drawLine (x, (float) bottom, x, (float) kTopY, 3.0f);
        // Each scale is a vertical line with 100-pixel ticks at its top and bottom.
        for (const int y : { kTopY, bottom })
            g.drawLine (x - 50.0f, (float) y, x + 50.0f, (float) y, 3.0f);
        g.setColour (juce::Colours::grey);
        g.drawFittedText (captions[(size_t) i], (int) x - 60, bottom + 8, 120, 30, juce::Justification::centredTop, 1, 0.7f);
        const float f = fractions[(size_t) i];
        // The dot is hidden while no value is set, and on every page but 0 for first-page-only
        // views; the scale and caption are drawn either way.
        if (std::isnan (f) || (onlyOnFirstPage && page != 0))
            continue;
        g.setColour (juce::Colours::red);
        g.fillEllipse (x - 10.0f, (float) yOf (f) - 10.0f, 20.0f, 20.0f);
    }
}

//==============================================================================
NoiseComp::NoiseComp() : FaderView ("_noiseComp", 150, 30)
{
    onlyOnFirstPage = true;
    setCaption (0, "Coarse");
    setCaption (1, "Fine");
    setCaption (2, "Type");
}

void NoiseComp::setCoarse (float hz) { setFraction (0, FaderScale::coarse (hz)); }
void NoiseComp::setFine (float detune) { setFraction (1, FaderScale::fine (detune)); }
void NoiseComp::setType (float value, const juce::String& caption)
{
    setFraction (2, FaderScale::unit (value));
    // An empty caption puts back the default "Type".
    setCaption (2, caption.isNotEmpty() ? caption : juce::String ("Type"));
}

LFOComp::LFOComp() : FaderView ("LFOComp", 150, 30)
{
    onlyOnFirstPage = true;
    setCaption (0, "Coarse");
    setCaption (1, "Fine");
}

void LFOComp::setCoarse (float hz) { setFraction (0, FaderScale::coarse (hz)); }
void LFOComp::setFine (float detune) { setFraction (1, FaderScale::fine (detune)); }

//==============================================================================
ADSRBars::ADSRBars() : FaderView ("ADSRBars", 100, 30)
{
    const char* names[] = { "Ack", "Dcy", "Sus", "Rel" };
    for (int i = 0; i < kScales; ++i)
        setCaption (i, names[i]);
}

void ADSRBars::setValue (int index, float value)
{
    // Indices below kScales take times over 0..5, so 2.5 puts the dot halfway; index 4, when not
    // one of the scales, sets the sustain level, already 0..1. Other indices are ignored.
    if (index >= 0 && index < kScales)
        setFraction (index, finiteOr (value, 0.0f) / 5.0f);
    else if (index == 4)
    {
        sustainLevel = unitOf (value);
        repaint();
    }
}

void ADSRBars::paint (juce::Graphics& g)
{
    // The yellow sustain dot on scale 2 is drawn after the base paint, so it lies over it, on
    // every page and even while that scale has no value.
    FaderView::paint (g);
    const float x = (float) scaleX (2);
    g.setColour (juce::Colours::yellow);
    g.fillEllipse (x - 7.0f, (float) yOf (sustainLevel) - 7.0f, 14.0f, 14.0f);
}

FXBars::FXBars() : FaderView ("FXBars", 150, 30) {}

void FXBars::setValue (int scale, float value, const juce::String& caption)
{
    setFraction (scale, FaderScale::unit (value));
    setCaption (scale, caption);
}

WaveOscBars::WaveOscBars() : FaderView ("WaveOscBars", 100, 50)
{
    const char* names[] = { "Crse", "Fine", "NrWav", "NrOsc" };
    for (int i = 0; i < kScales; ++i)
        setCaption (i, names[i]);
}

void WaveOscBars::setCoarse (float hz) { setFraction (0, FaderScale::coarse (hz)); }
void WaveOscBars::setFine (float detune) { setFraction (1, FaderScale::fine (detune)); }
// Waves 1..256 map to 0..1 and oscillators 1..4 to 0..1, e.g. 2 oscillators give 1/3; a non-finite
// count counts as 1.
void WaveOscBars::setNumWaves (float n) { setFraction (2, (finiteOr (n, 1.0f) - 1.0f) / 255.0f); }
void WaveOscBars::setNumOscillators (float n) { setFraction (3, (finiteOr (n, 1.0f) - 1.0f) / 3.0f); }
void WaveOscBars::setX (float v) { x = unitOf (v); repaint(); }
void WaveOscBars::setY (float v) { y = unitOf (v); repaint(); }
void WaveOscBars::setZ (float v) { z = unitOf (v); repaint(); }
// A non-finite spread becomes 1; unlike X, Y and Z it is not limited to 0..1.
void WaveOscBars::setSpread (float s) { spread = finiteOr (s, 1.0f); repaint(); }

void WaveOscBars::paint (juce::Graphics& g)
{
    FaderView::paint (g);
    g.setColour (juce::Colours::grey);
    g.setFont (ScreenFonts::plain (24.0f));
    g.drawSingleLineText (juce::String::formatted ("X %.2f  Y %.2f  Z %.2f  Sprd %.3f", x, y, z, spread), 8, getHeight() - 4);
}

//==============================================================================
std::vector<float> runEnvelope (const ADSRComp::Settings& s, int maxSteps)
{
    // The module outside the engine: its own context and one slot's buffers.
    struct Context
    {
        PatchModel patch;
        std::array<Relaxed<float>, kNumMacros> macros {};
        // The context is built from patch and macros, which are declared before it so they exist
        // when it is constructed.
        ModuleContext context { patch, macros };
    };
    auto context = std::make_unique<Context>();
    auto module = std::make_unique<EnvelopeModule> (context->context);
    // One sample per step of the curve, so the output samples are the curve's points directly.
    module->setSampleRate (0, ADSRComp::kStepsPerSecond);
    module->resetSlot (0);   // a new envelope starts in its attack
    // The settings reach slot 0 through the module's own parameter ids; loop is set to 0 whatever
    // the settings hold.
    const struct { const char* id; float value; } values[] = {
        { "attack", s.attack }, { "decay", s.decay }, { "sustain", s.sustain }, { "release", s.release },
        { "sustainLvl", s.level }, { "targetA", s.targetA }, { "targetDR", s.targetDR }, { "loop", 0.0f },
    };
    for (const auto& v : values)
        module->setParameter (0, v.id, 0, v.value);

    constexpr int kBlock = 64;
    // One 64-sample block per output; only output 0 is read into the curve.
    std::vector<std::vector<float>> outputs ((size_t) kMaxOutputs, std::vector<float> ((size_t) kBlock, 0.0f));
    std::array<float*, kMaxOutputs> outputPointers {};
    for (int c = 0; c < kMaxOutputs; ++c)
        outputPointers[(size_t) c] = outputs[(size_t) c].data();
    // No modulation: null source pointers, no modulated targets and zero countdowns, with the
    // shared target tables.
    std::array<const float*, kNumTargets> modulation {};
    std::array<std::uint8_t, 1> modulated {};
    std::array<float, kNumTargets> countdowns {};
    SlotIo io;
    io.slot = 0;
    io.numSamples = kBlock;
    io.outputs = outputPointers.data();
    io.modulation = modulation.data();
    io.modulatedTargets = modulated.data();
    io.numModulated = 0;
    io.countdowns = countdowns.data();
    io.updateIntervals = TargetTables::get().updateIntervals.data();
    io.halfRanges = TargetTables::get().halfRanges.data();

    // The stages' own lengths in steps, and the release's tail until it reaches 0.
    std::vector<float> curve;
    maxSteps = juce::jmax (1, maxSteps);
    curve.reserve ((size_t) maxSteps);
    bool started = false;
    while ((int) curve.size() < maxSteps)
    {
        // Outputs are cleared before each block.
        for (auto& c : outputs)
            std::fill (c.begin(), c.end(), 0.0f);
        module->process (io);
        for (int j = 0; j < kBlock && (int) curve.size() < maxSteps; ++j)
        {
            const float v = outputs[0][(size_t) j];
            // Zeros before the envelope first rises are kept; the first zero after any positive
            // value ends the curve and is not included. An envelope that never rises above 0 fills
            // all maxSteps.
            if (started && v == 0.0f)
                return curve;   // the release has ended: idle from here on
            started = started || v > 0.0f;
            curve.push_back (v);
        }
    }
    // Reached when maxSteps fills before the release ends.
    return curve;
}

ADSRComp::ADSRComp()
{
    setName ("ADSRComp");
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

ADSRComp::~ADSRComp() = default;

void ADSRComp::setValue (int index, float value)
{
    {
        // Settings are written and read only under this lock.
        const juce::ScopedLock held (lock);
        float* fields[] = { &settings.attack, &settings.decay, &settings.sustain, &settings.release,
                            &settings.level, &settings.targetA, &settings.targetDR };
        // Indices outside 0..6 and non-finite values leave the settings unchanged and skip the
        // repaint; the index order is attack, decay, sustain, release, level, targetA, targetDR.
        if (index < 0 || index >= 7 || ! std::isfinite (value))
            return;
        *fields[index] = value;
    }
    repaint();
}

ADSRComp::Settings ADSRComp::getSettings() const
{
    const juce::ScopedLock held (lock);
    return settings;
}

std::vector<float> ADSRComp::curve() const
{
    const auto s = getSettings();
    // Every stage at most 5 s (the legend's range) plus one step of each.
    const float total = juce::jlimit (0.0f, 20.0f, s.attack + s.decay + s.sustain + s.release);
    return runEnvelope (s, (int) (total * kStepsPerSecond) + 64);
}

juce::Point<float> ADSRComp::pointOf (int step, float level, int steps) const noexcept
{
    // 10-pixel margins at the sides, 20 at top and bottom: step 0 sits at x 10, step steps - 1 at
    // the right edge less 10; level 1 at y 20, level 0 at the bottom less 20.
    const float w = (float) getWidth() - 20.0f, h = (float) getHeight() - 40.0f;
    const float x = 10.0f + w * (float) step / (float) juce::jmax (1, steps - 1);
    return { x, 20.0f + h * (1.0f - unitOf (level)) };
}

void ADSRComp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    // The envelope is run afresh on every paint.
    const auto values = curve();
    const int steps = (int) values.size();
    g.setColour (LumitraxLookAndFeel::outlineGrey);
    g.drawHorizontalLine ((int) pointOf (0, 0.0f, steps).y, 10.0f, (float) getWidth() - 10.0f);
    if (steps > 0)
    {
        juce::Path path;
        // The path starts at level 0 one position before the first value, so it spans steps + 1
        // positions and values[i] lands at position i + 1.
        path.startNewSubPath (pointOf (0, 0.0f, steps + 1));
        for (int i = 0; i < steps; ++i)
            path.lineTo (pointOf (i + 1, values[(size_t) i], steps + 1));
        g.setColour (juce::Colours::red);
        g.strokePath (path, juce::PathStrokeType (3.0f));
    }
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.drawRect (getLocalBounds(), 1);
}

//==============================================================================
StepEditor::StepEditor()
{
    setName ("StepEditor");
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

void StepEditor::setPattern (const Pattern& p)
{
    pattern = p;
    // Range at least 1 so the bar divisions never divide by 0; firstStep within the steps, length
    // 0..kSteps.
    pattern.range = juce::jmax (1, pattern.range);
    pattern.firstStep = juce::jlimit (0, kSteps - 1, pattern.firstStep);
    pattern.length = juce::jlimit (0, kSteps, pattern.length);
    repaint();
}

void StepEditor::setPlayStep (int step)
{
    // Anything outside 0..kSteps-1 means no play step (-1).
    step = step >= 0 && step < kSteps ? step : -1;
    if (step == playStep)
        return;
    // Only the old and new cells are repainted, grown by 3 pixels to take in the 3-pixel frame.
    const auto before = playStep >= 0 ? stepArea (playStep).expanded (3) : juce::Rectangle<int>();
    playStep = step;
    repaint (before);
    if (playStep >= 0)
        repaint (stepArea (playStep).expanded (3));
}

juce::Rectangle<int> StepEditor::stepArea (int step) const noexcept
{
    const int w = getWidth() / kSteps;
    // The steps share the width equally, leftover pixels unused at the right; bars fill from y 70
    // to 70 pixels above the bottom, where the gate squares start.
    return { step * w, 70, w, juce::jmax (0, getHeight() - 140) };
}

juce::Rectangle<int> StepEditor::gateSquare (int step, int row) const noexcept
{
    const int w = getWidth() / kSteps;
    // Squares as wide as a step, row 1 one square below row 0.
    return { step * w, getHeight() - 70 + row * w, w, w };
}

void StepEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    const int w = getWidth() / kSteps, h = getHeight(), area = juce::jmax (0, h - 140), r = juce::jmax (1, pattern.range);
    const auto clampY = [&] (double y) { return (float) juce::jlimit (70.0, 70.0 + area, y); };
    const float middle = 70.0f + (float) area * 0.5f;
    g.setFont (ScreenFonts::plain (20.0f));
    for (int k = 0; k < kSteps; ++k)
    {
        const auto cell = stepArea (k);
        const int v = pattern.values[(size_t) k];
        g.setColour (juce::Colours::white);
        if (pattern.bipolar)
        {
            if (v != 0)
            {
                // Bipolar: a bar between the middle and (v + r/2) / r of the area, with r/2 in
                // integer arithmetic; at range 8, v -4 reaches the top and v 4 the bottom. Value 0
                // draws no bar.
                const float yv = clampY (70.0 + (double) area * (v + r / 2) / r);
                g.fillRect (juce::Rectangle<float> ((float) cell.getX(), juce::jmin (middle, yv), (float) w, std::abs (yv - middle)));
            }
        }
        else
        {
            // Unipolar: the bar runs from v / r of the area's height below its top down to its
            // bottom; at range 4, v 1 fills the lower three quarters.
            const float yv = clampY (70.0 + (double) area * v / r);
            g.fillRect (juce::Rectangle<float> ((float) cell.getX(), yv, (float) w, 70.0f + (float) area - yv));
        }
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.drawRect (cell, 1);
        const struct { bool on; juce::Colour colour; const char* caption; } gates[] = {
            { pattern.gate1[(size_t) k], juce::Colours::blue, "1" }, { pattern.gate2[(size_t) k], juce::Colours::yellow, "2" },
        };
        for (int row = 0; row < 2; ++row)
            if (gates[row].on)
            {
                const auto square = gateSquare (k, row);
                g.setColour (gates[row].colour);
                g.drawRect (square, 2);
                g.drawText (gates[row].caption, square, juce::Justification::centred, false);
            }
    }
    // The pattern's run is framed from firstStep over length steps, cut at the last step; length 0
    // draws no frame.
    const int last = juce::jmin (kSteps, pattern.firstStep + pattern.length);
    if (last > pattern.firstStep)
    {
        g.setColour (juce::Colours::yellow.withAlpha (0.5f));
        g.drawRect (pattern.firstStep * w, 70, (last - pattern.firstStep) * w, area, 2);
    }
    // The selection may be given in either order; both ends count and are held within the steps,
    // and a negative end on either side means no selection.
    if (pattern.selectionStart >= 0 && pattern.selectionEnd >= 0)
    {
        const int a = juce::jlimit (0, kSteps - 1, juce::jmin (pattern.selectionStart, pattern.selectionEnd));
        const int b = juce::jlimit (0, kSteps - 1, juce::jmax (pattern.selectionStart, pattern.selectionEnd));
        g.setColour (juce::Colours::green.withAlpha (0.5f));
        g.fillRect (a * w, 70, (b - a + 1) * w, area);
    }
    if (pattern.bipolar)
    {
        g.setColour (juce::Colours::white);
        g.drawHorizontalLine ((int) middle, 0.0f, (float) (kSteps * w));
    }
    // The play frame is drawn after bars, frames and selection so it stays on top.
    if (playStep >= 0)
    {
        g.setColour (juce::Colours::red);
        g.drawRect (stepArea (playStep), 3);
    }
    g.setColour (juce::Colours::red);
    g.setFont (ScreenFonts::plain (30.0f));
    g.drawFittedText (pattern.title, 2, 2, getWidth(), 70, juce::Justification::centredLeft, 1, 0.7f);
}
} // namespace sonavor
