// The USB host's side of the audio: what the master callback mixes in from the host and
// sends back to it, once per block.
#pragma once

namespace sonavor
{
class UsbAudioEndpoint
{
public:
    virtual ~UsbAudioEndpoint() = default;

    // Adds, with gain 1, each channel of the audio last received from the host onto the
    // input of the same number, for as many channels and samples as both sides have.
    // Audio thread (the master's), no allocation.
    virtual void mixHostAudioInto (float* const* inputs, int numChannels, int numSamples) noexcept = 0;
    // Copies each output onto the host-bound channel of the same number, for as many
    // channels and samples as both sides have. Audio thread (the master's), no allocation.
    virtual void sendToHost (const float* const* outputs, int numChannels, int numSamples) noexcept = 0;
};
} // namespace sonavor
