// The world on the other side of the simulated codec: a JACK client that plays a WAV file
// into the codec's inputs, records what the codec's outputs carry to a WAV file, measures
// each output's peak and counts the xruns the server reports.
//
// Channels are in the panel's order: channel N of either file is the panel's input or
// output N, which the board's wiring puts on the codec channel its channel map names.
#pragma once

#include "sim/DeskAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;
typedef uint32_t jack_port_id_t;

namespace sonavor::sim
{
class CodecTap
{
public:
    static constexpr int kMaxChannels = 16;

    // A client with one source per codec input and one sink per codec output. variant
    // selects the board's channel maps (1: "ak4458,ak5558,hardware", 0: the other).
    CodecTap (const DeskAudio& desk, const juce::String& codec, int variant);
    ~CodecTap();
    CodecTap (const CodecTap&) = delete;
    CodecTap& operator= (const CodecTap&) = delete;

    bool isOpen() const noexcept { return client != nullptr; }
    int getNumOutputs() const noexcept { return (int) sinks.size(); }
    double getSampleRate() const noexcept { return sampleRate; }

    // Before activate: the file is read whole (resampled to the server's rate when it
    // differs) and played once, channel N into the panel's input N, from the moment the
    // recording starts. False with the reason for anything but a readable WAV file.
    bool setInputFile (const juce::File& wav, juce::String& error);
    // Before activate: the input file plays over and over instead of once.
    void setLooping (bool on) noexcept { looping = on; }
    // Before activate: the outputs go to this file (32-bit float, the server's rate)
    // while recording; it is written under a temporary name and renamed at stopRecording.
    bool setRecordingFile (const juce::File& wav, juce::String& error);

    bool activate();
    // Joins the codec's ports once the application has opened the codec (they exist only
    // then); waits up to timeoutMs. False when they did not appear.
    bool connectToCodec (int timeoutMs);

    // The codec's ports are new each time the application opens the codec (at start-up, at
    // every sample-rate switch, at every reopen): call this often (the thread that called
    // connectToCodec). When the server's connections changed since the last call, it joins
    // whatever codec ports are there now. Returns true when it joined a newly opened codec
    // after it had been closed, which counts as a reopen (from the first connectToCodec on).
    bool reconnectIfReopened();
    // Reopens counted by reconnectIfReopened since startRecording, and when each came, in
    // seconds of recording.
    const std::vector<double>& getReopenTimes() const noexcept { return reopenTimes; }

    // Starts playing the input file and recording: peaks, xruns and the recorded length
    // count from here. Any thread.
    void startRecording() noexcept;
    // Stops, finishes the recording file and returns false when it could not be written.
    bool stopRecording (juce::String& error);

    int getXruns() const noexcept { return xruns.load(); }
    // True once the server has shut this client down (it was stopped or killed).
    bool serverWentAway() const noexcept { return serverGone.load(); }
    std::int64_t getRecordedSamples() const noexcept { return recordedSamples.load(); }
    std::vector<float> getPeaks() const;
    // Samples the recording file could not take because its writer fell behind.
    std::int64_t getDroppedSamples() const noexcept { return droppedSamples.load(); }

private:
    static int process (unsigned int frames, void* self);
    static int xrunHappened (void* self);
    static void shutDown (void* self);
    static void connectionChanged (jack_port_id_t, jack_port_id_t, int, void* self);
    // Joins own to every port connected to the server port; counts the joins it made in
    // joined. False when the server port has no peer (the codec is closed) or a join failed.
    bool connectPeers (const juce::String& serverPort, jack_port_t* own, bool ownIsSource, int& joined);
    bool connectAll (int& joined);
    bool anyConnected() const;

    const DeskAudio& desk;
    juce::String codec;
    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> sources, sinks;
    std::vector<int> inputChannelOfSource, outputChannelOfSink;   // codec channel of each panel channel
    double sampleRate = 48000.0;

    juce::AudioBuffer<float> input;
    std::int64_t inputPosition = 0;
    bool looping = false;

    juce::File recordingTarget, recordingTemporary;
    juce::TimeSliceThread writerThread { "sim recorder" };
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> writer;
    std::vector<const float*> sinkBuffers;

    std::atomic<bool> recording { false };
    std::atomic<bool> connectionsChanged { false }, serverGone { false };
    bool codecWasClosed = false;
    std::vector<double> reopenTimes;
    std::atomic<int> xruns { 0 };
    std::atomic<std::int64_t> recordedSamples { 0 }, droppedSamples { 0 };
    std::array<std::atomic<float>, kMaxChannels> peaks {};
};
} // namespace sonavor::sim
