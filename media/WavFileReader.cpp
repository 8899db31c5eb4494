// Reads a whole WAV file into memory as the sample holders of the module slots take it.
#include "media/WavFileReader.h"

#include "presets/RegularFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sonavor
{
namespace
{
    // RIFF header (12 bytes), the smallest "fmt " chunk (8 + 16) and the "data" chunk header
    // (8): bytes every WAV file holds besides its audio.
    constexpr juce::int64 kMinimumHeaderBytes = 44;

    // False when the file ends before the data chunk's last frame. JUCE's memory-mapped
    // reader limits its mapping to the file's real size, so the section it maps is the part
    // of the data chunk that is present; nothing is read. A file it cannot map (64-bit
    // samples) has passed the coarser size bound only.
    bool dataChunkComplete (juce::WavAudioFormat& format, const juce::File& file, juce::int64 frames)
    {
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));
        if (mapped == nullptr)
            return true;
        return mapped->mapEntireFile() && mapped->getMappedSection().getLength() >= frames;
    }

    WavFileContents refused (const juce::String& reason)
    {
        WavFileContents contents;
        contents.refusal = reason;
        return contents;
    }
} // namespace

WavFileContents readWavFile (const juce::File& file, WavChannels channels, juce::int64 maxBytes)
{
    // Only a regular file is read: a FIFO would block, a device never end. Everything
    // below reads the descriptor checked here, never the path again.
    auto stream = std::make_unique<RegularFileInputStream> (file);
    if (! stream->openedOk())
        return refused (stream->refusal());
    const juce::int64 fileBytes = stream->getTotalLength();
    const auto checkedFile = stream->descriptorPath();

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return refused ("not a WAV file JUCE can decode");

    const juce::int64 frames = reader->lengthInSamples;
    const int fileChannels = (int) reader->numChannels;
    const int bits = (int) reader->bitsPerSample;
    if (frames <= 0)
        return refused ("no audio frames");
    if (fileChannels <= 0)
        return refused ("no channels");
    if (! (std::isfinite (reader->sampleRate) && reader->sampleRate > 0.0))
        return refused ("no sample rate");
    if (reader->sampleRate < kMinWavRateHz || reader->sampleRate > kMaxWavRateHz)
        return refused ("sample rate " + (reader->sampleRate < 1.0e15 ? juce::String ((juce::int64) reader->sampleRate)
                                                                       : juce::String (reader->sampleRate))
                        + " Hz outside the plausible " + juce::String ((int) kMinWavRateHz) + ".."
                        + juce::String ((int) kMaxWavRateHz) + " Hz");
    if (bits <= 0)
        return refused ("no bit depth");

    // The header's frame count is not trusted: its audio has to fit into the file. Every
    // frame takes a byte at least, which also keeps the product from overflowing.
    if (frames > fileBytes || frames * fileChannels * ((bits + 7) / 8) + kMinimumHeaderBytes > fileBytes)
        return refused ("declares " + juce::String (frames) + " frames, more than the "
                        + juce::String (fileBytes) + "-byte file holds (truncated?)");
    if (! dataChunkComplete (format, checkedFile, frames))
        return refused ("truncated: the file ends before its last frame");

    const int bufferChannels = channels == WavChannels::leftOnly ? 1 : fileChannels;
    if (frames * bufferChannels > kMaxWavSamples || frames > std::numeric_limits<int>::max())
        return refused ("too long (" + juce::String (frames) + " frames)");
    const juce::int64 bytes = frames * bufferChannels * (juce::int64) sizeof (float);
    if (bytes > maxBytes)
        return refused ("its audio takes " + juce::String (bytes) + " bytes, more than the " + juce::String (std::max<juce::int64> (maxBytes, 0))
                        + " left of the memory for slot media");

    WavFileContents contents;
    contents.data.audio = std::make_unique<SampleBuffer> (bufferChannels, (int) frames);
    // A one-channel destination receives the left channel only.
    if (! reader->read (contents.data.audio.get(), 0, (int) frames, 0, true, bufferChannels > 1))
        return refused ("read failed");
    contents.data.sampleRateHz = reader->sampleRate;
    contents.data.lengthFrames = (int) frames;
    return contents;
}
} // namespace sonavor
