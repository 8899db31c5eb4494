// The single top-level window: it builds the main screen and the controller, sets up the
// USB gadget, opens the audio devices in their fixed order, shows the screen, and asks
// before it closes.
#pragma once

#include "app/DeskMidiInputs.h"
#include "controller/Corvel.h"
#include "gui/CorvelDesktop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sonavor
{
namespace ExitStatus
{
    // The USB gadget could not be set up at start-up.
    inline constexpr int gadgetSetupFailed = 200;
}

// The fixed audio configuration of start-up; nothing of it comes from the settings file.
struct StartupAudioConfiguration
{
    juce::String deviceType;   // first word of the command line, only logged
    juce::String driverType = "ALSA";
    juce::String masterDevice;   // the first codec the device list offers
    juce::String slaveDevice = "UAC2,hardware";
    juce::String sampleRate = "48000";
    juce::String bufferSize = "128";
    juce::String midiInputGlobal;
    juce::String usbProductId = "1985";
    juce::String usbChannelMask = "16777215";   // 0xFFFFFF, 24 channels each way
};

class CorvelWindow final : public juce::DocumentWindow
{
public:
    // The codecs of the two board variants, in the order they are probed.
    static constexpr const char* codecVariant1 = "ak4458,ak5558,hardware";
    static constexpr const char* codecVariant0 = "ak4456,ak5552,hardware";
    static constexpr const char* closeQuestion = "You are about to close Corvel. Are you sure?";

    // Runs the whole start-up on the message thread. A failing gadget set-up ends the
    // process with status 200; a missing codec or a master device that does not open
    // asks the application to quit once construction is over.
    CorvelWindow (const juce::String& title, const juce::String& commandLine,
                  CorvelEnvironment environment = {});
    // Deletes the controller (which closes the devices and saves the settings), then the
    // window base deletes the main screen.
    ~CorvelWindow() override;

    // The close button: asks "Yes" / "No"; "Yes" quits the application.
    void closeButtonPressed() override;

    const StartupAudioConfiguration& getStartupConfiguration() const noexcept { return configuration; }
    Corvel& getController() noexcept { return *controller; }
    CorvelDesktop& getDesktop() noexcept { return *desktop; }

    // Finds the codec in the device list as the settings strip's find rule does: the
    // first entry that contains every comma-separated piece of the name.
    static bool deviceListOffers (const juce::ComboBox& list, const juce::String& name);

private:
    void setUpGadget();
    void chooseMasterDevice();
    void openDevices();
    void showWindow();
    void runPresetFormatTests();

    StartupAudioConfiguration configuration;
    std::unique_ptr<DeskMidiInputs> midiInputs;
    std::unique_ptr<CorvelDesktop> ownedDesktop;   // until the window owns it as content
    CorvelDesktop* desktop = nullptr;
    std::unique_ptr<Corvel> controller;
    bool askingToClose = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvelWindow)
};
} // namespace sonavor
