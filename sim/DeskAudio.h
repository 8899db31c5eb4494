// The board's sound cards on a machine without one: a private jackd server with its dummy
// backend keeps real time, and one ALSA PCM of type jack per board device carries the
// board's device name, so JUCE's ALSA device type opens them as it does on the board.
#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <vector>

namespace sonavor::sim
{
// One board device: the name JUCE lists (the PCM's hint description) and its channels.
struct DeskDevice
{
    juce::String description;   // "ak4458,ak5558,hardware", ...
    int numInputs = 0;          // device capture channels
    int numOutputs = 0;         // device playback channels
};

// A jackd server and the asoundrc that names its ports as the board's devices. Construct it
// on the test's thread before any ALSA device is created; it sets JACK_DEFAULT_SERVER and
// ALSA_CONFIG_PATH for the whole process, and its destructor stops jackd and removes the
// files. Rates: jackd runs at one rate, and a jack PCM offers only the server's rate. Either
// a change of rate restarts jackd (restart; devices created before then must be recreated),
// or, with RateConversion::on, each board device is an ALSA rate converter in front of its
// jack PCM: it offers every rate and its own channel count, runs at the rate it is opened
// with on the server's clock, and the server never restarts.
enum class RateConversion
{
    off,
    on
};

class DeskAudio
{
public:
    // The codec of the 16/8 board, the codec of the 2/6 board and the gadget's sound card
    // (24 channels each way at 48 kHz; see gadgetChannels).
    static std::vector<DeskDevice> boardDevices (double sampleRateHz = 48000.0);
    // Channels of the gadget's card at a rate: 24 at 48 kHz, 16 at 96 kHz, 8 at 192 kHz.
    static int gadgetChannels (double sampleRateHz) noexcept;

    // Starts jackd at the rate and period (samples) and waits until it accepts clients
    // (at most 10 s). isRunning() tells whether it came up; getError() says why not.
    // With alsaDevice (an ALSA device name such as "hw:0") the server runs on that sound card
    // instead of the dummy backend, and its clock is the card's.
    explicit DeskAudio (double sampleRateHz = 48000.0, int periodSamples = 128,
                        std::vector<DeskDevice> devices = boardDevices(), RateConversion conversion = RateConversion::off,
                        juce::String alsaDevice = {});
    ~DeskAudio();
    DeskAudio (const DeskAudio&) = delete;
    DeskAudio& operator= (const DeskAudio&) = delete;

    bool isRunning() const noexcept { return pid > 0; }
    juce::String getError() const { return error; }
    juce::String getServerName() const { return serverName; }
    double getSampleRate() const noexcept { return sampleRate; }
    const std::vector<DeskDevice>& getDevices() const noexcept { return devices; }

    // Stops jackd and starts it again at the new rate and period, with the gadget's card
    // resized to the rate's channel count. Devices open on the old server stop working.
    bool restart (double sampleRateHz, int periodSamples);
    // The ALSA configuration of one board card with the rate converter: a jack PCM named
    // NAME_jack with one port per channel (32-bit float at the server's rate alone), a float
    // converter NAME_float (the rate converter takes integer samples) and the rate converter
    // NAME, the only one listed, under the card's description. All three keep the jack PCM's
    // exact channel count, unlike a plug PCM, which would offer any.
    static juce::String convertingCardText (const juce::String& name, const juce::String& description,
                                            const juce::StringArray& playbackPorts, const juce::StringArray& capturePorts,
                                            int serverRate);

    // Stops jackd (SIGTERM, then SIGKILL after 5 s): every device on it disappears.
    void stop();

    // The server's ports behind channel `channel` (0-based) of a device: what the device
    // captures from ("system:capture_N") and what its playback reaches ("system:playback_N").
    // Empty for an unknown device or channel.
    juce::String capturePortOf (const juce::String& description, int channel) const { return serverPortOf (description, channel, true); }
    juce::String playbackPortOf (const juce::String& description, int channel) const { return serverPortOf (description, channel, false); }

private:
    juce::String serverPortOf (const juce::String& description, int channel, bool capture) const;
    bool start();
    bool writeAlsaConfiguration();
    bool waitUntilReady();

    std::vector<DeskDevice> devices;
    double sampleRate;
    int periodSamples;
    RateConversion conversion;
    juce::String alsaDevice;
    juce::String serverName;
    juce::File folder;
    juce::String error;
    pid_t pid = -1;
};
} // namespace sonavor::sim
