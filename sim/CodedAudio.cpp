// sonavor-coded-audio: an input file whose every sample names its own frame and channel, and
// the check of a take recorded from it on the simulated board (sim/recorder-soak.sh):
//
//   sonavor-coded-audio write IN.wav            16 channels, 2^20 frames (21.8 s at 48 kHz)
//   sonavor-coded-audio check TAKE.wav [C ...]  take channel k holds input channel C[k]
//                                               (default: take channel k holds input k)
//
// Channel c at frame i holds ±(16 i + c + 1) / 2^25 (negative on odd frames), exact in a
// float. A take played from the file over and over (sonavor-sim --play IN.wav --loop) holds
// the frames in order, wrapping after the last one. "check" says whether every sample is as
// it went in: a sample of its own input channel, unaltered, in order within every block (a
// callback's block: the take starts at one). Where the board's server or the instrument's
// device ran late, the board loses whole blocks before the instrument sees them (a jump at a
// block boundary), a device that overran hands the callback silence for what it could not
// read (JUCE's ALSA device: the rest of the block zero), and the desk's sound server has been
// seen to deliver the codec's two groups of eight inputs a block apart from such a slip on.
// Those are counted apart from faults: none of them is the recorder's doing, which copies
// every channel of a block at one ring position.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr int kChannels = 16;
constexpr int kFrames = 1 << 20;
constexpr int kBlock = 128;
constexpr double kScale = 33554432.0;   // 2^25

float coded (int frame, int channel)
{
    const auto magnitude = (float) ((16.0 * frame + channel + 1) / kScale);
    return (frame & 1) != 0 ? -magnitude : magnitude;
}

int frameOf (float sample)
{
    const auto code = (std::int64_t) std::llround (std::abs ((double) sample) * kScale) - 1;
    return code < 0 ? -1 : (int) (code / kChannels);
}

int usage()
{
    std::fputs ("usage: sonavor-coded-audio write IN.wav | check TAKE.wav [INPUT-CHANNEL ...]\n", stderr);
    return 2;
}

int write (const juce::File& file)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, kChannels, 32, {}, 0));
    if (writer == nullptr)
    {
        std::fprintf (stderr, "sonavor-coded-audio: cannot write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }
    juce::AudioBuffer<float> block (kChannels, 4096);
    for (int at = 0; at < kFrames; at += block.getNumSamples())
    {
        for (int c = 0; c < kChannels; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, coded (at + i, c));
        if (! writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples()))
        {
            std::fprintf (stderr, "sonavor-coded-audio: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
    }
    return 0;
}

int check (const juce::File& file, std::vector<int> inputs)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
    {
        std::printf ("%s: not a WAV file this program reads\n", file.getFullPathName().toRawUTF8());
        return 1;
    }
    const int channels = (int) reader->numChannels;
    if (inputs.empty())
        for (int c = 0; c < channels; ++c)
            inputs.push_back (c);
    if ((int) inputs.size() != channels)
    {
        std::printf ("%s: %d channels, %d input channels named\n", file.getFullPathName().toRawUTF8(), channels, (int) inputs.size());
        return 1;
    }
    const auto frames = reader->lengthInSamples;
    juce::AudioBuffer<float> part (channels, 375 * kBlock);   // whole blocks
    // Each channel on its own: the input frame it should hold next (-1: any).
    std::vector<int> expected ((size_t) channels, -1);
    std::int64_t slips = 0, silences = 0, skews = 0;
    juce::String fault;
    for (std::int64_t at = 0; at < frames && fault.isEmpty(); at += part.getNumSamples())
    {
        const int n = (int) std::min<std::int64_t> (part.getNumSamples(), frames - at);
        if (! reader->read (&part, 0, n, at, true, true))
        {
            fault << "cannot read frames from " << at;
            break;
        }
        for (int i = 0; i < n && fault.isEmpty(); ++i)
        {
            const auto take = at + i;
            // A device that overran hands the callback silence for what it could not read:
            // the rest of that block is zero on every channel.
            bool silent = true;
            for (int c = 0; c < channels && silent; ++c)
                silent = part.getSample (c, i) == 0.0f;
            if (silent)
            {
                const int blockEnd = (int) std::min<std::int64_t> (n, i + kBlock - take % kBlock);
                for (int k = i; k < blockEnd && silent; ++k)
                    for (int c = 0; c < channels && silent; ++c)
                        silent = part.getSample (c, k) == 0.0f;
                if (silent)
                {
                    ++silences;
                    i = blockEnd - 1;
                    std::fill (expected.begin(), expected.end(), -1);
                    continue;
                }
            }
            bool slipped = false, skewed = false;
            for (int c = 0; c < channels && fault.isEmpty(); ++c)
            {
                const int frame = frameOf (part.getSample (c, i));
                auto& next = expected[(size_t) c];
                if (frame < 0 || frame >= kFrames || part.getSample (c, i) != coded (frame, inputs[(size_t) c]))
                    fault << "take frame " << take << ", channel " << c << ": " << juce::String (part.getSample (c, i), 12)
                          << " is no sample of input channel " << inputs[(size_t) c];
                else if (next >= 0 && frame != next)
                {
                    if (take % kBlock != 0)
                        fault << "take frame " << take << ", channel " << c << " holds input frame " << frame << " where "
                              << next << " belongs";
                    slipped = true;
                }
                skewed = skewed || frame != frameOf (part.getSample (0, i));
                next = (frame + 1) % kFrames;
            }
            slips += slipped ? 1 : 0;
            skews += skewed && take % kBlock == 0 ? 1 : 0;
        }
    }
    std::printf ("%s: %lld frames of %d channels (%.1f s)\n", file.getFileName().toRawUTF8(), (long long) frames, channels,
                 (double) frames / reader->sampleRate);
    if (fault.isNotEmpty())
    {
        std::printf ("  NOT as it went in: %s\n", fault.toRawUTF8());
        return 1;
    }
    std::printf ("  every sample an input sample of its own channel, in order within every block; the board lost\n"
                 "  blocks before the instrument saw them %lld times, a device that overran handed the callback\n"
                 "  silence %lld times, and %lld blocks came with channels a block apart\n",
                 (long long) slips, (long long) silences, (long long) skews);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const juce::String command (argv[1]);
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[2]));
    if (command == "write" && argc == 3)
        return write (file);
    if (command != "check")
        return usage();
    std::vector<int> inputs;
    for (int i = 3; i < argc; ++i)
    {
        const juce::String word (argv[i]);
        if (! word.containsOnly ("0123456789") || word.isEmpty() || word.getIntValue() >= kChannels)
            return usage();
        inputs.push_back (word.getIntValue());
    }
    return check (file, inputs);
}
