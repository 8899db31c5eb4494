// Device set-up and the sample-rate switch.
#include "devices/AudioSettings.h"

namespace sonavor
{
namespace
{
// Every diagnostic below goes through juce::Logger, so it lands in the same place as the
// framework's own log.
void log (const juce::String& text) { juce::Logger::writeToLog (text); }

// The index follows typeNames, from 0 for ASIO to 5 for JACK. The framework's factories return
// null for a type the platform or build does not offer, and any other index also gives null, so
// callers must skip nulls.
juce::AudioIODeviceType* createType (int index)
{
    switch (index)
    {
        case 0: return juce::AudioIODeviceType::createAudioIODeviceType_ASIO();
        case 1: return juce::AudioIODeviceType::createAudioIODeviceType_DirectSound();
        case 2: return juce::AudioIODeviceType::createAudioIODeviceType_CoreAudio();
        case 3: return juce::AudioIODeviceType::createAudioIODeviceType_WASAPI (juce::WASAPIDeviceMode::shared);
        case 4: return juce::AudioIODeviceType::createAudioIODeviceType_ALSA();
        case 5: return juce::AudioIODeviceType::createAudioIODeviceType_JACK();
        default: return nullptr;
    }
}

// Builds a set with bits 0 to count-1 on, used to open every channel a device lists. A count of 3
// gives binary 111, and a count of zero or less gives an empty set.
juce::BigInteger allChannels (int count)
{
    juce::BigInteger set;
    if (count > 0)
        set.setRange (0, count, true);
    return set;
}

// Base 2, padded to at least 8 digits for the log, so the three-channel set prints as 00000111.
juce::String binary (const juce::BigInteger& set) { return set.toString (2, 8); }

// Stops the callback before closing. The device object stays, so it can be opened again later. A
// null device is ignored.
void stopAndClose (std::unique_ptr<juce::AudioIODevice>& device)
{
    if (device == nullptr)
        return;
    device->stop();
    device->close();
}
} // namespace

AudioSettings::AudioSettings (AudioSettingsBar& b, AudioSettingsCallback& m, juce::AudioIODeviceCallback& s, GadgetLoader loader)
    : bar (b), masterCallback (m), slaveCallback (s), loadGadget (std::move (loader))
{
    // Combo ids are index+1 because id 0 means nothing is selected. Types that are skipped leave
    // gaps in the ids, so a type's position in the types array no longer equals id-1.
    for (int i = 0; i < (int) std::size (typeNames); ++i)
        if (auto* type = createType (i))
        {
            types.add (type);
            bar.driverTypeList.addItem (type->getTypeName(), i + 1);
        }
    bar.setListener (this);
}

AudioSettings::~AudioSettings()
{
    // The watchdog timer stops first, so checkDevices cannot run against devices being torn down.
    // The bar then forgets this object, so no list change calls back into it. Both devices stop
    // before either is destroyed.
    stopTimer();
    bar.setListener (nullptr);
    stopAndClose (master);
    stopAndClose (slave);
    master.reset();
    slave.reset();
}

juce::AudioIODeviceType* AudioSettings::getSelectedType() const noexcept
{
    const auto name = bar.driverTypeList.getText();
    // An id of 0 or below means no entry is selected. The type is found by name rather than by id,
    // because the ids skip the indices whose factory returned null.
    if (bar.driverTypeList.getSelectedId() <= 0)
        return nullptr;
    for (auto* type : types)
        if (type->getTypeName() == name)
            return type;
    return nullptr;
}

//==============================================================================
void AudioSettings::driverTypeChanged()
{
    // A new driver type invalidates every device. Both are stopped and closed, and the four
    // dependent lists are emptied without notification, so no change handler fires while they are
    // rebuilt.
    stopAndClose (master);
    stopAndClose (slave);
    bar.rateList.clear (juce::dontSendNotification);
    bar.sizeList.clear (juce::dontSendNotification);
    bar.masterList.clear (juce::dontSendNotification);
    bar.slaveList.clear (juce::dontSendNotification);
    auto* type = getSelectedType();
    if (type == nullptr)
        return;
    // The framework needs a scan before it lists device names. The output device names fill both
    // lists with the same ids, so master and slave are chosen from one set.
    type->scanForDevices();
    const auto names = type->getDeviceNames (false);
    for (int i = 0; i < names.size(); ++i)
    {
        bar.masterList.addItem (names[i], i + 1);
        bar.slaveList.addItem (names[i], i + 1);
    }
}

void AudioSettings::masterChanged()
{
    log ("AudioSettings::masterChanged");
    // The old master is destroyed before the new one is made. On any early return below, master
    // stays null, which openDevices treats as nothing to open.
    stopAndClose (master);
    master.reset();
    bar.rateList.clear (juce::dontSendNotification);
    bar.sizeList.clear (juce::dontSendNotification);
    auto* type = getSelectedType();
    const auto name = bar.masterList.getText();
    if (type == nullptr || name.isEmpty())
        return;
    // The same name serves as both the output device name and the input device name.
    master.reset (type->createDevice (name, name));
    if (master == nullptr)
    {
        bar.showMessage ("Could not create device " + name);
        return;
    }
    // Rates and sizes come from the device itself, so these lists hold only what this master
    // offers. The format "%2.0f" turns 48000.0 into "48000", which is the same text selectRow
    // builds from a table row's integer rate.
    const auto rates = master->getAvailableSampleRates();
    for (int i = 0; i < rates.size(); ++i)
        bar.rateList.addItem (juce::String::formatted ("%2.0f", rates[i]), i + 1);
    const auto sizes = master->getAvailableBufferSizes();
    for (int i = 0; i < sizes.size(); ++i)
        bar.sizeList.addItem (juce::String::formatted ("%d", sizes[i]), i + 1);
}

void AudioSettings::slaveChanged()
{
    log ("AudioSettings::slaveChanged");
    // Unlike masterChanged, this leaves the rate and size lists untouched, since they follow the
    // master only.
    stopAndClose (slave);
    slave.reset();
    auto* type = getSelectedType();
    const auto name = bar.slaveList.getText();
    if (type == nullptr)
    {
        log ("slaveChanged: no selected driver type");
        return;
    }
    if (name.isEmpty())
    {
        log ("slaveChanged: selectedSlaveDevice is empty");
        return;
    }
    slave.reset (type->createDevice (name, name));
    if (slave != nullptr)
    {
        log ("Created device " + name);
        return;
    }
    // On failure, the output device names the type does list are logged, to compare against the
    // bracketed name that was asked for.
    log ("Could not create device [" + name + "]");
    log ("\tAvailable OUTPUT device names:");
    for (auto& available : type->getDeviceNames (false))
        log ("\t\t[" + available + "]");
    bar.showMessage ("Could not create device [" + name + "]");
}

void AudioSettings::rateOrSizeChanged()
{
    // Any rate or size pick closes both devices and reopens them at the new selection. The opened
    // flags are not used here.
    closeDevices();
    bool slaveOpened = false, masterOpened = false;
    openDevices (slaveOpened, masterOpened);
}

void AudioSettings::testSignalChanged (bool on) { masterCallback.setTestSignal (on); }

void AudioSettings::closeDevices()
{
    // The watchdog stops with the devices. openDevices starts it again when the master opens.
    stopTimer();
    if (master != nullptr)
    {
        stopAndClose (master);
        log ("closeDevices: master device closed");
    }
    if (slave != nullptr)
    {
        stopAndClose (slave);
        log ("closeDevices: slave device closed");
    }
}

//==============================================================================
void AudioSettings::openDevices (bool& slaveOpened, bool& masterOpened)
{
    // Both flags stay false on every early return. A missing master, rate, size, master name or
    // driver type leaves both devices closed.
    slaveOpened = masterOpened = false;
    log ("in openDevices");
    if (master == nullptr)
    {
        log ("openDevices: currentMasterOut is null, returning");
        return;
    }
    if (bar.rateList.getSelectedId() <= 0)
    {
        log ("openDevices: comboSampleRate selected id is <= 0, returning");
        return;
    }
    if (bar.sizeList.getSelectedId() <= 0)
    {
        log ("openDevices: comboBufferSize selected id is <= 0, returning");
        return;
    }
    if (bar.masterList.getText().isEmpty())
    {
        log ("openDevices: selected master device string is empty, returning");
        return;
    }
    if (getSelectedType() == nullptr)
        return;

    log ("get supported sample rates/buffer sizes");
    const auto rates = master->getAvailableSampleRates();
    const auto sizes = master->getAvailableBufferSizes();
    // List ids are 1-based positions in the device's own rate and size lists. An id past the end
    // gives a rate or size of 0, which is still passed on to open.
    const int rateIndex = bar.rateList.getSelectedId() - 1;
    const int sizeIndex = bar.sizeList.getSelectedId() - 1;
    const double rate = juce::isPositiveAndBelow (rateIndex, rates.size()) ? rates[rateIndex] : 0.0;
    const int size = juce::isPositiveAndBelow (sizeIndex, sizes.size()) ? sizes[sizeIndex] : 0;

    // The slave opens first, and only when a slave is named. Its failure does not stop the master
    // from opening.
    if (bar.slaveList.getText().isNotEmpty())
    {
        log ("opening slave output device");
        slaveOpened = openTheDevice (slave.get(), size, rate, &slaveCallback);
    }
    else
    {
        log ("AudioSettings::openDevices: slaveDevice is empty");
    }
    masterOpened = openTheDevice (master.get(), size, rate, &masterCallback);
    if (masterOpened)
    {
        // Records the table row whose rate and size both match the request. When no row matches,
        // currentRateIndex keeps its old value.
        for (int i = 0; i < (int) sampleRateTable.size(); ++i)
            if (sampleRateTable[(size_t) i].sampleRate == (int) rate && sampleRateTable[(size_t) i].bufferSize == size)
                currentRateIndex = i;
        // The watchdog starts fresh, so its first check only stores the count. Without a
        // MessageManager, as in tests, no timer starts and checkDevices must be called directly.
        lastCallbackCount = -1;
        stalledChecks = 0;
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            startTimer (1000);
    }
}

bool AudioSettings::openTheDevice (juce::AudioIODevice* device, int bufferSize, double rate, juce::AudioIODeviceCallback* callback)
{
    if (device == nullptr)
    {
        log ("openTheDevice: dev is null");
        return false;
    }
    // A device that is already open is counted as opened and keeps its current callback, rate and
    // size.
    if (device->isOpen())
        return true;
    const auto name = device->getName();
    log ("Querying output/input names for device " + name + ": ");
    const auto outputs = device->getOutputChannelNames();
    const auto inputs = device->getInputChannelNames();
    log ("\tOutput names:");
    for (auto& n : outputs)
        log ("\t\t" + n);
    log ("\tInput names:");
    for (auto& n : inputs)
        log ("\t\t" + n);
    log ("Currently active output/input channels:");
    // Every channel the device names is requested, inputs and outputs alike.
    const auto inputSet = allChannels (inputs.size());
    const auto outputSet = allChannels (outputs.size());
    log ("Trying to open device " + name + " with sampleRate " + juce::String (rate) + " and bufferSize "
         + juce::String (bufferSize) + " and inputs " + binary (inputSet) + " and outputs " + binary (outputSet));
    log ("****************************");
    const auto error = device->open (inputSet, outputSet, rate, bufferSize);
    log ("After call to dev-open");
    // A non-empty error string means the open failed. The device is closed so that a later attempt
    // starts from scratch.
    if (error.isNotEmpty())
    {
        log ("Could not open device " + name + ": " + error);
        device->close();
        return false;
    }
    log ("Opened device " + name
         + juce::String::formatted (" with buffer size %d and sample rate %2.2f", device->getCurrentBufferSizeSamples(),
                                    device->getCurrentSampleRate()));
    log ("\tActive Outputs: " + binary (device->getActiveOutputChannels()));
    log ("\tActive Inputs: " + binary (device->getActiveInputChannels()));
    // The callback starts receiving blocks only after a successful open.
    device->start (callback);
    return true;
}

//==============================================================================
bool AudioSettings::selectRow (int index)
{
    // Callers keep index inside the table. Both texts are set without notification, so no
    // rateOrSizeChanged reopens the devices halfway through. Returns false when the master's lists
    // lack either text.
    const auto& row = sampleRateTable[(size_t) index];
    log ("switchToSampleRate: setting sample rate");
    if (! bar.setSampleRate (juce::String (row.sampleRate), juce::dontSendNotification))
        return false;
    log ("switchToSampleRate: setting buffer size");
    return bar.setBufferSize (juce::String (row.bufferSize), juce::dontSendNotification);
}

juce::String AudioSettings::switchToSampleRate (int index, bool& slaveOpened, bool& masterOpened)
{
    slaveOpened = masterOpened = false;
    if (! juce::isPositiveAndBelow (index, (int) sampleRateTable.size()))
        return "Failed to switch sample rate";
    // The row the devices were running at, kept as the target if the switch fails.
    const int previous = currentRateIndex;
    closeDevices();

    // Reconfigures the gadget for a row and recreates both device objects: the gadget's card
    // is created anew, and a device lists the rates it offers when it is created.
    const auto reconfigure = [this] (int row, juce::String& failure) {
        const auto& r = sampleRateTable[(size_t) row];
        log ("reconfiguring the slave device ...");
        // The loader reports failure only by throwing. Every kind of exception becomes text here,
        // so none leaves switchToSampleRate.
        try
        {
            if (loadGadget)
                loadGadget (juce::String (r.usbProductId), juce::String (r.sampleRate), juce::String (r.usbChannelMask));
        }
        catch (const juce::String& text)
        {
            failure = text;
        }
        catch (const std::exception& e)
        {
            failure = e.what();
        }
        catch (...)
        {
            failure = "unknown gadget failure";
        }
        if (failure.isNotEmpty())
        {
            log ("switchToSampleRate: gadget reconfiguration failed: " + failure);
            return false;
        }
        // The slave is recreated before the master, and both only after the gadget has been
        // reloaded.
        slaveChanged();
        masterChanged();
        return true;
    };

    juce::String failure;
    if (reconfigure (index, failure))
    {
        if (selectRow (index))
        {
            log ("switchToSampleRate: closing and reopening devices");
            openDevices (slaveOpened, masterOpened);
            if (masterOpened)
                return juce::String::formatted ("Switched to %d kHz", sampleRateTable[(size_t) index].sampleRate / 1000);
            failure = "the master device did not open";
            // The failed devices are closed before the restore below reopens them at the old row.
            closeDevices();
        }
        else
        {
            failure = "the master device offers no " + juce::String (sampleRateTable[(size_t) index].sampleRate) + " Hz at "
                      + juce::String (sampleRateTable[(size_t) index].bufferSize) + " samples";
        }
    }
    log ("switchToSampleRate: " + failure);

    // Back to where the instrument was playing, so a failed switch never leaves it silent.
    if (previous >= 0)
    {
        juce::String restoreFailure;
        if (reconfigure (previous, restoreFailure) && selectRow (previous))
        {
            log ("switchToSampleRate: returning to " + juce::String (sampleRateTable[(size_t) previous].sampleRate) + " Hz");
            openDevices (slaveOpened, masterOpened);
        }
        else if (restoreFailure.isNotEmpty())
        {
            // Without the gadget the codec can still play at the old rate.
            slaveChanged();
            masterChanged();
            if (selectRow (previous))
                openDevices (slaveOpened, masterOpened);
        }
    }
    // Every failing path ends here, and the same text goes to the bar and to the caller.
    const auto message = "Failed to switch sample rate: " + failure;
    bar.showMessage (message);
    return message;
}

//==============================================================================
void AudioSettings::addSettingsAttributes (juce::XmlElement& settings)
{
    // The lists' visible texts are saved, not their ids, because ids depend on what a machine's
    // driver type and devices list.
    settings.setAttribute ("AudioDriverType", bar.driverTypeList.getText());
    settings.setAttribute ("MasterDevice", bar.masterList.getText());
    settings.setAttribute ("SlaveDevice", bar.slaveList.getText());
    settings.setAttribute ("AudioSampleRate", bar.rateList.getText());
    settings.setAttribute ("AudioBufferSize", bar.sizeList.getText());
}

void AudioSettings::applySettingsAttributes (const juce::XmlElement& settings)
{
    // The order matters. The driver type's scan fills the device lists. The slave and master are
    // then selected with synchronous notification, so their device objects exist. Only then do the
    // master's rate and size lists hold entries to match. Rate and size are set silently, so the
    // devices open just once, below.
    bar.setDriverType (settings.getStringAttribute ("AudioDriverType"));
    bar.setSlaveDevice (settings.getStringAttribute ("SlaveDevice"), juce::sendNotificationSync);
    bar.setMasterDevice (settings.getStringAttribute ("MasterDevice"), juce::sendNotificationSync);
    bar.setSampleRate (settings.getStringAttribute ("AudioSampleRate"), juce::dontSendNotification);
    bar.setBufferSize (settings.getStringAttribute ("AudioBufferSize"), juce::dontSendNotification);
    bool slaveOpened = false, masterOpened = false;
    openDevices (slaveOpened, masterOpened);
}

//==============================================================================
void AudioSettings::checkDevices()
{
    // Nothing is counted unless the master is open, so closed devices never look stalled.
    if (master == nullptr || ! master->isOpen())
        return;
    const auto count = masterCallback.getCallbackCount();
    // Each check that sees the same callback count as the last adds one, and any progress resets
    // the counter to 0. Counts of 500, 500 and 500 on checks a second apart give 1 and then 2, so
    // the second unchanged check closes the devices.
    stalledChecks = count == lastCallbackCount ? stalledChecks + 1 : 0;
    lastCallbackCount = count;
    if (stalledChecks < 2)
        return;
    const auto name = master->getName();
    log ("Audio device stopped delivering blocks: " + name + (master->getLastError().isNotEmpty() ? ": " + master->getLastError() : juce::String()));
    // closeDevices also stops the timer, so a lost device is reported once.
    closeDevices();
    bar.showMessage ("Audio device lost: " + name);
}
} // namespace sonavor
