// The factory set's samples and wavetable, synthesised from formulas so that the project
// ships only sounds it made itself.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

namespace sonavor::factory
{
struct FactorySound
{
    std::string fileName;  // under the samples directory, e.g. "factory/kick.wav"
    double sampleRateHz;
    juce::AudioBuffer<float> audio;
};

// Every sound of the factory set, built the same way, bit for bit, on every run.
// Allocates; message thread.
std::vector<FactorySound> makeFactorySounds();

// 64 single-cycle waves of 1024 samples as a 4 x 4 x 4 cube: X brightens a sine
// towards a band-limited saw, Y hollows it towards a square, Z adds a formant.
juce::AudioBuffer<float> makeMorphingWavetable();
} // namespace sonavor::factory
