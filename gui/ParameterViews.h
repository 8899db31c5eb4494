// Views of a module's parameter values: the fader-like scales of the noise, LFO,
// envelope, effect and wavetable pages, the envelope's curve as its generator runs it,
// and the step sequencer's pattern.
#pragma once

#include "engine/EngineConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace sonavor
{
// Four vertical grey scales, each with a red disc at its value's height. Message thread.
class FaderView : public juce::Component
{
public:
    static constexpr int kScales = 4;
    static constexpr int kTopY = 20, kBottomMargin = 48;

    // firstX: the first scale's x; extraSpacing: added to W / 5 between two scales.
    FaderView (const juce::String& name, int firstX, int extraSpacing);

    // The x of scale i and the y of a fraction 0..1 at the current size.
    int scaleX (int i) const noexcept;
    int yOf (float fraction) const noexcept;
    // The scale's value as a fraction 0..1 (NaN: no disc).
    float getFraction (int i) const noexcept { return fractions[(size_t) juce::jlimit (0, kScales - 1, i)]; }
    // The legend page shown; views that mark only page 0 hide their discs on other pages.
    void setPage (int page);

    void paint (juce::Graphics&) override;

protected:
    void setFraction (int scale, float fraction);
    void setCaption (int scale, const juce::String& text);
    bool onlyOnFirstPage = false;

private:
    const int firstX, extraSpacing;
    int page = 0;
    std::array<float, kScales> fractions;
    std::array<juce::String, kScales> captions;
};

// Fractions of the fader scales for the common kinds of value.
namespace FaderScale
{
    float coarse (float hz) noexcept;        // hz / 20000
    float fine (float detune) noexcept;      // (detune + 50) / 100, -50..50
    float unit (float value) noexcept;       // the value itself, 0..1
} // namespace FaderScale

class NoiseComp final : public FaderView
{
public:
    NoiseComp();
    void setCoarse (float hz);
    void setFine (float detune);
    // The noise type value (0..1) and its name as the legend shows it.
    void setType (float value, const juce::String& caption);
};

class LFOComp final : public FaderView
{
public:
    LFOComp();
    void setCoarse (float hz);
    void setFine (float detune);
};

// The envelope's attack, decay, sustain and release times (0..5 s) and the sustain
// level, a yellow disc on the sustain scale.
class ADSRBars final : public FaderView
{
public:
    ADSRBars();
    // ENV parameter index 0..6 (attack, decay, sustain, release, level, TA, TDR).
    void setValue (int index, float value);
    float getSustainLevel() const noexcept { return sustainLevel; }
    void paint (juce::Graphics&) override;

private:
    float sustainLevel = 0.5f;
};

// Four 0..1 values of an effect (mix, amount, ...).
class FXBars final : public FaderView
{
public:
    FXBars();
    void setValue (int scale, float value, const juce::String& caption);
};

// The wavetable oscillator's pitch and size: coarse, fine, number of waves and of
// oscillators; the position X, Y, Z and the spread are kept for the caption.
class WaveOscBars final : public FaderView
{
public:
    WaveOscBars();
    void setCoarse (float hz);
    void setFine (float detune);
    void setNumWaves (float n);
    void setX (float v);
    void setY (float v);
    void setZ (float v);
    void setNumOscillators (float n);
    void setSpread (float s);
    void paint (juce::Graphics&) override;

private:
    float x = 0.0f, y = 0.0f, z = 0.0f, spread = 1.0f;
};

// The envelope curve of the shown settings, computed by running the envelope module
// itself at 40 steps per second. Values are written and read under the view's lock.
class ADSRComp final : public juce::Component
{
public:
    static constexpr float kStepsPerSecond = 40.0f;
    struct Settings
    {
        float attack = 1.0f, decay = 2.0f, sustain = 3.0f, release = 4.0f, level = 0.5f, targetA = 10.0f, targetDR = 10.0f;
    };

    ADSRComp();
    ~ADSRComp() override;
    // ENV parameter index 0..6; other indices are ignored.
    void setValue (int index, float value);
    Settings getSettings() const;
    // The generator's output for the settings, one value per step (message thread).
    std::vector<float> curve() const;
    // The curve's point of step i at the current size.
    juce::Point<float> pointOf (int step, float level, int steps) const noexcept;
    void paint (juce::Graphics&) override;

private:
    juce::CriticalSection lock;
    Settings settings;
};

// Runs the envelope generator for the settings, one value per step of 1 / 40 s, from the
// attack to the end of the release (at most maxSteps). Message thread.
std::vector<float> runEnvelope (const ADSRComp::Settings&, int maxSteps = 4 * 5 * 40 + 64);

// The step sequencer's 64 steps of the current pattern, its gates, window and play marker.
class StepEditor final : public juce::Component
{
public:
    static constexpr int kSteps = 64;
    struct Pattern
    {
        std::array<int, kSteps> values {};
        std::array<bool, kSteps> gate1 {}, gate2 {};
        int range = 2;              // step levels
        bool bipolar = true;
        int firstStep = 0, length = kSteps;
        int selectionStart = -1, selectionEnd = -1;
        juce::String title;
    };

    StepEditor();
    void setPattern (const Pattern& pattern);
    const Pattern& getPattern() const noexcept { return pattern; }
    // The step being played, 0..63 (-1: none).
    void setPlayStep (int step);
    int getPlayStep() const noexcept { return playStep; }
    // The rectangle of step k's gate square of row 0 or 1, at the current size.
    juce::Rectangle<int> gateSquare (int step, int row) const noexcept;
    juce::Rectangle<int> stepArea (int step) const noexcept;
    void paint (juce::Graphics&) override;

private:
    Pattern pattern;
    int playStep = -1;
};
} // namespace sonavor
