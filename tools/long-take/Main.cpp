// sonavor-long-take: a take longer than 4 GiB through the recorder's own path, written at
// the card's speed instead of in real time, then read back. The input recorder records 16
// channels of 32-bit float; this program stands in for the audio thread, handing it blocks
// of 128 frames from a computed source as fast as the recorder's thread writes them. Past
// 4 GiB of audio data the WAV writer turns the header into RF64; the take is then opened
// with the WAV reader and its length and samples on both sides of the 4 GiB mark checked.
#include "media/AudioRecorder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <thread>

namespace
{
using namespace sonavor;

constexpr const char* kUsage =
    "usage: sonavor-long-take [--gib G] [--keep] FOLDER\n"
    "  Records a take of G GiB (default 4.25; at least 4.1 shows the RF64 header) of 16 channels\n"
    "  of 32-bit float at 48 kHz into FOLDER through the input recorder, as fast as the folder's\n"
    "  disk takes it, reads it back with the WAV reader and checks its length and samples on both\n"
    "  sides of the 4 GiB mark. Needs G + 1 GiB free in FOLDER. The take is deleted at the end\n"
    "  unless --keep.\n";

constexpr int kChannels = AudioRecorder::kMaxChannels;
constexpr int kBlock = 128;
constexpr double kRate = 48000.0;
constexpr std::int64_t kGiB = std::int64_t { 1 } << 30;

// The source: channel c at frame i is ±((i mod 2^20) * 16 + c + 1) / 2^25, exact in a float
// and different on every channel and for a million frames in a row.
float sourceSample (std::int64_t frame, int channel)
{
    const auto code = (double) ((frame & 0xFFFFF) * 16 + channel + 1);
    return (float) ((frame & 1) != 0 ? -code : code) / 33554432.0f;
}

int fail (const juce::String& message)
{
    std::fprintf (stderr, "sonavor-long-take: %s\n", message.toRawUTF8());
    return 1;
}

bool waitForState (const AudioRecorder& recorder, int wanted, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 10)
    {
        if (recorder.getState() == wanted)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return recorder.getState() == wanted;
}
} // namespace

int main (int argc, char** argv)
{
    double gib = 4.25;
    bool keep = false;
    juce::File folder;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String word (argv[i]);
        if (word == "--help" || word == "-h")
        {
            std::fputs (kUsage, stdout);
            return 0;
        }
        if (word == "--keep")
            keep = true;
        else if (word == "--gib" && i + 1 < argc)
            gib = juce::String (argv[++i]).getDoubleValue();
        else if (! word.startsWith ("-") && folder == juce::File())
            folder = juce::File::getCurrentWorkingDirectory().getChildFile (word);
        else
            return fail ("unknown argument " + word + "\n" + kUsage);
    }
    if (folder == juce::File())
        return fail (juce::String ("no folder given\n") + kUsage);
    if (! (gib > 0.0 && gib <= 64.0))
        return fail ("--gib takes a size above 0 and up to 64");
    if (! folder.isDirectory())
        return fail ("no folder " + folder.getFullPathName());

    const auto bytes = (std::int64_t) (gib * (double) kGiB);
    const std::int64_t frames = bytes / (kChannels * 4) / kBlock * kBlock;
    const auto free = folder.getBytesFreeOnVolume();
    if (free < bytes + kGiB)
        return fail (juce::String::formatted ("%.2f GiB free in ", (double) free / (double) kGiB) + folder.getFullPathName()
                     + juce::String::formatted (", the take needs %.2f GiB and 1 GiB to spare", gib));

    const auto take = claimFreeFileName (folder, "long-take", ".wav");
    if (take == juce::File())
        return fail ("cannot create a file in " + folder.getFullPathName());

    AudioRecorder recorder ("input recorder", "Rec I", kChannels);
    recorder.setSampleRate (kRate);
    juce::String error;
    if (! recorder.startRecording (take, 0xFFFF, kChannels, error))
    {
        take.deleteFile();
        return fail ("the recorder did not start: " + error);
    }
    std::printf ("sonavor-long-take: %lld frames of %d channels (%.2f GiB, %.1f minutes at 48 kHz) into %s\n",
                 (long long) frames, kChannels, (double) (frames * kChannels * 4) / (double) kGiB, (double) frames / kRate / 60.0,
                 take.getFullPathName().toRawUTF8());
    std::fflush (stdout);

    // The audio thread's part: a block whenever the record ring has room for it. The ring
    // holds two seconds, so the recorder never has to drop a frame.
    std::array<std::array<float, kBlock>, 24> block {};
    std::array<const float*, 24> pointers {};
    for (int c = 0; c < 24; ++c)
        pointers[(size_t) c] = block[(size_t) c].data();
    const int ringFrames = (int) std::ceil (2.0 * kRate);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    double lastReport = started;
    for (std::int64_t at = 0; at < frames; at += kBlock)
    {
        while (recorder.getRecordBacklog() + kBlock > ringFrames)
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        for (int c = 0; c < kChannels; ++c)
            for (int i = 0; i < kBlock; ++i)
                block[(size_t) c][(size_t) i] = sourceSample (at + i, c);
        recorder.pushBlock (pointers.data(), 24, kBlock);
        if (recorder.getState() != RecorderStatus::recording)
            break;
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (now - lastReport > 10000.0)
        {
            lastReport = now;
            std::printf ("  %.2f GiB written\n", (double) ((at - recorder.getRecordBacklog()) * kChannels * 4) / (double) kGiB);
            std::fflush (stdout);
        }
    }
    const auto stateAfterWriting = recorder.getState();
    recorder.requestStop();
    // Closing rewrites the header; the recorder then loads the take with the WAV reader.
    const bool loaded = waitForState (recorder, RecorderStatus::readDone, 600000);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    int faults = 0;
    const auto check = [&faults] (bool ok, const juce::String& what) {
        std::printf ("  %s %s\n", ok ? "ok:  " : "FAIL:", what.toRawUTF8());
        faults += ok ? 0 : 1;
    };
    std::printf ("  written in %.1f s (%.0f MiB/s)\n", seconds, (double) (frames * kChannels * 4) / (1 << 20) / seconds);
    check (stateAfterWriting == RecorderStatus::recording, "the recorder kept recording to the end (state "
                                                               + juce::String (stateAfterWriting) + ")");
    check (recorder.getFramesLost() == 0 && recorder.getWriteErrors() == 0,
           juce::String (recorder.getFramesLost()) + " frames lost, " + juce::String (recorder.getWriteErrors()) + " write errors");
    check (loaded && recorder.getFileLength() == frames && recorder.getFileChannels() == kChannels,
           "the recorder reloaded its take: " + recorder.getStatusText() + ", " + juce::String (recorder.getFileLength())
               + " frames of " + juce::String (recorder.getFileChannels()) + " channels");

    // Read back by a reader of its own.
    char bytesRead[5] {};
    if (auto in = take.createInputStream())
        in->read (bytesRead, 4);
    const juce::String magic (bytesRead);
    const bool beyond4GiB = frames * kChannels * 4 >= (std::int64_t { 1 } << 32);
    check (magic == (beyond4GiB ? "RF64" : "RIFF"), "header " + magic + ", file size "
                                               + juce::String ((double) take.getSize() / (double) kGiB, 3) + " GiB");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (take.createInputStream().release(), true));
    check (reader != nullptr, "the WAV reader opens the take");
    if (reader != nullptr)
    {
        check (reader->lengthInSamples == frames && (int) reader->numChannels == kChannels && reader->sampleRate == kRate
                   && reader->usesFloatingPointData,
               juce::String (reader->lengthInSamples) + " frames of " + juce::String (reader->numChannels) + " channels at "
                   + juce::String (reader->sampleRate) + " Hz, float");
        // The first frames, both sides of the 4 GiB mark, and the last frames.
        const std::int64_t mark = (std::int64_t { 1 } << 32) / (kChannels * 4);
        juce::AudioBuffer<float> read (kChannels, 256);
        for (const std::int64_t from : { std::int64_t { 0 }, mark - 128, frames / 2, frames - 256 })
        {
            if (from < 0 || from + 256 > frames)
                continue;
            read.clear();
            const bool ok = reader->read (&read, 0, 256, from, true, true);
            int wrong = ok ? 0 : 256 * kChannels;
            for (int c = 0; c < kChannels && ok; ++c)
                for (int i = 0; i < 256; ++i)
                    wrong += read.getSample (c, i) != sourceSample (from + i, c) ? 1 : 0;
            check (wrong == 0, "frames " + juce::String (from) + " to " + juce::String (from + 255) + " as recorded ("
                                   + juce::String (wrong) + " samples differ)");
        }
    }
    reader.reset();
    recorder.unloadFile();
    if (keep)
        std::printf ("  kept: %s\n", take.getFullPathName().toRawUTF8());
    else if (! take.deleteFile())
        std::fprintf (stderr, "sonavor-long-take: cannot delete %s\n", take.getFullPathName().toRawUTF8());
    std::printf ("sonavor-long-take: %s\n", faults == 0 ? "the take is whole" : "FAILED");
    return faults == 0 ? 0 : 1;
}
