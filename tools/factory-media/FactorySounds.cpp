// Formulas of the factory sounds: additive waves, decaying partials and seeded noise.
#include "tools/factory-media/FactorySounds.h"

#include <cmath>
#include <cstdint>

namespace sonavor::factory
{
namespace
{
    constexpr double kTwoPi = 6.283185307179586;
    constexpr double kRateHz = 48000.0;

    // A small fixed generator, so the noise is the same on every machine and library.
    class SeededNoise
    {
    public:
        explicit SeededNoise (std::uint32_t seed) noexcept : state (seed) {}
        float next() noexcept
        {
            state = state * 1664525u + 1013904223u;
            return (float) ((double) (state >> 8) / 8388608.0 - 1.0);
        }

    private:
        std::uint32_t state;
    };

    juce::AudioBuffer<float> buffer (int channels, double seconds)
    {
        juce::AudioBuffer<float> audio (channels, (int) std::lround (seconds * kRateHz));
        audio.clear();
        return audio;
    }

    // Peak to the given level, so every sample sits at the same loudness.
    void normalise (juce::AudioBuffer<float>& audio, float peak)
    {
        const float magnitude = audio.getMagnitude (0, audio.getNumSamples());
        if (magnitude > 0.0f)
            audio.applyGain (peak / magnitude);
    }

    // A falling sine: 150 Hz down to 45 Hz with a short click on top.
    juce::AudioBuffer<float> kick()
    {
        auto audio = buffer (1, 0.6);
        double phase = 0.0;
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double t = i / kRateHz;
            const double frequencyHz = 45.0 + 105.0 * std::exp (-t * 28.0);
            phase += kTwoPi * frequencyHz / kRateHz;
            const double body = std::sin (phase) * std::exp (-t * 6.0);
            const double click = std::exp (-t * 900.0) * 0.4;
            audio.setSample (0, i, (float) (body + click));
        }
        normalise (audio, 0.9f);
        return audio;
    }

    // A tone pair and a noise burst that decays faster than the tone.
    juce::AudioBuffer<float> snare()
    {
        auto audio = buffer (1, 0.35);
        SeededNoise noise (0x5eed01u);
        float lowpassed = 0.0f;
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double t = i / kRateHz;
            const double tone = (std::sin (kTwoPi * 185.0 * t) + 0.5 * std::sin (kTwoPi * 330.0 * t)) * std::exp (-t * 25.0);
            const float white = noise.next();
            lowpassed += 0.45f * (white - lowpassed);
            const double rattle = lowpassed * std::exp (-t * 14.0);
            audio.setSample (0, i, (float) (0.6 * tone + rattle));
        }
        normalise (audio, 0.8f);
        return audio;
    }

    // High-passed noise (the difference of neighbouring samples), very short.
    juce::AudioBuffer<float> hat()
    {
        auto audio = buffer (1, 0.12);
        SeededNoise noise (0x5eed02u);
        float previous = 0.0f;
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double t = i / kRateHz;
            const float white = noise.next();
            audio.setSample (0, i, (float) ((white - previous) * std::exp (-t * 45.0)));
            previous = white;
        }
        normalise (audio, 0.6f);
        return audio;
    }

    // Six slightly inharmonic partials per side, each swelling at its own rate, the right
    // side detuned a little: a slowly shifting glassy chord for the granular engine.
    juce::AudioBuffer<float> glassPad()
    {
        auto audio = buffer (2, 4.0);
        constexpr double partialsHz[] = { 220.0, 277.2, 329.6, 440.0, 554.9, 881.3 };
        constexpr double detune[] = { 1.0, 1.0021 };
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const double t = i / kRateHz;
                double sum = 0.0;
                for (int p = 0; p < 6; ++p)
                {
                    const double swell = 0.5 - 0.5 * std::cos (kTwoPi * t * (0.25 + 0.11 * p) + p);
                    sum += swell * std::sin (kTwoPi * partialsHz[p] * detune[channel] * t) / (1.0 + 0.4 * p);
                }
                // Fades at both ends, so a grain never starts on a jump.
                const double edge = std::min ({ 1.0, t / 0.05, (4.0 - t) / 0.05 });
                audio.setSample (channel, i, (float) (sum * edge));
            }
        normalise (audio, 0.8f);
        return audio;
    }

    // A plucked string from decaying harmonics, for the sampler's melodic layer.
    juce::AudioBuffer<float> pluck()
    {
        auto audio = buffer (1, 1.5);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double t = i / kRateHz;
            double sum = 0.0;
            for (int h = 1; h <= 12; ++h)
                sum += std::sin (kTwoPi * 110.0 * h * t) * std::exp (-t * (1.5 + 0.9 * h)) / h;
            audio.setSample (0, i, (float) sum);
        }
        normalise (audio, 0.8f);
        return audio;
    }
} // namespace

juce::AudioBuffer<float> makeMorphingWavetable()
{
    constexpr int kSide = 4, kWaveLength = 1024;
    juce::AudioBuffer<float> audio (1, kSide * kSide * kSide * kWaveLength);
    // Wave (x, y, z) sits at offset length * (z + n * (y + n * x)), the oscillator's layout.
    for (int x = 0; x < kSide; ++x)
        for (int y = 0; y < kSide; ++y)
            for (int z = 0; z < kSide; ++z)
            {
                const int harmonics = 1 + x * x * 5;               // 1, 6, 21, 46
                const double evenWeight = 1.0 - y / (kSide - 1.0);  // saw towards square
                const double formantHarmonic = 3.0 + 4.0 * z;
                float* wave = audio.getWritePointer (0, kWaveLength * (z + kSide * (y + kSide * x)));
                for (int i = 0; i < kWaveLength; ++i)
                {
                    const double phase = kTwoPi * i / kWaveLength;
                    double sum = 0.0;
                    for (int h = 1; h <= harmonics; ++h)
                    {
                        const double weight = (h % 2 == 0 ? evenWeight : 1.0) / h;
                        const double formant = z == 0 ? 0.0 : 1.5 * std::exp (-std::pow ((h - formantHarmonic) / 2.0, 2.0));
                        sum += (weight + formant / h) * std::sin (h * phase);
                    }
                    wave[i] = (float) sum;
                }
                const float peak = juce::FloatVectorOperations::findMaximum (wave, kWaveLength);
                const float trough = juce::FloatVectorOperations::findMinimum (wave, kWaveLength);
                juce::FloatVectorOperations::multiply (wave, 0.8f / std::max (peak, -trough), kWaveLength);
            }
    return audio;
}

std::vector<FactorySound> makeFactorySounds()
{
    std::vector<FactorySound> sounds;
    sounds.push_back ({ "factory/kick.wav", kRateHz, kick() });
    sounds.push_back ({ "factory/snare.wav", kRateHz, snare() });
    sounds.push_back ({ "factory/hat.wav", kRateHz, hat() });
    sounds.push_back ({ "factory/pluck.wav", kRateHz, pluck() });
    sounds.push_back ({ "factory/glass-pad.wav", kRateHz, glassPad() });
    sounds.push_back ({ "factory/morph-wavetable.wav", kRateHz, makeMorphingWavetable() });
    return sounds;
}
} // namespace sonavor::factory
