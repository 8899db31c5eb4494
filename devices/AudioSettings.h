// Choosing, creating, opening and closing the master device (the codec) and the slave
// device (the USB gadget's sound card), their five saved settings, and the switch between
// 48, 96 and 192 kHz, which also reconfigures the gadget.
#pragma once

#include "devices/AudioSettingsBar.h"
#include "devices/AudioSettingsCallback.h"
#include "devices/SampleRateTable.h"
#include "presets/SettingsFile.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

namespace sonavor
{
class AudioSettings : public AudioSettingsBar::Listener, public AudioSettingsAttributes, private juce::Timer
{
public:
    // Reconfigures and rebinds the USB gadget for a row of the rate table (product id, rate,
    // channel mask, each as decimal text). Throws the failure as a juce::String.
    using GadgetLoader = std::function<void (const juce::String& productId, const juce::String& sampleRate,
                                             const juce::String& channelMask)>;

    // The bar, both callbacks and the loader outlive this object. Creates the device types
    // the framework offers. Message thread.
    AudioSettings (AudioSettingsBar& bar, AudioSettingsCallback& masterCallback, juce::AudioIODeviceCallback& slaveCallback,
                   GadgetLoader gadgetLoader);
    ~AudioSettings() override;

    // List reactions (message thread) ---------------------------------------------
    void driverTypeChanged() override;
    void masterChanged() override;
    void slaveChanged() override;
    void rateOrSizeChanged() override;
    void testSignalChanged (bool on) override;
    // Opens the slave, then the master, at the selected rate and size; both flags start false.
    void openDevices (bool& slaveOpened, bool& masterOpened) override;
    // Stops and closes both devices; the device objects remain.
    void closeDevices() override;

    // Switches both devices and the gadget to row `index` (0..2) of the rate table. On any
    // failure (the gadget throws, a device lacks the rate or size, the master does not
    // open) the gadget and both devices go back to the rate they ran at and the returned
    // text says what failed; nothing is thrown. Returns "Switched to N kHz" on success.
    juce::String switchToSampleRate (int index, bool& slaveOpened, bool& masterOpened);
    // The row the devices last opened at, or -1.
    int getCurrentRateIndex() const noexcept { return currentRateIndex; }

    // Settings file: the five attributes (message thread).
    void addSettingsAttributes (juce::XmlElement& settings) override;
    void applySettingsAttributes (const juce::XmlElement& settings) override;

    // Watches the running master: a device that stopped delivering blocks for two checks
    // in a row (its server or card went away) is reported and both devices are closed, so
    // the engine's workers stop. Runs every second once started; tests call it directly.
    void checkDevices();
    void startWatching() { startTimer (1000); }

    juce::AudioIODevice* getMasterDevice() const noexcept { return master.get(); }
    juce::AudioIODevice* getSlaveDevice() const noexcept { return slave.get(); }
    juce::AudioIODeviceType* getSelectedType() const noexcept;

    static constexpr const char* typeNames[] { "ASIO", "DirectSound", "CoreAudio", "WASAPI", "ALSA", "JACK" };

private:
    bool openTheDevice (juce::AudioIODevice* device, int bufferSize, double rate, juce::AudioIODeviceCallback* callback);
    bool selectRow (int index);
    void timerCallback() override { checkDevices(); }

    AudioSettingsBar& bar;
    AudioSettingsCallback& masterCallback;
    juce::AudioIODeviceCallback& slaveCallback;
    GadgetLoader loadGadget;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    std::unique_ptr<juce::AudioIODevice> master, slave;
    int currentRateIndex = -1;
    std::int64_t lastCallbackCount = -1;
    int stalledChecks = 0;
};
} // namespace sonavor
