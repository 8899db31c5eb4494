// The device settings strip: driver type, master and slave device, rate and block size
// lists and the test-signal toggle. It holds the current choices; the audio settings read
// them from here and react to its changes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sonavor
{
class AudioSettingsBar : public juce::Component, private juce::ComboBox::Listener, private juce::Button::Listener
{
public:
    // Reactions to the lists, implemented by the audio settings. Message thread.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void driverTypeChanged() = 0;
        virtual void masterChanged() = 0;
        virtual void slaveChanged() = 0;
        virtual void rateOrSizeChanged() = 0;
        virtual void testSignalChanged (bool on) = 0;
        virtual void openDevices (bool& slaveOpened, bool& masterOpened) = 0;
        virtual void closeDevices() = 0;
    };

    AudioSettingsBar();
    ~AudioSettingsBar() override;

    void setListener (Listener* l) noexcept { listener = l; }

    // Selection, as start-up and the settings file drive it. Message thread.
    void setDriverType (const juce::String& name);
    void setMasterDevice (const juce::String& name, juce::NotificationType notify);
    void setSlaveDevice (const juce::String& name, juce::NotificationType notify);
    bool setSampleRate (const juce::String& text, juce::NotificationType notify);
    bool setBufferSize (const juce::String& text, juce::NotificationType notify);
    bool masterDeviceAvailable (const juce::String& name) const;
    void openDevices (bool& slaveOpened, bool& masterOpened);
    void closeDevices();
    void slaveChanged();

    // The first entry that contains every comma-separated piece of name, or -1; each
    // comparison is logged.
    static int findEntry (const juce::ComboBox& list, const juce::String& name);

    // Shows a message in the strip and hands it to onMessage (the screen's timed message).
    void showMessage (const juce::String& text);
    std::function<void (const juce::String&)> onMessage;

    juce::ComboBox driverTypeList, masterList, slaveList, rateList, sizeList;
    juce::ToggleButton testToggle { "Test" };

    void resized() override;

private:
    void findAndSet (juce::ComboBox& list, const juce::String& name, juce::NotificationType notify);
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;

    juce::Label messageLabel;
    Listener* listener = nullptr;
};
} // namespace sonavor
