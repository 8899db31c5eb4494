// A JACK client of the test's own on the desk's server: plays sines into a device's
// inputs and records what a device sends to its outputs.
#pragma once

#include "sim/DeskAudio.h"

#include <atomic>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace sonavor::sim
{
class DeskClient
{
public:
    // Opens a client with `numSources` output ports and `numSinks` input ports, each sink
    // recording at most maxSeconds. isOpen() tells whether the server accepted it.
    DeskClient (const DeskAudio& desk, int numSources, int numSinks, double maxSeconds = 10.0);
    ~DeskClient();
    DeskClient (const DeskClient&) = delete;
    DeskClient& operator= (const DeskClient&) = delete;

    bool isOpen() const noexcept { return client != nullptr; }

    // Source `source` plays a sine (Hz, peak amplitude). Before activate().
    void setSine (int source, float frequencyHz, float amplitude);
    bool activate();

    // Connects the source to what the device captures on `channel`, or the device's
    // playback `channel` to the sink. The device must be open (its PCM's ports exist only
    // then); waits up to 5 s for them to appear.
    bool feedDeviceInput (int source, const juce::String& device, int channel);
    bool recordDeviceOutput (const juce::String& device, int channel, int sink);

    // Starts recording every sink from now on (any earlier samples are discarded).
    void startRecording() noexcept;
    // The samples a sink has recorded so far (message thread, while or after running).
    std::vector<float> recorded (int sink) const;

private:
    static int process (unsigned int frames, void* self);
    bool connectToPeersOf (const juce::String& serverPort, jack_port_t* own, bool ownIsSource);

    const DeskAudio& desk;
    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> sources, sinks;
    struct Sine
    {
        float frequencyHz = 0.0f, amplitude = 0.0f;
        double phase = 0.0;
    };
    std::vector<Sine> sines;
    std::vector<std::vector<float>> recordings;
    std::atomic<std::size_t> recordedSamples { 0 };
    std::atomic<bool> recording { false };
    double sampleRate = 48000.0;
};
} // namespace sonavor::sim
