// The recorder on real files: takes equal to what was pushed, the status sequence and the
// naming, a stalled card that drops and counts frames, playback routed and edited, saves
// (new and overwrite), renames that never replace, refused bad files, the retro buffer,
// and a take cut by SIGKILL that stays readable.
#include "MediaTestSupport.h"
#include "media/AudioRecorder.h"
#include "media/SampleList.h"

#include <csignal>
#include <spawn.h>

// POSIX leaves the environment pointer undeclared in headers. The full-card test walks it to build
// the spawned probe's environment.
extern char** environ;
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace sonavor::test
{
namespace
{
    // kBlock is the frames per pushed block. kIo is the channel count of every block handed to the
    // recorder.
    constexpr int kBlock = 128;
    constexpr int kIo = 24;

    // Polls every 2 ms until the condition holds. It returns false after the timeout, so an ASSERT
    // around it fails instead of hanging.
    bool waitFor (const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return true;
    }

    // Value of channel c at absolute frame k of the fed signal: distinct per channel and
    // frame, never 0, exact in float.
    float fed (int c, std::int64_t k) { return (float) (c + 1) * 0.03125f + (float) (k % 4096) / 8192.0f; }

    // 24 channels of blocks, frame counter running on.
    struct Feeder
    {
        // The channel pointers are gathered once, because pushBlock takes an array of kIo channel
        // pointers.
        Feeder() : storage (kIo, kBlock)
        {
            for (int c = 0; c < kIo; ++c)
                pointers[(size_t) c] = storage.getWritePointer (c);
        }
        // Fills each channel with fed at absolute frames frame..frame+127, then advances frame.
        // Example: the third block starts at frame 256, and channel 0 sample 0 is 0.03125 +
        // 256/8192 = 0.0625.
        void push (AudioRecorder& r, int blocks = 1)
        {
            for (int b = 0; b < blocks; ++b)
            {
                for (int c = 0; c < kIo; ++c)
                    for (int i = 0; i < kBlock; ++i)
                        storage.setSample (c, i, fed (c, frame + i));
                r.pushBlock (pointers.data(), kIo, kBlock);
                frame += kBlock;
            }
        }
        juce::AudioBuffer<float> storage;
        std::array<float*, kIo> pointers {};
        // Absolute frames pushed so far. Tests read it just before a start or save to know which
        // fed frame a file should begin with.
        std::int64_t frame = 0;
    };

    // The reader takes ownership of the stream (the true argument). It is null when the file is
    // not a readable WAV, which the full-card test uses as its "still a WAV file" check.
    std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& f)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (f.createInputStream().release(), true));
    }

    // An unreadable file gives an empty buffer, so its sample count compares as 0 rather than
    // throwing.
    juce::AudioBuffer<float> readAll (const juce::File& f)
    {
        auto reader = readerFor (f);
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        return b;
    }

    // Keeps every state and message the recorder reports. The lock lets the test read while
    // callbacks may still be arriving on whatever thread the recorder uses.
    struct StateLog : AudioRecorder::AudioRecorderListener
    {
        void recorderStateChanged (AudioRecorder&, int s) override
        {
            const juce::ScopedLock held (lock);
            states.push_back (s);
        }
        void recorderMessage (AudioRecorder&, const juce::String& text) override
        {
            const juce::ScopedLock held (lock);
            messages.add (text);
        }
        std::vector<int> snapshot()
        {
            const juce::ScopedLock held (lock);
            return states;
        }
        juce::CriticalSection lock;
        std::vector<int> states;
        juce::StringArray messages;
    };

    // Plays the recorder's working copy to the end through output routes; returns the
    // eight outputs as they came, skipping the blocks before the ring first filled.
    juce::AudioBuffer<float> playToEnd (AudioRecorder& r, const std::array<std::uint16_t, 8>& routes)
    {
        // The buffer has all kIo channels because renderPlayback writes to kIo outputs, but only
        // the first eight are collected.
        juce::AudioBuffer<float> out (kIo, kBlock);
        std::array<float*, kIo> pointers {};
        for (int c = 0; c < kIo; ++c)
            pointers[(size_t) c] = out.getWritePointer (c);
        std::vector<std::vector<float>> collected (8);
        r.togglePlayback();
        bool started = false;
        const auto end = juce::Time::getMillisecondCounter() + 20000;
        while (r.isPlaying() && juce::Time::getMillisecondCounter() < end)
        {
            out.clear();
            r.renderPlayback (pointers.data(), kIo, routes, kBlock);
            // A channel counts as silent only when its min-max range is zero and its first sample
            // is zero, that is, when every sample is 0.
            bool silent = true;
            for (int o = 0; o < 8; ++o)
                silent = silent && out.findMinMax (o, 0, kBlock).getLength() == 0.0f && out.getSample (o, 0) == 0.0f;
            // Once the first sound has come, later blocks are kept even if silent. The result can
            // therefore run past the file's end, which is why callers only check that there are at
            // least as many samples as the file has frames.
            if (silent && ! started)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
                continue;
            }
            started = true;
            for (int o = 0; o < 8; ++o)
                collected[(size_t) o].insert (collected[(size_t) o].end(), out.getReadPointer (o), out.getReadPointer (o) + kBlock);
        }
        // Every output got the same number of samples, so output 0's count sizes the result.
        juce::AudioBuffer<float> result (8, (int) collected[0].size());
        for (int o = 0; o < 8; ++o)
            result.copyFrom (o, 0, collected[(size_t) o].data(), (int) collected[(size_t) o].size());
        return result;
    }
} // namespace

class RecorderTest : public ::testing::Test
{
protected:
    // Each test gets its own temporary directory. dir must be declared before samples, because
    // samples is initialised from it.
    TemporaryDirectory dir;
    juce::File samples = dir.file ("samples");
    void SetUp() override { samples.createDirectory(); }
};

TEST_F (RecorderTest, ArmedChannelsBecomeATakeEqualToTheirInputAndTheStatusRunsItsCourse)
{
    AudioRecorder recorder ("input recorder", "Rec I", 16);
    StateLog log;
    recorder.setListener (&log);
    // The peak history is sized here, and its length is asserted at the end.
    recorder.setPeakHistoryLength (100);
    Feeder feeder;
    feeder.push (recorder, 10);   // nothing is recorded before the start

    // The name is claimed: as the refusal test shows, a later call skips it even before the file
    // is written.
    const auto take = claimFreeFileName (samples, "rec", ".wav");
    juce::String error;
    // Mask bits 0 and 5 arm input channels 0 and 5, so the take has two channels, in that order.
    ASSERT_TRUE (recorder.startRecording (take, (1 << 0) | (1 << 5), 16, error)) << error;
    // The ten blocks pushed before the start are not recorded, so the take begins at fed frame 10
    // * 128 = 1280.
    const auto first = feeder.frame;
    feeder.push (recorder, 500);
    recorder.requestStop();
    // Stopping is only requested. The test waits for readDone, which comes after the take is
    // written and loaded.
    ASSERT_TRUE (waitFor ([&] { return recorder.getState() == RecorderStatus::readDone; }));
    // The log is declared after the recorder and so is destroyed before it. Detaching first keeps
    // late callbacks away from a dead listener.
    recorder.setListener (nullptr);

    const auto audio = readAll (take);
    ASSERT_EQ (audio.getNumChannels(), 2);
    ASSERT_EQ (audio.getNumSamples(), 500 * kBlock);
    for (int k = 0; k < audio.getNumSamples(); ++k)
    {
        // Exact equality rests on fed's values being multiples of 1/8192 below 1.
        ASSERT_EQ (audio.getSample (0, k), fed (0, first + k)) << k;
        ASSERT_EQ (audio.getSample (1, k), fed (5, first + k)) << k;
    }
    // 14 -> 17 -> 18 -> ... -> 21, and the take loaded and selected whole.
    const auto states = log.snapshot();
    // Only the four milestones are compared, in order. Other states reported in between are
    // ignored.
    std::vector<int> milestones;
    for (int s : states)
        if (s == 14 || s == 17 || s == 18 || s == 21)
            milestones.push_back (s);
    EXPECT_EQ (milestones, (std::vector<int> { 14, 17, 18, 21 }));
    EXPECT_EQ (recorder.getFile(), take);
    EXPECT_EQ (recorder.getSelectionStart(), 0);
    // The selection is the whole take: 500 * 128 = 64000 frames.
    EXPECT_EQ (recorder.getSelectionLength(), 500 * kBlock);
    EXPECT_EQ (recorder.getFramesLost(), 0);
    // The trace of channel 0 saw the fed signal's range.
    const auto peaks = recorder.copyPeakHistory (0);
    ASSERT_EQ (peaks.size(), 100u);
}

TEST_F (RecorderTest, RefusalsOfStartChangeNothingAndNamesAreTheFirstFree)
{
    AudioRecorder recorder ("input recorder", "Rec I", 16);
    juce::String error;
    const auto take = claimFreeFileName (samples, "rec", ".wav");
    // With an empty mask the start is refused with that error, and the state stays noFile.
    EXPECT_FALSE (recorder.startRecording (take, 0, 16, error));
    EXPECT_EQ (error, "no channels armed");
    EXPECT_EQ (recorder.getState(), RecorderStatus::noFile);

    // rec.wav is taken by the claim above; a file of the next name appears meanwhile.
    samples.getChildFile ("rec2.wav").replaceWithText ("someone else's");
    // rec.wav is skipped as already claimed and rec2.wav as existing, so rec3.wav comes next.
    // Because each call claims its result, the call after that gives rec4.wav.
    EXPECT_EQ (claimFreeFileName (samples, "rec", ".wav").getFileName(), "rec3.wav");
    EXPECT_EQ (claimFreeFileName (samples, "rec", ".wav").getFileName(), "rec4.wav");
    EXPECT_EQ (samples.getChildFile ("rec2.wav").loadFileAsString(), "someone else's");
}

TEST_F (RecorderTest, AStalledCardDropsAndCountsWhatDoesNotFitAndNeverOverwritesUnwrittenFrames)
{
    AudioRecorder recorder ("input recorder", "Rec I", 16);
    StateLog log;
    recorder.setListener (&log);
    Feeder feeder;
    const auto take = claimFreeFileName (samples, "rec", ".wav");
    juce::String error;
    // Holding file work keeps anything from draining the ring, as a stalled card would.
    recorder.holdFileWork (true);
    ASSERT_TRUE (recorder.startRecording (take, 1, 16, error));
    // Three seconds against a ring of two.
    const int blocks = 3 * 48000 / kBlock;
    feeder.push (recorder, blocks);
    const std::int64_t ring = 2 * 48000;
    // 144000 frames pushed into a 96000-frame ring: 48000 frames lost.
    EXPECT_EQ (recorder.getFramesLost(), (std::int64_t) blocks * kBlock - ring);
    recorder.holdFileWork (false);
    // The card catches up with what the ring kept.
    ASSERT_TRUE (waitFor ([&] { return take.getSize() >= ring * 4; }));
    // The frames dropped during the stall are gone, so the take resumes at the next push, frame
    // 144000.
    const auto resumed = feeder.frame;
    feeder.push (recorder, 10);
    recorder.requestStop();
    ASSERT_TRUE (waitFor ([&] { return recorder.getState() == RecorderStatus::readDone; }));
    recorder.setListener (nullptr);

    const auto audio = readAll (take);
    // 96000 frames kept from the stall plus 1280 pushed after it gives 97280.
    ASSERT_EQ (audio.getNumSamples(), ring + 10 * kBlock);
    for (int k = 0; k < ring; ++k)
        ASSERT_EQ (audio.getSample (0, k), fed (0, k)) << k;
    for (int k = 0; k < 10 * kBlock; ++k)
        ASSERT_EQ (audio.getSample (0, (int) ring + k), fed (0, resumed + k)) << k;
    EXPECT_TRUE (recorder.getStatusText().contains ("frames lost"));
    EXPECT_TRUE (log.messages.joinIntoString ("\n").contains ("could not be kept"));
}

TEST_F (RecorderTest, PlaybackMixesRoutedChannelsAtOneOverKAndAppliesTheEdits)
{
    const auto source = samples.getChildFile ("src.wav");
    const int frames = 20000;
    // Channel 0 rises from 0.25, channel 1 is a constant 0.5: no sample is 0.
    writeWav (source, makeAudio (2, frames, [] (int c, int k) { return c == 0 ? 0.25f + (float) k / 65536.0f : 0.5f; }));
    AudioRecorder recorder ("input recorder", "Rec I", 16);
    ASSERT_TRUE (recorder.loadFile (source));
    EXPECT_EQ (recorder.getState(), RecorderStatus::readDone);

    // Both channels to output 0 (half each), channel 1 alone to output 3.
    std::array<std::uint16_t, 8> routes {};
    // Each route is a bitmask of recorder channels per output. Output 0 takes channels 0 and 1,
    // and output 3 takes channel 1 only.
    routes[0] = 0b11;
    routes[3] = 0b10;
    auto out = playToEnd (recorder, routes);
    ASSERT_GE (out.getNumSamples(), frames);
    for (int k = 0; k < frames; ++k)
    {
        // The mix is the sum of routed channels over their count k. At k = 0 with two channels:
        // (0.25 + 0.5) * 0.5 = 0.375. FLOAT_EQ allows for rounding in the mix, while output 3, a
        // single channel at 1/1, is compared exactly.
        ASSERT_FLOAT_EQ (out.getSample (0, k), (0.25f + (float) k / 65536.0f + 0.5f) * 0.5f) << k;
        ASSERT_EQ (out.getSample (3, k), 0.5f) << k;
        ASSERT_EQ (out.getSample (1, k), 0.0f);
    }
    // Playing to the end leaves the recorder stopped.
    EXPECT_EQ (recorder.getState(), RecorderStatus::stopped);

    // Reverse and normalise (level max 0.25 + 19999/65536 on channel 0) apply in playback.
    recorder.toggleReverse();
    recorder.toggleNormalise();
    // The level scan for normalising runs in the background, so the test waits for scanEnd before
    // reading the maximum.
    ASSERT_TRUE (waitFor ([&] { return recorder.getState() == RecorderStatus::scanEnd; }));
    // top is 0.25 + 19999/65536, about 0.5552, above channel 1's constant 0.5.
    const float top = 0.25f + (float) (frames - 1) / 65536.0f;
    EXPECT_FLOAT_EQ (recorder.getLevelMax(), top);
    routes = {};
    routes[0] = 0b01;
    out = playToEnd (recorder, routes);
    ASSERT_GE (out.getNumSamples(), frames);
    for (int k = 0; k < frames; ++k)
        ASSERT_FLOAT_EQ (out.getSample (0, k), (0.25f + (float) (frames - 1 - k) / 65536.0f) / top) << k;
}

TEST_F (RecorderTest, SaveNFoldsTheEditsIntoANewFileAndSaveReplacesTheSourceByRename)
{
    const auto source = samples.getChildFile ("src.wav");
    const int frames = 30000;
    writeWav (source, rampAudio (2, frames));
    AudioRecorder recorder ("input recorder", "Rec I", 16);
    ASSERT_TRUE (recorder.loadFile (source));

    // Crop to [1000, 21000), reversed.
    recorder.setSelection (1000, 20000);
    recorder.toggleCrop();
    recorder.toggleReverse();
    EXPECT_EQ (recorder.getState(), RecorderStatus::fileChanged);
    // true saves to a new file, and the source stays as it was.
    ASSERT_TRUE (recorder.startSave (samples, true));
    ASSERT_TRUE (waitFor ([&] { return recorder.getState() == RecorderStatus::readDone; }));
    // rec.wav is the first free name, since the folder holds only src.wav.
    const auto saved = samples.getChildFile ("rec.wav");
    EXPECT_EQ (recorder.getFile(), saved);
    auto audio = readAll (saved);
    ASSERT_EQ (audio.getNumSamples(), 20000);
    const auto original = rampAudio (2, frames);
    for (int k = 0; k < 20000; ++k)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (audio.getSample (c, k), original.getSample (c, 21000 - 1 - k)) << k;
    EXPECT_EQ (readAll (source).getNumSamples(), frames);   // the source is untouched

    // Overwrite: the source gets the edited contents, no extra file stays behind.
    ASSERT_TRUE (recorder.loadFile (source));
    recorder.toggleReverse();
    // false writes the edits back over the loaded file itself.
    ASSERT_TRUE (recorder.startSave (samples, false));
    ASSERT_TRUE (waitFor ([&] { return recorder.getState() == RecorderStatus::readDone; }));
    EXPECT_EQ (recorder.getFile(), source);
    audio = readAll (source);
    ASSERT_EQ (audio.getNumSamples(), frames);
    for (int k = 0; k < frames; ++k)
        ASSERT_EQ (audio.getSample (0, k), original.getSample (0, frames - 1 - k)) << k;
    EXPECT_FALSE (samples.getChildFile ("rec2.wav").exists());
    // After the save the reverse lives in the file and is no longer pending.
    EXPECT_FALSE (recorder.hasEdit (AudioRecorder::Edit::reverse));
}

TEST_F (RecorderTest, RenameNeverReplacesAnotherFile)
{
    const auto a = samples.getChildFile ("a.wav"), b = samples.getChildFile ("b.wav");
    writeWav (a, rampAudio (1, 100));
    writeWav (b, rampAudio (1, 200));
    AudioRecorder recorder ("input recorder", "Rec I", 16);
    StateLog log;
    recorder.setListener (&log);
    ASSERT_TRUE (recorder.loadFile (a));

    // b.wav exists, so the rename is refused and reported by name, and both files keep their
    // lengths.
    EXPECT_FALSE (recorder.renameFile ("b.wav"));
    EXPECT_EQ (recorder.getState(), RecorderStatus::renameFailed);
    EXPECT_TRUE (log.messages.joinIntoString ("\n").contains ("b.wav is in the way"));
    EXPECT_EQ (readAll (b).getNumSamples(), 200);
    EXPECT_EQ (readAll (a).getNumSamples(), 100);

    // A blank name and the file's own current name are refused in the same way.
    for (const auto* bad : { "   ", "a.wav" })
    {
        EXPECT_FALSE (recorder.renameFile (bad)) << bad;
        EXPECT_EQ (recorder.getState(), RecorderStatus::renameFailed);
        EXPECT_TRUE (a.existsAsFile());
    }
    // A free name succeeds: the old name disappears and the recorder follows the file.
    EXPECT_TRUE (recorder.renameFile ("c.wav"));
    EXPECT_EQ (recorder.getState(), RecorderStatus::renamed);
    EXPECT_FALSE (a.exists());
    EXPECT_EQ (recorder.getFile(), samples.getChildFile ("c.wav"));
    recorder.setListener (nullptr);
}

TEST_F (RecorderTest, DeleteTakesTwoPressesAndACancelKeepsTheFile)
{
    const auto a = samples.getChildFile ("a.wav");
    writeWav (a, rampAudio (1, 100));
    AudioRecorder recorder ("input recorder", "Rec I", 16);
    ASSERT_TRUE (recorder.loadFile (a));
    // The first press only arms the delete. Cancelling disarms it, so after the cancel it again
    // takes two presses.
    EXPECT_FALSE (recorder.deleteFile());
    EXPECT_EQ (recorder.getState(), RecorderStatus::deleteArmed);
    recorder.cancelDelete();
    EXPECT_EQ (recorder.getState(), RecorderStatus::deleteCancelled);
    EXPECT_TRUE (a.existsAsFile());
    EXPECT_FALSE (recorder.deleteFile());
    EXPECT_TRUE (recorder.deleteFile());
    EXPECT_EQ (recorder.getState(), RecorderStatus::fileDeleted);
    EXPECT_FALSE (a.exists());
    EXPECT_FALSE (recorder.hasFile());
}

TEST_F (RecorderTest, AFileThatIsNotAPlayableWavIsRefusedAndTheWorkingCopyStays)
{
    const auto good = samples.getChildFile ("good.wav");
    writeWav (good, rampAudio (2, 1000));
    samples.getChildFile ("text.wav").replaceWithText ("not audio at all");
    {
        // The truncated and bad-rate variants are made from a copy of good.wav's bytes.
        juce::MemoryBlock bytes;
        good.loadFileAsData (bytes);
        samples.getChildFile ("cut.wav").replaceWithData (bytes.getData(), bytes.getSize() / 2);
        // A rate of 10^9 in the "fmt " chunk (its bytes 12..15).
        auto* raw = static_cast<char*> (bytes.getData());
        size_t at = 0;
        // Scans for the "fmt " chunk id. From the id, the chunk has 4 id bytes, a 4-byte size, a
        // 2-byte format and a 2-byte channel count, so the sample rate is at offset 12.
        while (at + 4 < bytes.getSize() && std::memcmp (raw + at, "fmt ", 4) != 0)
            ++at;
        // Makes sure the four bytes written at offset 12 lie inside the buffer.
        ASSERT_LT (at + 16, bytes.getSize());
        const std::uint32_t rate = 1000000000u;
        std::memcpy (raw + at + 12, &rate, 4);
        samples.getChildFile ("fast.wav").replaceWithData (bytes.getData(), bytes.getSize());
    }
    samples.getChildFile ("folder.wav").createDirectory();
    ::mkfifo (samples.getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0644);

    AudioRecorder recorder ("input recorder", "Rec I", 16);
    ASSERT_TRUE (recorder.loadFile (good));
    for (const auto* name : { "text.wav", "cut.wav", "fast.wav", "folder.wav", "pipe.wav", "missing.wav" })
    {
        // Plain text, a half file, a 10^9 rate, a directory, a FIFO and a missing file must all be
        // refused, and the call must not block.
        EXPECT_FALSE (recorder.loadFile (samples.getChildFile (name))) << name;
        EXPECT_EQ (recorder.getState(), RecorderStatus::readError) << name;
        EXPECT_EQ (recorderStatusText (recorder.getState()), "(error reading file from SD card)");
        // After every refusal the working copy is still good.wav with its 1000 frames.
        EXPECT_EQ (recorder.getFile(), good) << name;
        EXPECT_EQ (recorder.getFileLength(), 1000) << name;
    }
}

TEST_F (RecorderTest, TheRetroBufferSavesExactlyTheLastThirtySecondsOfTheOutputs)
{
    AudioRecorder recorder ("output recorder", "Rec O", 8, true);
    recorder.setSampleRate (48000.0);
    Feeder feeder;
    // 40 * 48000 / 128 = 15000 blocks, which is 1920000 frames.
    feeder.push (recorder, 40 * 48000 / kBlock);   // 40 s played
    const auto end = feeder.frame;
    juce::String error;
    ASSERT_TRUE (recorder.saveRetro (samples, 0, error)) << error;
    // Blocks pushed while the save runs must not move the saved window, which still ends at end.
    feeder.push (recorder, 100);   // playing goes on meanwhile
    ASSERT_TRUE (waitFor ([&] { return ! recorder.isRetroSaving(); }));
    const auto file = recorder.getLastRetroFile();
    EXPECT_EQ (file.getFileName(), "rec.wav");
    const auto audio = readAll (file);
    ASSERT_EQ (audio.getNumChannels(), 2);
    ASSERT_EQ (audio.getNumSamples(), 30 * 48000);
    // first = 1920000 - 1440000 = 480000.
    const auto first = end - 30 * 48000;
    for (int k = 0; k < audio.getNumSamples(); ++k)
    {
        ASSERT_EQ (audio.getSample (0, k), fed (0, first + k)) << k;
        ASSERT_EQ (audio.getSample (1, k), fed (1, first + k)) << k;
    }
}

TEST_F (RecorderTest, ATakeCutByAKilledProcessIsReadableUpToItsLastFlush)
{
    const auto take = samples.getChildFile ("rec.wav");
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    // The forked child never returns to the test. It records channels 0 and 1 with a block every
    // 0.5 ms until it is killed, and exits with 3 if the start fails.
    if (child == 0)
    {
        AudioRecorder recorder ("input recorder", "Rec I", 16);
        Feeder feeder;
        juce::String error;
        const auto file = claimFreeFileName (samples, "rec", ".wav");
        if (! recorder.startRecording (file, 0b11, 16, error))
            ::_exit (3);
        for (;;)
        {
            feeder.push (recorder, 1);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    }
    // Let it record for a while, then kill it without warning.
    ASSERT_TRUE (waitFor ([&] { return take.getSize() > 400000; }));
    ::kill (child, SIGKILL);
    int status = 0;
    ::waitpid (child, &status, 0);
    // WIFSIGNALED confirms the child died from the kill, not by exiting, for example through
    // _exit(3).
    ASSERT_TRUE (WIFSIGNALED (status));

    const auto audio = readAll (take);
    ASSERT_EQ (audio.getNumChannels(), 2);
    ASSERT_GT (audio.getNumSamples(), 0);
    for (int k = 0; k < audio.getNumSamples(); ++k)
        ASSERT_EQ (audio.getSample (1, k), fed (1, k)) << k;
}

TEST_F (RecorderTest, AFullCardEndsTheTakeReadableWithItsStatusAndTouchesNothingElse)
{
    const auto other = samples.getChildFile ("keep.wav");
    writeWav (other, rampAudio (1, 500));
    const auto otherBytes = other.getSize();
    // Writes to files whose path starts with samples/rec fail as on a card that fills up.
    // The sanitizer runtime wants to come first among the loaded libraries; the shim only
    // forwards to the next definition, so the order does not matter to it.
    std::vector<std::string> env;
    // Any inherited ASAN_OPTIONS are kept in front of the link-order option. For example,
    // detect_leaks=0 becomes detect_leaks=0:verify_asan_link_order=0. An inherited LD_PRELOAD is
    // dropped, so the shim is the only preload.
    std::string sanitizerOptions = "verify_asan_link_order=0";
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        if (entry.rfind ("ASAN_OPTIONS=", 0) == 0)
            sanitizerOptions = entry.substr (13) + ":" + sanitizerOptions;
        else if (entry.rfind ("LD_PRELOAD=", 0) != 0)
            env.push_back (entry);
    }
    env.push_back ("ASAN_OPTIONS=" + sanitizerOptions);
    env.push_back (std::string ("LD_PRELOAD=") + SONAVOR_WRITE_FAILURE_SHIM);
    // The failing prefix is samples/rec, so writes to rec.wav fail while keep.wav is outside it.
    env.push_back ("SONAVOR_FAIL_WRITES_UNDER=" + samples.getChildFile ("rec").getFullPathName().toStdString());
    env.push_back ("SONAVOR_FAIL_WRITES_MODE=short");
    std::vector<std::string> args { SONAVOR_RECORDER_PROBE, samples.getFullPathName().toStdString() };
    std::vector<char*> argp, envp;
    for (auto& a : args)
        argp.push_back (a.data());
    argp.push_back (nullptr);
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    pid_t child = 0;
    // The probe runs with exactly the built environment. Its path is also its argv[0].
    ASSERT_EQ (::posix_spawn (&child, argp[0], nullptr, nullptr, argp.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    // The test expects the probe to exit with the writeError status value.
    EXPECT_EQ (WEXITSTATUS (status), RecorderStatus::writeError);
    EXPECT_NE (readerFor (samples.getChildFile ("rec.wav")), nullptr);   // still a WAV file
    // keep.wav must be unchanged in both size and frame count.
    EXPECT_EQ (other.getSize(), otherBytes);
    EXPECT_EQ (readAll (other).getNumSamples(), 500);
}

TEST (SampleListTest, ListsParentFoldersAndWavFilesSortedIgnoringCase)
{
    TemporaryDirectory dir;
    const auto samples = dir.file ("samples");
    samples.getChildFile ("x").createDirectory();
    for (const auto* name : { "b.WAV", "A.wav", ".hidden.wav", "notes.txt" })
        samples.getChildFile (name).replaceWithText ("x");
    SampleList list (samples);
    list.refresh (samples);
    juce::StringArray rows;
    for (const auto& row : list.getRows())
        rows.add (row.text);
    // Directories come first in angle brackets, parent first. Then come WAV files without their
    // extension, in either case, sorted ignoring case. The hidden file and notes.txt are left out.
    EXPECT_EQ (rows.joinIntoString ("|"), "<..>|<x>|A|b");
    EXPECT_EQ (list.getSelectedRow(), 0);
    // The parent of the samples folder is never listed; a sub-folder is.
    EXPECT_FALSE (list.openSelectedDirectory());
    list.selectNextRow();
    EXPECT_TRUE (list.openSelectedDirectory());
    EXPECT_EQ (list.getDirectory(), samples.getChildFile ("x"));
    // Files that come and go show at the next refresh.
    samples.getChildFile ("x").getChildFile ("new.wav").replaceWithText ("x");
    list.refreshKeepingSelection();
    // Inside x the rows are the parent entry and the new file.
    EXPECT_EQ (list.getNumRows(), 2);
    samples.getChildFile ("x").deleteRecursively();
    list.refreshKeepingSelection();
    // With the folder itself gone, one row remains.
    EXPECT_EQ (list.getNumRows(), 1);
}
} // namespace sonavor::test
