// The board's sound cards on the user's computer.
#include "sim/DeskSound.h"

#include "devices/AudioMaster.h"

#include <jack/jack.h>

#include <cstdlib>
#include <unistd.h>

namespace sonavor::sim
{
namespace
{
// Also used as the prefix of the full port names that writeConfiguration puts into the ALSA file,
// such as "<name>:silence".
constexpr const char* kClientName = "sonavor-desk";

// JACK's physical ports that are inputs are the computer's playback, and its physical outputs are
// its capture. The list is empty when the server has none.
juce::StringArray physicalPorts (jack_client_t* client, unsigned long direction)
{
    juce::StringArray names;
    if (const char** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | direction))
    {
        for (auto** p = ports; *p != nullptr; ++p)
            names.add (*p);
        jack_free (ports);
    }
    return names;
}
} // namespace

// Teardown runs in order: the client leaves the server first, then the private server it may have
// joined stops, then the folder holding the ALSA file is removed.
DeskSound::~DeskSound()
{
    if (client != nullptr)
    {
        jack_deactivate (client);
        jack_client_close (client);
    }
    privateServer.reset();
    // The folder stays default-constructed when writeConfiguration never ran, so nothing is
    // deleted in that case.
    if (folder != juce::File())
        folder.deleteRecursively();
}

bool DeskSound::open (const juce::String& device, int variant, juce::String& error)
{
    alsaDevice = device;
    // libjack must never start a server of its own behind the user's back.
    ::setenv ("JACK_NO_START_SERVER", "1", 1);
    if (alsaDevice.isNotEmpty())
    {
        // With a device named, a private server is started on it, and its name is taken as the
        // server to join.
        privateServer = std::make_unique<DeskAudio> (48000.0, 256, std::vector<DeskDevice> {}, RateConversion::off, alsaDevice);
        if (! privateServer->isRunning())
        {
            error = "cannot play through the ALSA device \"" + alsaDevice + "\": " + privateServer->getError();
            return false;
        }
        serverName = privateServer->getServerName();
    }
    else
    {
        // Without a device the process joins an existing server: the one in JACK_DEFAULT_SERVER,
        // else "default".
        serverName = juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", "default");
    }

    jack_status_t status {};
    // JackNoStartServer makes a missing server an immediate failure rather than a server start.
    client = jack_client_open (kClientName, (jack_options_t) (JackNoStartServer | JackServerName), &status, serverName.toRawUTF8());
    if (client == nullptr)
    {
        error = alsaDevice.isEmpty() ? "no JACK server \"" + serverName
                                           + "\" runs on this computer; start one (for example with qjackctl, or "
                                             "jackd -d alsa) or name an ALSA device with --alsa DEVICE (such as hw:0)"
                                     : "cannot join the private JACK server on " + alsaDevice;
        return false;
    }
    // The rate and period come from the server. The rate is written into the ALSA cards, and both
    // appear in describe().
    sampleRate = (double) jack_get_sample_rate (client);
    period = (int) jack_get_buffer_size (client);
    // "discard" is an input that takes the channels nobody listens to; "silence" is an output that
    // process fills with zeros for the unused inputs.
    discard = jack_port_register (client, "discard", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    silence = jack_port_register (client, "silence", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (client, &DeskSound::process, this);
    jack_set_xrun_callback (client, &DeskSound::xrunHappened, this);
    // A single check covers both port registrations and activation, so any of them failing gives
    // the same error.
    if (discard == nullptr || silence == nullptr || jack_activate (client) != 0)
    {
        error = "cannot start a client of the JACK server \"" + serverName + "\"";
        return false;
    }
    playback = physicalPorts (client, JackPortIsInput);
    capture = physicalPorts (client, JackPortIsOutput);
    // At most the first two ports of each direction are kept; removeRange leaves shorter lists
    // unchanged.
    playback.removeRange (2, playback.size());
    capture.removeRange (2, capture.size());
    // Missing capture only leaves the inputs silent, but without playback there is nothing to
    // hear, so that is an error.
    if (playback.isEmpty())
    {
        error = "the JACK server \"" + serverName + "\" has no playback ports";
        return false;
    }
    if (! writeConfiguration (variant, error))
        return false;
    ::setenv ("JACK_DEFAULT_SERVER", serverName.toRawUTF8(), 1);
    return true;
}

bool DeskSound::writeConfiguration (int variant, juce::String& error)
{
    // The folder name carries the process id, and getNonexistentChildFile adds a suffix if that
    // name is taken, so concurrent runs do not share a file.
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getNonexistentChildFile ("sonavor-desk-sound-" + juce::String (::getpid()), "", false);
    if (! folder.createDirectory())
    {
        error = "cannot create " + folder.getFullPathName();
        return false;
    }
    const auto silent = juce::String (kClientName) + ":silence";
    const auto dropped = juce::String (kClientName) + ":discard";

    // The codec: the panel's outputs 1 and 2 on the computer's playback, its inputs 1 and 2
    // from the computer's capture, as the board's channel maps place them on the codec.
    const auto codecOutputs = variant == 1 ? std::vector<int> (AudioMaster::outMapVariant1.begin(), AudioMaster::outMapVariant1.end())
                                           : std::vector<int> (AudioMaster::outMapVariant0.begin(), AudioMaster::outMapVariant0.end());
    const auto codecInputs = variant == 1 ? std::vector<int> (AudioMaster::inMapVariant1.begin(), AudioMaster::inMapVariant1.end())
                                          : std::vector<int> (AudioMaster::inMapVariant0.begin(), AudioMaster::inMapVariant0.end());
    // Variant 1's codec gets 8 outputs and 16 inputs; every other variant gets 6 outputs and 2
    // inputs.
    const int numOutputs = variant == 1 ? 8 : 6, numInputs = variant == 1 ? 16 : 2;
    juce::StringArray outs, ins;
    // Every codec channel starts on discard or silence, so channels not claimed below stay unused.
    for (int c = 0; c < numOutputs; ++c)
        outs.add (dropped);
    for (int c = 0; c < numInputs; ++c)
        ins.add (silent);
    // Panel output i goes to codec channel codecOutputs[i]; entries outside the codec's channel
    // count are skipped, and the loop stops at the shorter of the port list and the map.
    for (int panel = 0; panel < playback.size() && panel < (int) codecOutputs.size(); ++panel)
        if (juce::isPositiveAndBelow (codecOutputs[(size_t) panel], numOutputs))
            outs.set (codecOutputs[(size_t) panel], playback[panel]);
    for (int panel = 0; panel < capture.size() && panel < (int) codecInputs.size(); ++panel)
        if (juce::isPositiveAndBelow (codecInputs[(size_t) panel], numInputs))
            ins.set (codecInputs[(size_t) panel], capture[panel]);

    // The USB card: no computer is plugged into the gadget here.
    juce::StringArray usbOuts, usbIns;
    // The USB card's channel count comes from DeskAudio::gadgetChannels at 48000 Hz, and every one
    // of its channels is dropped or silent.
    for (int c = 0; c < DeskAudio::gadgetChannels (48000.0); ++c)
    {
        usbOuts.add (dropped);
        usbIns.add (silent);
    }

    const auto codecName = variant == 1 ? juce::String ("ak4458,ak5558,hardware") : juce::String ("ak4456,ak5552,hardware");
    // Both cards go into one file, each at the server's rate.
    const auto text = DeskAudio::convertingCardText ("desk_codec", codecName, outs, ins, (int) sampleRate)
                      + DeskAudio::convertingCardText ("desk_usb", "UAC2,hardware", usbOuts, usbIns, (int) sampleRate);
    const auto rc = folder.getChildFile ("asoundrc");
    if (! rc.replaceWithText (text))
    {
        error = "cannot write " + rc.getFullPathName();
        return false;
    }
    ::setenv ("ALSA_CONFIG_PATH", rc.getFullPathName().toRawUTF8(), 1);
    return true;
}

juce::String DeskSound::describe() const
{
    const auto where = alsaDevice.isEmpty() ? "the JACK server \"" + serverName + "\""
                                            : "a private JACK server on the ALSA device \"" + alsaDevice + "\"";
    return where + " at " + juce::String ((int) sampleRate) + " Hz / " + juce::String (period) + ", panel outputs 1-2 to "
           + playback.joinIntoString (", ") + (capture.isEmpty() ? juce::String() : ", inputs 1-2 from " + capture.joinIntoString (", "));
}

int DeskSound::getXruns() const { return xruns.load(); }

// Called on JACK's thread for each xrun; the atomic counter lets getXruns read it from any thread.
int DeskSound::xrunHappened (void* arg)
{
    static_cast<DeskSound*> (arg)->xruns.fetch_add (1);
    return 0;
}

// Only the silence port is written; what arrives on discard is never read.
int DeskSound::process (unsigned int frames, void* arg)
{
    auto& self = *static_cast<DeskSound*> (arg);
    auto* out = static_cast<float*> (jack_port_get_buffer (self.silence, frames));
    std::fill (out, out + frames, 0.0f);
    return 0;
}
} // namespace sonavor::sim
