// Records into DIR/rec.wav until the take ends or two seconds of audio went in, stops it,
// and exits with the recorder's final status code (run under the write-failure library).
#include "media/AudioRecorder.h"

#include <atomic>
#include <cstdio>
#include <thread>

int main (int argc, char** argv)
{
    using namespace sonavor;
    if (argc < 2)
        return 100;
    const juce::File dir (juce::String::fromUTF8 (argv[1]));
    AudioRecorder recorder ("input recorder", "Rec I", 16);
    juce::AudioBuffer<float> audio (24, 128);
    for (int c = 0; c < 24; ++c)
        for (int i = 0; i < 128; ++i)
            audio.setSample (c, i, 0.001f * (float) (i + 1));
    const auto take = claimFreeFileName (dir, "rec", ".wav");
    // The take's end passes through other states (written, then the take's load) before the
    // final one, so the state is read once the recorder says the take is finished.
    struct Finished final : AudioRecorder::AudioRecorderListener
    {
        std::atomic<bool> done { false };
        void recordingFinished (AudioRecorder&) override { done.store (true); }
    } finished;
    recorder.setListener (&finished);
    juce::String error;
    if (! recorder.startRecording (take, 0b11, 16, error))
        return 101;
    for (int block = 0; block < 750 && recorder.isRecording(); ++block)
    {
        recorder.pushBlock (audio.getArrayOfReadPointers(), 24, 128);
        std::this_thread::sleep_for (std::chrono::microseconds (700));
    }
    recorder.requestStop();
    for (int wait = 0; wait < 1000 && ! finished.done.load(); ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    recorder.setListener (nullptr);
    const int state = recorder.getState();
    std::printf ("%s\n", recorder.getStatusText().toRawUTF8());
    return state;
}
