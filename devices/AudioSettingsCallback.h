// A device callback that the audio settings can also switch to the 440 Hz test signal.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>

namespace sonavor
{
class AudioSettingsCallback : public juce::AudioIODeviceCallback
{
public:
    // Replaces the engine's output by a 440 Hz sine on every output. Message thread.
    virtual void setTestSignal (bool on) = 0;
    // Blocks delivered since the device started; the settings watch it to notice a
    // device that stopped calling. Any thread.
    virtual std::int64_t getCallbackCount() const noexcept = 0;
};
} // namespace sonavor
