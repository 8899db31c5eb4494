// The device settings strip.
#include "devices/AudioSettingsBar.h"

namespace sonavor
{
AudioSettingsBar::AudioSettingsBar()
{
    // These texts show while a list has no selection, for example before a driver type has been
    // scanned.
    masterList.setTextWhenNothingSelected ("Master Audio Device");
    slaveList.setTextWhenNothingSelected ("Slave Audio Device");
    rateList.setTextWhenNothingSelected ("Srate");
    sizeList.setTextWhenNothingSelected ("BSize");
    // The bar listens to its own five lists and the toggle, and forwards each change to its single
    // listener.
    for (auto* box : { &driverTypeList, &masterList, &slaveList, &rateList, &sizeList })
    {
        box->addListener (this);
        addAndMakeVisible (*box);
    }
    testToggle.addListener (this);
    addAndMakeVisible (testToggle);
    addAndMakeVisible (messageLabel);
}

AudioSettingsBar::~AudioSettingsBar() = default;

void AudioSettingsBar::resized()
{
    auto area = getLocalBounds();
    // Each of the six controls gets an eighth of the width, less a 2-pixel margin, and the label
    // takes the rest. At 800 pixels wide that is 100 each and 200 for the label.
    const int w = area.getWidth() / 8;
    for (auto* c : std::initializer_list<juce::Component*> { &driverTypeList, &masterList, &slaveList, &rateList, &sizeList, &testToggle })
        c->setBounds (area.removeFromLeft (w).reduced (2));
    messageLabel.setBounds (area);
}

void AudioSettingsBar::setDriverType (const juce::String& name)
{
    // Only an exact name selects a type. An unknown name changes nothing.
    for (int i = 0; i < driverTypeList.getNumItems(); ++i)
        if (driverTypeList.getItemText (i) == name)
        {
            // Selecting the entry already shown would notify nobody; the scan must run.
            if (driverTypeList.getSelectedItemIndex() == i)
                comboBoxChanged (&driverTypeList);
            else
                driverTypeList.setSelectedItemIndex (i, juce::sendNotificationSync);
            return;
        }
}

int AudioSettingsBar::findEntry (const juce::ComboBox& list, const juce::String& name)
{
    // A name is a comma-separated list of fragments. An entry matches when it contains every
    // fragment, case-sensitively, and the first such entry wins, so "ak4458,ak5558,hardware"
    // matches any entry holding all three. An empty name, or one made only of commas, gives -1.
    juce::StringArray pieces;
    pieces.addTokens (name, ",", "");
    pieces.removeEmptyStrings();
    if (pieces.isEmpty())
        return -1;
    for (int i = 0; i < list.getNumItems(); ++i)
    {
        const auto entry = list.getItemText (i);
        bool all = true;
        for (auto& piece : pieces)
        {
            juce::Logger::writeToLog ("\t\ttesting if [" + entry + "] contains [" + piece + "]");
            if (! entry.contains (piece))
            {
                all = false;
                break;
            }
        }
        if (all)
            return i;
    }
    return -1;
}

void AudioSettingsBar::findAndSet (juce::ComboBox& list, const juce::String& name, juce::NotificationType notify)
{
    const int index = findEntry (list, name);
    if (index < 0)
        return;
    juce::Logger::writeToLog ("\t\tAudioSettingsBar::findAndSet: found device, setting [" + list.getItemText (index) + "]");
    // As in setDriverType, reselecting the shown entry would notify nobody. So with synchronous
    // notification the handler is called directly, and the device is created again.
    if (list.getSelectedItemIndex() == index && notify == juce::sendNotificationSync)
        comboBoxChanged (&list);
    else
        list.setSelectedItemIndex (index, notify);
}

void AudioSettingsBar::setMasterDevice (const juce::String& name, juce::NotificationType notify)
{
    juce::Logger::writeToLog ("AudioSettingsBar::setMasterDevice [" + name + "]");
    findAndSet (masterList, name, notify);
}

void AudioSettingsBar::setSlaveDevice (const juce::String& name, juce::NotificationType notify)
{
    juce::Logger::writeToLog ("AudioSettingsBar::setSlaveDevice [" + name + "]");
    findAndSet (slaveList, name, notify);
}

static bool selectText (juce::ComboBox& list, const juce::String& text, juce::NotificationType notify)
{
    for (int i = 0; i < list.getNumItems(); ++i)
        if (list.getItemText (i) == text)
        {
            list.setSelectedItemIndex (i, notify);
            return true;
        }
    // When no entry matches exactly, this succeeds only if the current selection already shows
    // that text. An empty list always fails.
    return list.getSelectedId() > 0 && list.getText() == text;
}

bool AudioSettingsBar::setSampleRate (const juce::String& text, juce::NotificationType notify)
{
    return selectText (rateList, text, notify);
}

bool AudioSettingsBar::setBufferSize (const juce::String& text, juce::NotificationType notify)
{
    return selectText (sizeList, text, notify);
}

bool AudioSettingsBar::masterDeviceAvailable (const juce::String& name) const { return findEntry (masterList, name) >= 0; }

void AudioSettingsBar::openDevices (bool& slaveOpened, bool& masterOpened)
{
    // The flags stay false when no listener is set.
    slaveOpened = masterOpened = false;
    if (listener != nullptr)
        listener->openDevices (slaveOpened, masterOpened);
}

void AudioSettingsBar::closeDevices()
{
    if (listener != nullptr)
        listener->closeDevices();
}

void AudioSettingsBar::slaveChanged()
{
    if (listener != nullptr)
        listener->slaveChanged();
}

void AudioSettingsBar::showMessage (const juce::String& text)
{
    messageLabel.setText (text, juce::dontSendNotification);
    // The label always shows the text. The optional onMessage callback also passes it on.
    if (onMessage)
        onMessage (text);
}

void AudioSettingsBar::comboBoxChanged (juce::ComboBox* box)
{
    if (listener == nullptr)
        return;
    if (box == &driverTypeList)
        listener->driverTypeChanged();
    else if (box == &masterList)
        listener->masterChanged();
    else if (box == &slaveList)
        listener->slaveChanged();
    else
        listener->rateOrSizeChanged();
}

void AudioSettingsBar::buttonClicked (juce::Button* button)
{
    // Only the test toggle is handled, and its state turns the test signal on or off.
    if (listener != nullptr && button == &testToggle)
        listener->testSignalChanged (testToggle.getToggleState());
}
} // namespace sonavor
