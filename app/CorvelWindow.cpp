// The top-level window and the start-up order of the instrument.
#include "app/CorvelWindow.h"

#include "devices/AudioSlave.h"
#include "engine/ProcessExit.h"
#include "presets/PresetSelfTests.h"

namespace sonavor
{
namespace
{
void log (const juce::String& text) { juce::Logger::writeToLog (text); }
} // namespace

CorvelWindow::CorvelWindow (const juce::String& title, const juce::String& commandLine, CorvelEnvironment environment)
    : juce::DocumentWindow (title, juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true)
{
    juce::StringArray words;
    words.addTokens (commandLine, " ", {});
    words.removeEmptyStrings();
    configuration.deviceType = words[0];

    log ("Corvel: creating object");
    ownedDesktop = std::make_unique<CorvelDesktop>();
    desktop = ownedDesktop.get();

    // The gadget is set up before the controller exists: the controller reopens the devices
    // saved in the settings file as it is built, and the gadget's sound card is one of them,
    // so it must be bound first; a gadget that cannot be set up ends the program before any
    // device is touched.
    setUpGadget();

    midiInputs = std::make_unique<DeskMidiInputs> (environment.systemRoot);
    if (environment.midiBackend == nullptr)
        environment.midiBackend = &midiInputs->getBackend();
    controller = std::make_unique<Corvel> (*desktop, std::move (environment));
    // On the board the device threads run at real-time priority.
    controller->getAudioMaster().setRealtimeThreads (true);
    controller->getAudioSlave().setRealtimeThreads (true);
    desktop->setName ("CorvelDesktop");

    log ("AudioSettingsGUI: setting driver type");
    desktop->getAudioSettingsBar().setDriverType (configuration.driverType);
    chooseMasterDevice();
    openDevices();

    log ("looking for global midi input device");
    desktop->selectGlobalMidiInput (configuration.midiInputGlobal);
    // The cube controllers' driver library gets no callback, so it stays idle.
    log ("before CubeSetEventCallback");
    log ("after CubeSetEventCallback");

    showWindow();
    if (commandLine.contains ("testformat"))
        runPresetFormatTests();
}

CorvelWindow::~CorvelWindow()
{
    // The controller closes the devices first as it goes, so no block reaches a dying engine.
    if (controller != nullptr)
    {
        log ("CorvelWindow: the engine skipped " + juce::String (controller->getEngine().getSkippedBlocks()) + " blocks");
        // What each device lost while it ran: the xruns its driver counted, and for the USB
        // card the blocks its queues between the two clocks repeated or dropped.
        const auto xruns = [] (juce::AudioIODevice* device) {
            return device != nullptr ? juce::String (device->getXRunCount()) : juce::String ("none (closed)");
        };
        auto& settings = controller->getAudioSettings();
        const auto& slave = controller->getAudioSlave();
        const auto fromHost = slave.getFromHostCounts(), toHost = slave.getToHostCounts();
        log ("CorvelWindow: xruns the devices counted: codec " + xruns (settings.getMasterDevice()) + ", USB card "
             + xruns (settings.getSlaveDevice()) + "; USB queues: " + juce::String (fromHost.repeated + toHost.repeated)
             + " blocks repeated, " + juce::String (fromHost.dropped + toHost.dropped) + " dropped");
    }
    controller.reset();
    ownedDesktop.reset();
}

void CorvelWindow::setUpGadget()
{
    try
    {
        log ("writing startup gadget script ...");
        AudioSlave::writeStartupGadgetScript();
        log ("loading slave device ...");
        AudioSlave::loadDevice (configuration.usbProductId, configuration.sampleRate, configuration.usbChannelMask);
    }
    catch (const juce::String& failure)
    {
        log (failure);
        terminateProcess (ExitStatus::gadgetSetupFailed);
    }
    catch (const std::exception& failure)
    {
        log (failure.what());
        terminateProcess (ExitStatus::gadgetSetupFailed);
    }
}

bool CorvelWindow::deviceListOffers (const juce::ComboBox& list, const juce::String& name)
{
    return AudioSettingsBar::findEntry (list, name) >= 0;
}

void CorvelWindow::chooseMasterDevice()
{
    auto& masters = desktop->getAudioSettingsBar().masterList;
    int variant = -1;
    if (deviceListOffers (masters, codecVariant1))
        variant = 1;
    else if (deviceListOffers (masters, codecVariant0))
        variant = 0;

    if (variant >= 0)
    {
        configuration.masterDevice = variant == 1 ? codecVariant1 : codecVariant0;
        desktop->setHardwareVariant (variant);
    }
    else
    {
        log ("Failed to open master audio device");
        juce::JUCEApplicationBase::quit();
    }

    log ("\tDevice Type: [" + configuration.deviceType + "]");
    log ("\tDriver Type: [" + configuration.driverType + "]");
    log ("\tMaster Device: [" + configuration.masterDevice + "]");
    log ("\tMaster Sample Rate: [" + configuration.sampleRate + "]");
    log ("\tMaster Buffer Size: [" + configuration.bufferSize + "]");
    log ("\tSlave Device: [" + configuration.slaveDevice + "]");
    log ("\tMIDI Input Global: [" + configuration.midiInputGlobal + "]");
}

void CorvelWindow::openDevices()
{
    auto& bar = desktop->getAudioSettingsBar();
    // The gadget's card first: the codec's callback reads the host's audio from it.
    log ("CorvelWindow: setting slave device first");
    bar.setSlaveDevice (configuration.slaveDevice, juce::sendNotificationSync);
    log ("CorvelWindow: setting master device second");
    bar.setMasterDevice (configuration.masterDevice, juce::sendNotificationSync);
    log ("CorvelWindow: setting sample rate");
    bar.setSampleRate (configuration.sampleRate, juce::dontSendNotification);
    log ("CorvelWindow: setting buffer size");
    bar.setBufferSize (configuration.bufferSize, juce::dontSendNotification);
    log ("CorvelWindow: ... done");

    bool slaveOpened = false, masterOpened = false;
    bar.openDevices (slaveOpened, masterOpened);
    if (masterOpened)
    {
        log ("\tmaster audio device opened...");
    }
    else
    {
        log ("\tfailed to open master audio device");
        juce::JUCEApplicationBase::quit();
    }
    desktop->markSampleRate (0);
    bar.setVisible (false);
}

void CorvelWindow::showWindow()
{
    setUsingNativeTitleBar (true);
    log ("\n\ncalling setContentOwned");
    setContentOwned (ownedDesktop.release(), true);
    centreWithSize (desktop->getWidth(), desktop->getHeight());
    log ("\n\nsetting CorvelWindow visible");
    setVisible (true);
    log ("done setting CorvelWindow visible");
}

void CorvelWindow::runPresetFormatTests()
{
    const auto rule = juce::String::repeatedString ("=", 54);
    log (rule);
    log ("CorvelWindow: starting preset format unit test ...");
    log (doDoubleReadBackTest (controller->getPresetDirectory()) ? "CorvelWindow: double read back test OK"
                                                                 : "CorvelWindow: double read back test failed");
    log (doPresetUnitTest (controller->getPresetStore()) ? "CorvelWindow: preset unit test succesfull"
                                                         : "CorvelWindow: preset unit test failed");
    log ("CorvelWindow: preset unit test finished ...");
    log (rule);
}

void CorvelWindow::closeButtonPressed()
{
    // One question at a time; a second press while it is open changes nothing.
    if (askingToClose)
        return;
    askingToClose = true;
    juce::Component::SafePointer<CorvelWindow> self (this);
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Warning", closeQuestion, "Yes", "No", nullptr,
                                        juce::ModalCallbackFunction::create ([self] (int result) {
                                            if (self != nullptr)
                                                self->askingToClose = false;
                                            if (result == 1)
                                                juce::JUCEApplicationBase::quit();
                                        }));
}
} // namespace sonavor
