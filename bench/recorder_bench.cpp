// The recorders' share of the audio thread: pushBlock with 16 armed channels (the input
// recorder recording), renderPlayback with 8 routed channels (a take playing), and the
// retro buffer's copy of the eight outputs, per 128-sample block at 48 kHz. Figures are
// also given as shares of the block budget (2.667 ms).
#include "BenchmarkMain.h"
#include "media/AudioRecorder.h"

#include <chrono>
#include <thread>

namespace
{
using namespace sonavor;
constexpr int kBlock = 128, kIo = 24;
constexpr double kBudgetNs = 128.0 / 48000.0 * 1.0e9;

struct Folder
{
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sonavor-recorder-bench", "");
};

struct Channels
{
    Channels() : audio (kIo, kBlock)
    {
        for (int c = 0; c < kIo; ++c)
        {
            for (int i = 0; i < kBlock; ++i)
                audio.setSample (c, i, 0.001f * (float) (i + c));
            pointers[(size_t) c] = audio.getWritePointer (c);
        }
    }
    juce::AudioBuffer<float> audio;
    std::array<float*, kIo> pointers {};
};

// The share of one block's budget that a block of the loop took.
void reportShare (benchmark::State& state, std::chrono::steady_clock::duration elapsed)
{
    const double ns = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (elapsed).count();
    state.counters["budget_share_%"] = 100.0 * ns / (double) std::max<std::int64_t> (1, state.iterations()) / kBudgetNs;
}

void PushBlock16Channels (benchmark::State& state)
{
    Folder folder;
    AudioRecorder recorder ("input recorder", "Rec I", 16);
    recorder.setPeakHistoryLength (350);
    Channels channels;
    juce::String error;
    recorder.startRecording (claimFreeFileName (folder.dir, "rec", ".wav"), 0xFFFF, 16, error);
    std::chrono::steady_clock::duration elapsed {};
    for (auto _ : state)
    {
        // The loop runs far faster than real time: it waits (untimed) for the card to
        // catch up, so every timed block is copied, none dropped.
        if (recorder.getRecordBacklog() > 48000)
        {
            state.PauseTiming();
            while (recorder.getRecordBacklog() > 4800)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        recorder.pushBlock (channels.pointers.data(), kIo, kBlock);
        elapsed += std::chrono::steady_clock::now() - start;
    }
    reportShare (state, elapsed);
    state.counters["frames_lost"] = (double) recorder.getFramesLost();
    recorder.requestStop();
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
}
BENCHMARK (PushBlock16Channels);

void RenderPlayback8Channels (benchmark::State& state)
{
    Folder folder;
    AudioRecorder recorder ("output recorder", "Rec O", 8);
    Channels channels;
    juce::String error;
    const auto take = claimFreeFileName (folder.dir, "rec", ".wav");
    recorder.startRecording (take, 0xFF, 8, error);
    for (int b = 0; b < 48000 * 20 / kBlock; ++b)
        recorder.pushBlock (channels.pointers.data(), kIo, kBlock);
    recorder.requestStop();
    while (recorder.getState() != RecorderStatus::readDone)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    std::array<std::uint16_t, 8> routes {};
    for (int o = 0; o < 8; ++o)
        routes[(size_t) o] = (std::uint16_t) (1u << o);
    recorder.togglePlayback();
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    std::chrono::steady_clock::duration elapsed {};
    for (auto _ : state)
    {
        // Only full blocks are timed: the loop runs faster than the thread refills.
        if (recorder.getPlayBuffered() < kBlock || ! recorder.isPlaying())
        {
            state.PauseTiming();
            // From the start of the take again, once the thread has read ahead.
            if (recorder.isPlaying())
                recorder.togglePlayback();
            recorder.togglePlayback();
            for (int wait = 0; wait < 2000 && recorder.getPlayBuffered() < 64 * kBlock; ++wait)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        recorder.renderPlayback (channels.pointers.data(), kIo, routes, kBlock);
        elapsed += std::chrono::steady_clock::now() - start;
    }
    reportShare (state, elapsed);
    recorder.stopPlaying();
}
BENCHMARK (RenderPlayback8Channels);

void RetroCopy8Channels (benchmark::State& state)
{
    AudioRecorder recorder ("output recorder", "Rec O", 8, true);
    recorder.setSampleRate (48000.0);
    Channels channels;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        recorder.pushBlock (channels.pointers.data(), kIo, kBlock);
    reportShare (state, std::chrono::steady_clock::now() - start);
}
BENCHMARK (RetroCopy8Channels);
} // namespace

int main (int argc, char** argv) { return sonavor::bench::runBenchmarks (argc, argv); }
