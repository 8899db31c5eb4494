// The master callback with both recorders: the input recorder takes the mapped inputs, the
// active recorder's playback replaces the outputs through the playback routing, the output
// recorder takes what goes to the codec, and none of it allocates on the audio thread.
#include "DeviceTestSupport.h"
#include "engine/AllocationCounter.h"
#include "media/AudioRecorder.h"

#include <gtest/gtest.h>
#include <pthread.h>

namespace sonavor::test
{
namespace
{
    // Overrides all three recorder getters so the master callback works with real recorders, while
    // the rest of the engine comes from TestHost; active can be switched during a test.
    class RecorderHost : public TestHost
    {
    public:
        AudioRecorder* getActiveRecorder() noexcept override { return active; }
        AudioRecorder* getInputRecorder() noexcept override { return &input; }
        AudioRecorder* getOutputRecorder() noexcept override { return &output; }

        // The 8 and 16 here match the stub device's 8 outputs and 16 inputs used by both tests.
        AudioRecorder output { "output recorder", "Rec O", 8, true };
        AudioRecorder input { "input recorder", "Rec I", 16 };
        // Starts as the input recorder so the first test can play its own take back; the second
        // test points it at the output recorder.
        AudioRecorder* active = &input;
    };

    // A fresh temporary folder per test, made on construction and removed with every take in it on
    // destruction, so takes never collide or outlive the test.
    struct Folder
    {
        Folder() { dir.createDirectory(); }
        ~Folder() { dir.deleteRecursively(); }
        juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("sonavor-recorder-callback", "");
    };

    // Polls the condition every 2 ms for at most 10 s and returns false on timeout, so a recorder
    // that never finishes fails the caller's assertion instead of hanging the run.
    bool waitFor (const std::function<bool()>& condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return true;
    }

    juce::AudioBuffer<float> readAll (const juce::File& f)
    {
        juce::WavAudioFormat wav;
        // Once the reader opens, it owns the released stream; the true argument makes it delete
        // the stream if opening fails, so nothing leaks either way.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (f.createInputStream().release(), true));
        // An unreadable file yields an empty buffer, which the caller's channel-count assertion
        // then rejects.
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        return b;
    }
} // namespace

TEST (RecorderCallback, InputTakeHoldsTheMappedInputsAndPlaybackReachesTheOutputsAtOneOverK)
{
    Folder folder;
    RecorderHost host;
    AudioMaster master (&host);
    StubDevice device (48000.0, 128, 16, 8);
    DeviceBuffers buffers (16, 8, 128);
    master.audioDeviceAboutToStart (&device);
    waitForWorkers (host.engine);
    host.input.setSampleRate (48000.0);
    host.output.setSampleRate (48000.0);

    // Internal input j is device input inMap[j]: internal 0 = device 11, internal 5 = device 14.
    std::int64_t frame = 0;
    // Each device channel c carries a level of (c + 1) * 0.01 plus a ramp that repeats every 1000
    // frames in steps of 1e-5, so one sample tells both its channel and its frame: device channel
    // 11 at frame 1234 holds 0.12 + 234e-5 = 0.12234.
    const auto feed = [&] {
        for (int c = 0; c < 16; ++c)
            for (int i = 0; i < 128; ++i)
                buffers.in.setSample (c, i, (float) (c + 1) * 0.01f + (float) ((frame + i) % 1000) * 1.0e-5f);
    };
    const auto take = claimFreeFileName (folder.dir, "rec", ".wav");
    juce::String error;
    ASSERT_TRUE (host.input.startRecording (take, (1 << 0) | (1 << 5), 16, error)) << error;
    // The frame the take begins at, so the expected ramp below lines up with what was fed.
    const auto start = frame;
    for (int block = 0; block < 200; ++block)
    {
        feed();
        buffers.run (master, 128);
        frame += 128;
    }
    host.input.requestStop();
    // The file is only complete once the recorder reaches readDone, so it must not be read right
    // after requesting the stop.
    ASSERT_TRUE (waitFor ([&] { return host.input.getState() == RecorderStatus::readDone; }));
    auto audio = readAll (take);
    ASSERT_EQ (audio.getNumChannels(), 2);
    // Exactly 200 blocks of 128 frames: no block dropped and none written twice.
    ASSERT_EQ (audio.getNumSamples(), 200 * 128);
    for (int k = 0; k < audio.getNumSamples(); ++k)
    {
        const auto at = (float) ((start + k) % 1000) * 1.0e-5f;
        // The comparison is exact, so the take must hold the fed values unchanged.
        ASSERT_EQ (audio.getSample (0, k), 12 * 0.01f + at) << k;
        ASSERT_EQ (audio.getSample (1, k), 15 * 0.01f + at) << k;
    }

    // Play the take: both channels to internal output 0 (device output 3) at one half each.
    master.setPlaybackRoute (0, 0, true);
    master.setPlaybackRoute (1, 0, true);
    host.input.togglePlayback();
    std::vector<float> played;
    // Playback may start a few blocks late, so up to 400 blocks are run, stopping once as many
    // samples as the take holds have been collected.
    for (int block = 0; block < 400 && played.size() < (size_t) audio.getNumSamples(); ++block)
    {
        buffers.run (master, 128);
        const float* out = buffers.out.getReadPointer (3);
        // The take's first sample is 0.135, never zero, so a zero first output sample means
        // playback has not begun; those blocks are skipped with a short sleep to let it start.
        if (played.empty() && out[0] == 0.0f)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            continue;
        }
        played.insert (played.end(), out, out + 128);
        // Only output 3 may carry the take; the first sample of every other output must stay
        // silent.
        for (int other : { 0, 1, 2, 4, 5, 6, 7 })
            ASSERT_EQ (buffers.out.getSample (other, 0), 0.0f);
    }
    ASSERT_GE (played.size(), (size_t) audio.getNumSamples());
    for (int k = 0; k < audio.getNumSamples(); ++k)
        ASSERT_FLOAT_EQ (played[(size_t) k], (audio.getSample (0, k) + audio.getSample (1, k)) * 0.5f) << k;
    master.audioDeviceStopped();
}

TEST (RecorderCallback, RecordingPlayingAndTheRetroBufferNeverAllocateOnTheAudioThread)
{
    Folder folder;
    RecorderHost host;
    AudioMaster master (&host);
    StubDevice device (48000.0, 128, 16, 8);
    DeviceBuffers buffers (16, 8, 128);
    master.audioDeviceAboutToStart (&device);
    waitForWorkers (host.engine);
    host.input.setSampleRate (48000.0);
    host.output.setSampleRate (48000.0);
    for (int c = 0; c < 16; ++c)
        juce::FloatVectorOperations::fill (buffers.in.getWritePointer (c), 0.01f * (float) (c + 1), 128);

    // A file for the output recorder to play while the input recorder records all 16 inputs.
    const auto source = claimFreeFileName (folder.dir, "rec", ".wav");
    juce::String error;
    // Records 100 blocks of all 8 outputs (mask 0xFF) only to have a file for the output recorder
    // to play next.
    ASSERT_TRUE (host.output.startRecording (source, 0xFF, 8, error));
    for (int block = 0; block < 100; ++block)
        buffers.run (master, 128);
    host.output.requestStop();
    ASSERT_TRUE (waitFor ([&] { return host.output.getState() == RecorderStatus::readDone; }));
    // From here the output recorder's playback replaces the outputs while the input recorder
    // records all 16 inputs, so recording and playing run in the same callbacks.
    host.active = &host.output;
    for (int c = 0; c < 8; ++c)
        master.setPlaybackRoute (c, c, true);
    ASSERT_TRUE (host.input.startRecording (claimFreeFileName (folder.dir, "rec", ".wav"), 0xFFFF, 16, error));
    host.output.togglePlayback();
    // Waits until playback is running, then runs 8 blocks before counting starts.
    ASSERT_TRUE (waitFor ([&] { return host.output.isPlaying(); }));
    for (int block = 0; block < 8; ++block)
        buffers.run (master, 128);

    CountingAllocations::ThreadCounts threads[CountingAllocations::kMaxThreads];
    int numThreads = 0;
    {
        // Only allocations made between construction and destruction of this scope are counted.
        CountingAllocations counting;
        for (int block = 0; block < 600; ++block)
        {
            buffers.run (master, 128);
            // The short sleep every 100 blocks gives the recorders' other threads time to do their
            // work during the counted stretch.
            if (block % 100 == 99)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));   // let the threads work
        }
        // Read inside the scope, before its destructor switches counting off.
        numThreads = CountingAllocations::countsByThread (threads);
    }
    // This thread alone drives the callback, so its entry stands for the audio thread; other
    // threads may allocate freely. A thread that never allocated has no entry, which also passes.
    const auto self = (unsigned long) pthread_self();
    for (int t = 0; t < numThreads; ++t)
        if (threads[t].thread == self)
        {
            EXPECT_EQ (threads[t].counts.allocations, 0u);
            EXPECT_EQ (threads[t].counts.deallocations, 0u);
        }
    host.input.requestStop();
    ASSERT_TRUE (waitFor ([&] { return host.input.getState() == RecorderStatus::readDone; }));
    // No frames were lost while the callback fed the recorder during the counted stretch.
    EXPECT_EQ (host.input.getFramesLost(), 0);
    master.audioDeviceStopped();
}
} // namespace sonavor::test
