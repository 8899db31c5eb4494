// Fixtures of the media tests: a temporary directory, WAV files written with JUCE's writer.
#pragma once

#include "engine/modules/SamplerModules.h"
#include "tests/CapturingLogger.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace sonavor::test
{
// A fresh directory under the system's temporary folder, removed with everything in it.
class TemporaryDirectory
{
public:
    TemporaryDirectory()
        : directory (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sonavor-media-test-" + juce::String ((int) ::getpid()), ""))
    {
        directory.createDirectory();
    }
    ~TemporaryDirectory() { directory.deleteRecursively(); }

    juce::File file (const juce::String& relativePath) const { return directory.getChildFile (relativePath); }

    const juce::File directory;
};

// A buffer whose channel c holds value (c, frame k) at frame k.
inline SampleBuffer makeAudio (int channels, int frames, const std::function<float (int c, int k)>& value)
{
    SampleBuffer audio (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < frames; ++k)
            audio.setSample (c, k, value (c, k));
    return audio;
}

// Frame k of channel c: (k + 1) / 2048, negated on odd channels; exact in 32-bit float.
inline SampleBuffer rampAudio (int channels, int frames)
{
    return makeAudio (channels, frames, [] (int c, int k) { return (c % 2 == 0 ? 1.0f : -1.0f) * (float) (k + 1) / 2048.0f; });
}

// Writes the buffer as a WAV file (32-bit float unless told otherwise), creating folders.
inline void writeWav (const juce::File& file, const SampleBuffer& audio, double rateHz = 48000.0, int bits = 32)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rateHz, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();   // the writer owns it now
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

inline void writeText (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text));
}
} // namespace sonavor::test
