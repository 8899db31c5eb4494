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

OpenedWavFile openWavFile (const juce::File& file, WavChannels channels, juce::int64 maxBytes)
{
    OpenedWavFile opened;
    const auto refuse = [&opened] (const juce::String& reason, bool tooLarge = false) {
        opened.reader.reset();
        opened.refusal = reason;
        opened.tooLarge = tooLarge;
        return std::move (opened);
    };

    // Only a regular file is read: a FIFO would block, a device never end. Everything
    // below reads the descriptor checked here, never the path again.
    auto stream = std::make_unique<RegularFileInputStream> (file);
    if (! stream->openedOk())
        return refuse (stream->refusal());
    const juce::int64 fileBytes = stream->getTotalLength();
    const auto checkedFile = stream->descriptorPath();

    juce::WavAudioFormat format;
    opened.reader.reset (format.createReaderFor (stream.release(), true));
    if (opened.reader == nullptr)
        return refuse ("not a WAV file JUCE can decode");

    auto& reader = *opened.reader;
    const juce::int64 frames = reader.lengthInSamples;
    const int fileChannels = (int) reader.numChannels;
    const int bits = (int) reader.bitsPerSample;
    if (frames <= 0)
        return refuse ("no audio frames");
    if (fileChannels <= 0)
        return refuse ("no channels");
    if (! (std::isfinite (reader.sampleRate) && reader.sampleRate > 0.0))
        return refuse ("no sample rate");
    if (reader.sampleRate < kMinWavRateHz || reader.sampleRate > kMaxWavRateHz)
        return refuse ("sample rate " + (reader.sampleRate < 1.0e15 ? juce::String ((juce::int64) reader.sampleRate)
                                                                    : juce::String (reader.sampleRate))
                       + " Hz outside the plausible " + juce::String ((int) kMinWavRateHz) + ".."
                       + juce::String ((int) kMaxWavRateHz) + " Hz");
    if (bits <= 0)
        return refuse ("no bit depth");

    // The header's frame count is not trusted: its audio has to fit into the file. Every
    // frame takes a byte at least, which also keeps the product from overflowing.
    if (frames > fileBytes || frames * fileChannels * ((bits + 7) / 8) + kMinimumHeaderBytes > fileBytes)
        return refuse ("declares " + juce::String (frames) + " frames, more than the "
                       + juce::String (fileBytes) + "-byte file holds (truncated?)");

    // Sizes before the completeness check, which maps the file: a file too large to hold
    // is refused before anything of it is mapped or read.
    const int bufferChannels = channels == WavChannels::leftOnly ? 1 : fileChannels;
    if (frames * bufferChannels > kMaxWavSamples || frames > std::numeric_limits<int>::max())
        return refuse ("too long (" + juce::String (frames) + " frames)", true);
    const juce::int64 bytes = frames * bufferChannels * (juce::int64) sizeof (float);
    if (bytes > maxBytes)
        return refuse ("its audio takes " + juce::String (bytes) + " bytes, more than the " + juce::String (std::max<juce::int64> (maxBytes, 0))
                       + " left of the memory for slot media", true);

    if (! dataChunkComplete (format, checkedFile, frames))
        return refuse ("truncated: the file ends before its last frame");

    opened.frames = frames;
    opened.bufferChannels = bufferChannels;
    return opened;
}

WavFileContents readWavFile (OpenedWavFile opened)
{
    if (! opened.ok())
        return refused (opened.refusal);
    auto& reader = *opened.reader;
    const int frames = (int) opened.frames;
    WavFileContents contents;
    contents.data.audio = std::make_unique<SampleBuffer> (opened.bufferChannels, frames);
    // A one-channel destination receives the left channel only.
    if (! reader.read (contents.data.audio.get(), 0, frames, 0, true, opened.bufferChannels > 1))
        return refused ("read failed");
    contents.data.sampleRateHz = reader.sampleRate;
    contents.data.lengthFrames = frames;
    return contents;
}

WavFileContents readWavFile (const juce::File& file, WavChannels channels, juce::int64 maxBytes)
{
    return readWavFile (openWavFile (file, channels, maxBytes));
}
} // namespace sonavor
