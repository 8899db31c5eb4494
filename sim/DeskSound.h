// The board's sound cards on the user's computer: the codec's first two outputs reach the
// computer's playback and its first two inputs come from its capture, through the JACK
// server that runs there, or through a private JACK server on an ALSA device the user
// names. Like the simulated board's, each card is an ALSA PCM described as the board's card
// (a rate converter in front of a jack PCM), so the instrument opens them unchanged at any
// of its rates. The codec's other channels and the USB card go to a port of this program
// that drops what it receives and sends silence.
#pragma once

#include "sim/DeskAudio.h"

#include <atomic>
#include <memory>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace sonavor::sim
{
class DeskSound
{
public:
    DeskSound() = default;
    // Closes its client, stops a private server and removes its files.
    ~DeskSound();
    DeskSound (const DeskSound&) = delete;
    DeskSound& operator= (const DeskSound&) = delete;

    // Joins the running JACK server (JACK_DEFAULT_SERVER, else "default") or, with alsaDevice,
    // starts a private one on that device; then writes the board's cards for the codec of
    // the variant (1: "ak4458,ak5558,hardware", 0: "ak4456,ak5552,hardware") and points
    // ALSA_CONFIG_PATH (and JACK_DEFAULT_SERVER) of this process at them, for the instrument
    // to inherit. Never waits long: a missing server or device is an error at once. False
    // with the reason.
    bool open (const juce::String& alsaDevice, int variant, juce::String& error);

    // "the JACK server NAME" or "a private JACK server on DEVICE", and its rate and period.
    juce::String describe() const;
    double getSampleRate() const noexcept { return sampleRate; }
    // The server's ports the panel's outputs 1 and 2 reach (fewer when it has fewer).
    const juce::StringArray& getPlaybackPorts() const noexcept { return playback; }
    int getXruns() const;

private:
    static int process (unsigned int frames, void* self);
    static int xrunHappened (void* self);
    bool writeConfiguration (int variant, juce::String& error);

    std::unique_ptr<DeskAudio> privateServer;
    juce::String alsaDevice, serverName;
    jack_client_t* client = nullptr;
    jack_port_t* discard = nullptr;
    jack_port_t* silence = nullptr;
    juce::StringArray playback, capture;
    double sampleRate = 48000.0;
    int period = 0;
    juce::File folder;
    std::atomic<int> xruns { 0 };
};
} // namespace sonavor::sim
