// Reads a whole WAV file into memory as the sample holders of the module slots take it.
#pragma once

#include "engine/modules/SamplerModules.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <limits>
#include <memory>

namespace sonavor
{
enum class WavChannels
{
    all,       // every channel of the file (sampler layers, grain source)
    leftOnly   // channel 0 only, into a one-channel buffer (wavetables, grain windows)
};

// What a read produced: playable audio, or none and the reason it was refused.
struct WavFileContents
{
    SampleData data;
    juce::String refusal;   // empty on success

    bool ok() const noexcept { return refusal.isEmpty(); }
};

// A WAV file whose header has been checked and whose audio has not been read yet.
struct OpenedWavFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String refusal;          // empty when the audio may be read
    bool tooLarge = false;         // refused for its size alone (the file itself may be fine)
    juce::int64 frames = 0;
    int bufferChannels = 0;

    bool ok() const noexcept { return refusal.isEmpty(); }
};

// Reads the file with JUCE's WAV reader. Refused: a missing or unreadable file, one JUCE
// does not decode, and a header reporting no frames, no channels, no bit depth, or a rate
// outside kMinWavRateHz..kMaxWavRateHz.
// A file that ends before the last frame its header declares (truncated, or a hostile
// header) is refused before any audio is allocated or read, so a short file is never
// padded with silence; so is a file above kMaxWavSamples samples, and one whose audio
// would take more than maxBytes as floats. Allocates: message or loader thread only.
WavFileContents readWavFile (const juce::File& file, WavChannels channels,
                             juce::int64 maxBytes = std::numeric_limits<juce::int64>::max());

// The two halves of readWavFile: every check, reading the header only (a 4 GB file is
// refused as too large here without a byte of its audio being read), then the audio.
OpenedWavFile openWavFile (const juce::File& file, WavChannels channels,
                           juce::int64 maxBytes = std::numeric_limits<juce::int64>::max());
WavFileContents readWavFile (OpenedWavFile opened);

// The sample rates a file may declare: from telephone-band recordings to the fastest
// rates audio converters run at. A rate outside is a damaged or hostile header (10^9 Hz
// would make the sampler play silence and the oscillators a buzz).
inline constexpr double kMinWavRateHz = 1000.0;
inline constexpr double kMaxWavRateHz = 768000.0;

// The largest file accepted, in samples over all channels read: 128 Mi floats (512 MiB),
// about 23 minutes of stereo at 48 kHz.
inline constexpr juce::int64 kMaxWavSamples = juce::int64 { 1 } << 27;
} // namespace sonavor
