// The two audio devices of the instrument and what they need of the controller: the
// master callback, the USB gadget's callback, the device settings strip and the audio
// settings that open them.
#pragma once

#include "controller/Corvel.h"
#include "controller/SampleRateSwitcher.h"
#include "devices/AudioMaster.h"
#include "devices/AudioSettings.h"
#include "devices/AudioSlave.h"
#include "devices/ScopeData.h"

#include <atomic>

namespace sonavor
{
// Message thread. Construct after the controller, destroy before it: the destructor
// closes both devices, so no callback reaches the engine afterwards.
class AudioWiring final : private AudioMasterHost, public SampleRateSwitcher
{
public:
    explicit AudioWiring (Corvel& controller);
    ~AudioWiring() override;

    AudioSettingsBar& getAudioSettingsBar() noexcept { return bar; }
    AudioSettings& getAudioSettings() noexcept { return settings; }
    AudioMaster& getAudioMaster() noexcept { return master; }

    // The codec found at start-up: 1 for "ak4458,ak5558,hardware", 0 for the other.
    void setHardwareVariant (int variant) noexcept { hardwareVariant.store (variant == 0 ? 0 : 1); }

    bool switchToSampleRate (int index) override;

private:
    Sonavor& getEngine() noexcept override { return controller.getEngine(); }
    int getSelectedSlot() const noexcept override;
    AudioRecorder* getActiveRecorder() noexcept override { return nullptr; }
    AudioRecorder* getInputRecorder() noexcept override { return nullptr; }
    AudioRecorder* getOutputRecorder() noexcept override { return nullptr; }
    void processEncoders() noexcept override { controller.processEncoders(); }
    int getHardwareVariant() const noexcept override { return hardwareVariant.load (std::memory_order_relaxed); }
    ScopeData& getScopeData() noexcept override { return scope; }
    void masterDeviceStarted (juce::AudioIODevice&) override {}
    void slaveDeviceStarted (juce::AudioIODevice&) override {}

    Corvel& controller;
    std::atomic<int> hardwareVariant { 1 };
    ScopeData scope;
    AudioMaster master { this };
    AudioSlave slave { this };
    AudioSettingsBar bar;
    AudioSettings settings;
};
} // namespace sonavor
