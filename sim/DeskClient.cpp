// A JACK client of the test's own on the desk's server.
#include "sim/DeskClient.h"

#include <jack/jack.h>

#include <cmath>
#include <thread>

namespace sonavor::sim
{
DeskClient::DeskClient (const DeskAudio& d, int numSources, int numSinks, double maxSeconds) : desk (d)
{
    jack_status_t status {};
    // JackNoStartServer together with JackServerName makes the client join only the server named
    // by desk; if that server is not running the open fails instead of starting another one.
    client = jack_client_open ("desk-client", (jack_options_t) (JackNoStartServer | JackServerName), &status,
                               desk.getServerName().toRawUTF8());
    // On failure client stays null and nothing below runs, so no ports or buffers exist, isOpen()
    // is false and activate() returns false.
    if (client == nullptr)
        return;
    // The server's rate replaces the default of 48000; both the sine step in process and the
    // length of each recording buffer depend on it.
    sampleRate = (double) jack_get_sample_rate (client);
    for (int i = 0; i < numSources; ++i)
        sources.push_back (jack_port_register (client, ("out_" + juce::String (i + 1)).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE,
                                               JackPortIsOutput, 0));
    for (int i = 0; i < numSinks; ++i)
        sinks.push_back (jack_port_register (client, ("in_" + juce::String (i + 1)).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE,
                                             JackPortIsInput, 0));
    // Each source gets a Sine with zero frequency and amplitude, so it outputs silence until
    // setSine gives it a tone.
    sines.resize ((size_t) numSources);
    // Every sink's buffer is allocated here at its full length, so process never allocates. For
    // example, 10 s at 48000 Hz gives 480000 floats per sink. All sinks have the same size, which
    // process relies on.
    recordings.assign ((size_t) numSinks, std::vector<float> ((size_t) (maxSeconds * sampleRate), 0.0f));
    // The callback is registered before activation; JACK calls it on its own thread only after
    // activate() succeeds.
    jack_set_process_callback (client, &DeskClient::process, this);
}

DeskClient::~DeskClient()
{
    if (client != nullptr)
    {
        // Deactivating first stops process from running before the client, and then this object's
        // members, go away.
        jack_deactivate (client);
        jack_client_close (client);
    }
}

void DeskClient::setSine (int source, float frequencyHz, float amplitude)
{
    // The whole entry is replaced, so the oscillator's phase restarts at zero.
    sines[(size_t) source] = { frequencyHz, amplitude, 0.0 };
}

bool DeskClient::activate() { return client != nullptr && jack_activate (client) == 0; }

void DeskClient::startRecording() noexcept
{
    // Recording is switched off before the count is reset and on again afterwards, so process does
    // not copy at the old offset while the count returns to 0; recording then restarts at the
    // start of each buffer.
    recording.store (false);
    recordedSamples.store (0);
    recording.store (true);
}

std::vector<float> DeskClient::recorded (int sink) const
{
    // This acquire load pairs with the release store in process, so the first n samples are fully
    // written before they are copied here.
    const auto n = recordedSamples.load (std::memory_order_acquire);
    const auto& r = recordings[(size_t) sink];
    return { r.begin(), r.begin() + (std::ptrdiff_t) n };
}

int DeskClient::process (unsigned int frames, void* arg)
{
    auto& self = *static_cast<DeskClient*> (arg);
    for (size_t i = 0; i < self.sources.size(); ++i)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (self.sources[i], frames));
        auto& sine = self.sines[i];
        // The phase advance per sample, in radians. For example, 1000 Hz at 48000 Hz gives
        // 2π·1000/48000 ≈ 0.131 rad.
        const double step = 2.0 * juce::MathConstants<double>::pi * sine.frequencyHz / self.sampleRate;
        for (unsigned int j = 0; j < frames; ++j)
        {
            out[j] = sine.amplitude * (float) std::sin (sine.phase);
            // Wrapping with fmod keeps the phase within [0, 2π), so it keeps its precision however
            // long the client runs.
            sine.phase = std::fmod (sine.phase + step, 2.0 * juce::MathConstants<double>::pi);
        }
    }
    if (! self.recording.load (std::memory_order_acquire))
        return 0;
    const auto start = self.recordedSamples.load (std::memory_order_relaxed);
    // Free space is measured on the first sink alone, which holds because all buffers share one
    // size; with no sinks, room is 0.
    const auto room = self.recordings.empty() ? 0 : self.recordings[0].size() - start;
    // The copy is clipped to the free space. For example, with 480000 samples of capacity, start
    // 479900 and 256 frames, only 100 samples are copied; after that n is 0 and the recording
    // stops growing.
    const auto n = std::min ((size_t) frames, room);
    for (size_t i = 0; i < self.sinks.size(); ++i)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (self.sinks[i], frames));
        std::copy (in, in + n, self.recordings[i].begin() + (std::ptrdiff_t) start);
    }
    // The release store publishes the copied samples to recorded() only after every sink's copy is
    // done.
    self.recordedSamples.store (start + n, std::memory_order_release);
    return 0;
}

bool DeskClient::connectToPeersOf (const juce::String& serverPort, jack_port_t* own, bool ownIsSource)
{
    if (client == nullptr || serverPort.isEmpty())
        return false;
    // The server port is looked up by its full name; an unknown name gives false at once.
    auto* port = jack_port_by_name (client, serverPort.toRawUTF8());
    if (port == nullptr)
        return false;
    // The device's PCM connects its own ports to the server's; join those peers.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // A null list means no peer is connected yet, so the loop retries every 50 ms, up to 100
        // times (about 5 s).
        if (const char** peers = jack_port_get_all_connections (client, port))
        {
            bool connected = true;
            for (auto** p = peers; *p != nullptr; ++p)
            {
                const auto* ownName = jack_port_name (own);
                // jack_connect takes the source port first, so the argument order follows
                // ownIsSource. The result is true only if every connection succeeds, and a failure
                // does not stop the remaining peers from being tried.
                connected = (ownIsSource ? jack_connect (client, ownName, *p) : jack_connect (client, *p, ownName)) == 0 && connected;
            }
            jack_free (peers);
            // The method returns after the first non-empty list, so peers that connect to the
            // server port later are not joined.
            return connected;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return false;
}

bool DeskClient::feedDeviceInput (int source, const juce::String& device, int channel)
{
    // The source feeds every peer of the device's capture port, so the device captures the sine.
    return connectToPeersOf (desk.capturePortOf (device, channel), sources[(size_t) source], true);
}

bool DeskClient::recordDeviceOutput (const juce::String& device, int channel, int sink)
{
    return connectToPeersOf (desk.playbackPortOf (device, channel), sinks[(size_t) sink], false);
}
} // namespace sonavor::sim
