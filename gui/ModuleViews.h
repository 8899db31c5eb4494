// The module pages' views of module state: the grain window, the grain region of a
// sample, the quantizer's scale, the wavetable position and waveform, and a sample with
// its markers. Each draws only what it was handed.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <vector>

namespace sonavor
{
// The granular module's window: eight shapes of n frames one after another, and the morph
// between them (0..1 over the eight shapes). Message thread; the morph may be stored from
// any thread.
class WinScope : public juce::Component
{
public:
    static constexpr int kShapes = 8;
    static const char* shapeName (int shape) noexcept;   // "Rectangular" .. "Sine", "" outside

    WinScope();
    // table: kShapes x framesPerShape values, kept by its owner for as long as it is shown
    // (null: nothing drawn). name: shown instead of the shapes' names when not empty.
    void setSource (const float* table, int framesPerShape, const juce::String& name = {});
    void setMorph (float morph) noexcept;
    float getMorph() const noexcept { return morph.load (std::memory_order_relaxed); }
    // The caption the paint writes under the curve.
    juce::String caption() const;
    // The window's value at column x of the current width.
    float valueAt (int x) const noexcept;

    void paint (juce::Graphics&) override;

private:
    const float* table = nullptr;
    int frames = 0;
    juce::String name;
    std::atomic<float> morph { 0.0f };
};

// The part of the granular module's sample the grains read: start and length (fractions
// 0..1) over the waveform of its first two channels.
class GranScope : public juce::Component
{
public:
    GranScope();
    // A copy of the sample (may be empty) and its file name.
    void setSample (const juce::AudioBuffer<float>& sample, const juce::String& fileName);
    void setStart (float fraction);
    void setLength (float fraction);
    float getStart() const noexcept { return start; }
    float getLength() const noexcept { return length; }
    void paint (juce::Graphics&) override;

private:
    juce::AudioBuffer<float> sample;
    juce::String fileName;
    float start = 0.0f, length = 1.0f;
};

// The quantizer's scale: its frequencies as lines over 1..5000 Hz and the markers F, Q, R.
class ScaleScope : public juce::Component
{
public:
    static constexpr float kTopHz = 5000.0f;
    ScaleScope();
    // Frequencies in Hz (any number, any order; non-finite ones are left out).
    void setScale (std::vector<float> frequenciesHz, const juce::String& scaleName);
    void setMarkers (float f, float q, float r);
    // The x of a frequency at the current width: limited to 1..5000 Hz.
    float xOf (float hz) const noexcept;
    int numLines() const noexcept { return (int) frequencies.size(); }
    void paint (juce::Graphics&) override;

private:
    juce::CriticalSection lock;   // the frequencies against a paint (message thread today)
    std::vector<float> frequencies;
    juce::String name;
    float markerF = 0.0f, markerQ = 0.0f, markerR = 0.0f;
};

// The wavetable oscillator's position X, Y, Z in three planes.
class XYZScope : public juce::Component
{
public:
    XYZScope();
    void setX (float v);
    void setY (float v);
    void setZ (float v);
    void paint (juce::Graphics&) override;

private:
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The current wavetable's waveform (one cycle, any length).
class WaveScope : public juce::Component
{
public:
    WaveScope();
    void setWave (const float* samples, int length);
    int getLength() const noexcept { return (int) wave.size(); }
    void paint (juce::Graphics&) override;

private:
    std::vector<float> wave;
};

// The sampler's current sample slot: its waveform, start and length markers and which of
// the two the encoders move.
class SampleScope : public juce::Component
{
public:
    SampleScope();
    void setSample (const juce::AudioBuffer<float>& sample, const juce::String& fileName);
    void setSampleSlot (int slot);
    void setStart (float fraction);
    void setLength (float fraction);
    // 0: the start marker is the active one, 1: the length marker.
    void setActiveMarker (int marker);
    int getActiveMarker() const noexcept { return activeMarker; }
    int getSampleSlot() const noexcept { return sampleSlot; }
    void paint (juce::Graphics&) override;

private:
    juce::AudioBuffer<float> sample;
    juce::String fileName;
    int sampleSlot = 0, activeMarker = 0;
    float start = 0.0f, length = 1.0f;
};

// Draws channel 0 and 1 of a buffer as paths of pointsAcross points (shared by the sample
// views).
void drawWaveform (juce::Graphics&, const juce::AudioBuffer<float>&, juce::Rectangle<int> area, int pointsAcross);
} // namespace sonavor
