// The controller: construction and teardown, the 30 ms tick, the confirmation gate and
// the events of the main screen.
#include "controller/Corvel.h"
#include "controller/ModuleMediaPage.h"
#include "controller/RecordPage.h"

#include "controller/SonavorUgException.h"
#include "devices/UsbGadget.h"
#include "engine/modules/MidiModule.h"
#include "media/MediaFileLoader.h"
#include "plugins/PluginScanner.h"
#include "panel/PanelButtons.h"

#include <algorithm>

namespace sonavor
{
namespace
{
    // Builds a framework backend only when the environment brings none. The constructor keeps it
    // in ownMidiBackend and binds midiBackend to whichever one exists.
    std::unique_ptr<MidiPortBackend> frameworkMidiUnlessGiven (const CorvelEnvironment& environment)
    {
        return environment.midiBackend != nullptr ? nullptr : std::make_unique<JuceMidiPortBackend>();
    }

    // The environment's loader wins, else the device's media loader. mediaLoader() resolves
    // through this same choice.
    PresetFileLoader& loaderOf (const CorvelEnvironment& environment)
    {
        return environment.fileLoader != nullptr ? *environment.fileLoader : deviceMediaLoader();
    }

    // Without a loader from the environment, the default copies the system root into the lambda
    // and builds a fresh UsbGadget on each call.
    AudioSettings::GadgetLoader gadgetLoaderOf (const CorvelEnvironment& environment)
    {
        if (environment.gadgetLoader)
            return environment.gadgetLoader;
        return [root = environment.systemRoot] (const juce::String& productId, const juce::String& rate,
                                                const juce::String& channelMask) {
            UsbGadget (root).load (productId, rate, channelMask);
        };
    }
} // namespace

//==============================================================================
// Construction and teardown

Corvel::Corvel (CorvelGUI& screen, CorvelEnvironment env)
    : gui (screen),
      environment (std::move (env)),
      pluginHost (*pluginModuleOf (engine), this),
      pluginLoader (pluginHost, loaderOf (environment)),
      pluginPanel (pluginHost, gui),
      store (engine, gui, *this, environment.baseDirectory, pluginLoader, environment.fileWriter),
      settings (environment.baseDirectory, nullptr, &gui, environment.fileWriter),
      cpuStats (environment.systemRoot),
      ownMidiBackend (frameworkMidiUnlessGiven (environment)),
      midiBackend (environment.midiBackend != nullptr ? *environment.midiBackend : *ownMidiBackend),
      midiVoices (static_cast<MidiModule&> (engine.processor (ModuleType::MIDI))),
      midiPorts (std::make_unique<MidiPorts> (midiBackend, gui, midiVoices)),
      midiManager (midiBackend)
{
    juce::Logger::writeToLog ("Corvel ctr begin");
    // The recorders exist before any device can call back.
    recordPage = std::make_unique<RecordPage> (*this, gui, environment.baseDirectory.getChildFile ("samples"));
    mediaPage = std::make_unique<ModuleMediaPage> (*this, gui, environment.baseDirectory.getChildFile ("samples"),
                                                   environment.baseDirectory.getChildFile ("scales"));
    juce::Logger::writeToLog ("calling setListener");
    gui.setListener (this);
    juce::Logger::writeToLog ("called setListener");

    juce::Logger::writeToLog ("creating _updateFlags");
    // Eight flags per encoder page: 4 pages give 32. The array holds at least one element, while
    // numUpdateFlags stays 0 with no pages, so neither the tick nor markParameterChanged touches
    // it then.
    numUpdateFlags = std::max (gui.getNumEncoderPages(), 0) * 8;
    updateFlags = std::make_unique<HandoverFlag[]> ((size_t) std::max (numUpdateFlags, 1));

    // The screen's initial hardware variant; the audio callback reads this copy.
    hardwareVariant.store (gui.getHardwareVariant() == 0 ? 0 : 1);

    currentSlot = 0;
    // -1 marks a slot with no remembered list row.
    parameterListRows.fill (-1);
    targetListRows.fill (-1);

    juce::Logger::writeToLog ("Corvel: clearing midi combo boxes in GUI");
    gui.clearMidiDeviceLists();

    juce::Logger::writeToLog ("Corvel: starting timer for MidiManager");
    // The listener is set before polling starts, so the first poll already reaches the controller.
    midiManager.setListener (this);
    midiManager.startPolling();

    juce::Logger::writeToLog ("Corvel: starting timer for CPUStats");
    cpuStats.setListener (this);
    cpuStats.startTimer (CPUStats::kPeriodMs);

    juce::Logger::writeToLog ("calling AudioMaster::setSlave");
    // The slave is attached before AudioSettings is built over both devices.
    audioMaster.setSlave (&audioSlave);

    juce::Logger::writeToLog ("creating AudioSettings instance");
    audioSettings = std::make_unique<AudioSettings> (gui.getAudioSettingsBar(), audioMaster, audioSlave,
                                                     gadgetLoaderOf (environment));
    // The settings must know the strip before loadSettings opens the saved devices through it.
    settings.setAudioSettings (audioSettings.get());

    // Saved devices open here, so from now on the callback may run.
    juce::Logger::writeToLog ("calling loadSettings");
    settings.loadSettings();
    // The saved global ports, when they are present now.
    if (settings.settings().midiInGlobal.isNotEmpty())
        midiPorts->tryOpeningMidiInputGlobal (settings.settings().midiInGlobal);
    if (settings.settings().midiOutGlobal.isNotEmpty())
        midiPorts->comboMidiOutGlobalChanged (-1, settings.settings().midiOutGlobal);

    juce::Logger::writeToLog ("calling startTimer");
    startTimer (kTickMs);

    // The base colour and type of each slot. shownColours starts as a copy, so the first
    // refreshSlotColours works from these.
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        slotColours[(size_t) slot] = catalog::moduleColour (engine.getType (slot));
        gui.setSlotModuleType (slot, engine.getType (slot));
    }
    shownColours = slotColours;
    selectSlot (0);

    // The plug-ins beside the presets; the helper that examines each file sits beside the
    // executable.
    scanForPlugins (PluginScanSettings::inDirectory (environment.baseDirectory,
                                                     PluginScanSettings::besideExecutable().scanHelper));
    juce::Logger::writeToLog ("Corvel: updating VST listbox in GUI");
    gui.refreshPluginList();

    // The store is initialised before the first image is encoded, so the history's baseline is the
    // starting patch. It is reset only when encoding succeeds.
    store.initialise();
    if (auto image = encodePatch())
        history.reset (std::move (*image));
    showHistory();

    juce::Logger::writeToLog ("Corvel: creating EncoderButtonDataZuna");
    frontPanel = std::make_unique<FrontPanel> (environment.systemRoot);
    // Published with release only after construction; processEncoders loads it with acquire, so
    // the audio side sees either nothing or a finished panel.
    frontPanelForAudio.store (frontPanel.get(), std::memory_order_release);
    panelMapping = std::make_unique<PanelMapping> (*this, gui);
    panelMapping->setPluginEvents (&pluginPanel);
    // No key source is set, so readPanelKeys reads the front panel. The mapping handles the keys
    // and receives the encoders.
    setPanelKeys (nullptr, panelMapping.get());
    setEncoderDispatch (panelMapping.get());
}

Corvel::~Corvel()
{
    // The screen listener and the tick go first, so no screen event or tick reaches members being
    // torn down below.
    gui.setListener (nullptr);
    stopTimer();

    // The master stops first; its callback's stop ends the engine's workers. The device
    // choices stay in the settings strip for the settings file.
    audioSettings->closeDevices();

    // Polling stops before the ports are released. The global port names are read while the ports
    // still exist, because the reset closes them.
    midiManager.stopTimer();
    midiManager.setListener (nullptr);
    settings.settings().midiInGlobal = midiPorts->getMidiInputNameGlobal();
    settings.settings().midiOutGlobal = midiPorts->getMidiOutputNameGlobal();
    // Every MIDI input closes, then every output, before the settings are written.
    midiPorts.reset();
    // Saved after MIDI has closed and while the strip is still attached, so the device choices get
    // written; the strip is detached before it is destroyed.
    settings.saveSettings();
    settings.setAudioSettings (nullptr);
    audioSettings.reset();

    cpuStats.stopTimer();
    // Clearing the audio-side pointer makes processEncoders do nothing from here on.
    frontPanelForAudio.store (nullptr);
    // The engine stops any workers still running when it goes, after everything that
    // could still reach it from a timer, the screen or a device.
}

PresetFileLoader& Corvel::mediaLoader() noexcept { return loaderOf (environment); }

void Corvel::setPanelKeys (PanelKeySource* keys, PanelKeyHandler* handler) noexcept
{
    // A null source makes readPanelKeys fall back to the front panel.
    keySource = keys;
    keyHandler = handler;
}

void Corvel::processEncoders() noexcept
{
    if (auto* panel = frontPanelForAudio.load (std::memory_order_acquire))
        panel->processEncoders (*this);
}

void Corvel::encoderMoved (int encoder, float increment, bool isFinal)
{
    // -1 lets every encoder through. Otherwise only the exclusive one passes, which is how the
    // preset name editor holds the encoders.
    const int exclusive = exclusiveEncoder.load (std::memory_order_relaxed);
    if (exclusive >= 0 && encoder != exclusive)
        return;
    if (auto* dispatch = encoderDispatch.load (std::memory_order_acquire))
        dispatch->encoderMoved (encoder, increment, isFinal);
}

void Corvel::readPanelKeys()
{
    // A key source replaces the front panel entirely. A group's mask is taken only when its read
    // reports something, and the front panel is not read at all.
    if (keySource != nullptr)
    {
        std::uint64_t mask = 0;
        if (keySource->readKeyMatrix (mask))
        {
            newKeyMatrixMask = mask;
            keyMatrixChanged = true;
        }
        if (keySource->readPushKeys (mask))
        {
            newPushKeyMask = mask;
            pushKeysChanged = true;
        }
        return;
    }
    if (frontPanel == nullptr)
        return;
    frontPanel->readKeys();
    for (auto* keys : { &frontPanel->getKeyMatrix(), &frontPanel->getPushKeys() })
    {
        if (! keys->hasChanged())
            continue;
        // The pointer comparison picks which mask and flag pair the group writes.
        const bool matrix = keys == &frontPanel->getKeyMatrix();
        (matrix ? newKeyMatrixMask : newPushKeyMask) = keys->getNewMask();
        (matrix ? keyMatrixChanged : pushKeysChanged) = true;
        keys->commit();
    }
}

//==============================================================================
// The tick

void Corvel::timerCallback()
{
    // The count drives the selected slot's blink in refreshSlotColours.
    ++tickCount;

    // The variant-0 board reports a held key as a clear bit: its masks start with every
    // key released.
    const int variant = gui.getHardwareVariant();
    // On a change of variant, the key matrix restarts as "all released" in that variant's sense:
    // every bit set for variant 0, none for variant 1. Any pending change is dropped, so the
    // switch itself is not taken as key presses.
    if (variant != keyVariant)
    {
        keyVariant = variant;
        keyMatrixMask = newKeyMatrixMask = variant == 0 ? PanelButtons::kAllMatrixKeys : 0;
        keyMatrixChanged = false;
        if (frontPanel != nullptr)
            frontPanel->getKeyMatrix().reset (keyMatrixMask);
    }

    // Step 1: at most one event of each key group.
    readPanelKeys();
    // Called once per tick, only when a group has changed, and before any key is handled.
    if ((pushKeysChanged || keyMatrixChanged) && keyHandler != nullptr)
        keyHandler->beforeKeys();

    // Step 2: a newly chosen preset; the load is one undo step.
    if (store.updateLoadedPreset())
        commitHistory (juce::String::formatted ("load preset #%d", store.getCurrentPreset()));

    gui.showTempo (tempo);
    // Relaxed store: only this value is shared, and the callback reads the latest one.
    hardwareVariant.store (gui.getHardwareVariant() == 0 ? 0 : 1, std::memory_order_relaxed);

    const int page = gui.getCurrentEncoderPage();
    // Step keys are redrawn only when the page changes. Page p > 0 shows keys 4(p-1) to 4p, so
    // page 2 shows 4 to 8; page 0 or below hides them.
    if (page != lastPage)
    {
        lastPage = page;
        if (page <= 0)
            gui.showStepKeys (-1, -1);
        else
            gui.showStepKeys (4 * (page - 1), 4 * page);
    }

    // Push keys reach the handler only on variant 1. The new mask is still taken on variant 0, so
    // no change lingers.
    if (pushKeysChanged)
    {
        if (gui.getHardwareVariant() == 1)
            handlePushKeys (pushKeyMask, newPushKeyMask);
        pushKeyMask = newPushKeyMask;
        pushKeysChanged = false;
    }
    if (keyMatrixChanged)
    {
        // The gate and the mapping see held keys as set bits on either variant.
        handleKeyMatrix (PanelButtons::heldKeys (keyMatrixMask, variant), PanelButtons::heldKeys (newKeyMatrixMask, variant));
        keyMatrixMask = newKeyMatrixMask;
        keyMatrixChanged = false;
    }
    if (keyHandler != nullptr)
        keyHandler->tick();
    recordPage->tick();
    mediaPage->tick();

    // Step 7: values the audio thread changed. A run of encoder turns becomes one undo
    // step once a tick passes without a change.
    bool anyChanged = false;
    const auto editorType = gui.getCurrentEditorType();
    // take() clears each raised flag, so a flag is refreshed once per raise; the first one in a
    // tick marks the patch modified.
    for (int i = 0; i < numUpdateFlags; ++i)
        if (updateFlags[(size_t) i].take())
        {
            if (! anyChanged)
                setModified (true);
            anyChanged = true;
            gui.refreshParameter (i, editorType);
        }
    if (anyChanged)
    {
        // The name is fixed at the first tick of a run, from the page shown then. Turns in ticks 1
        // to 3 and a quiet tick 4 give one undo step, committed at tick 4.
        if (! parameterEditPending)
            parameterEditName = encoderEditName (editorType);
        parameterEditPending = true;
    }
    else if (parameterEditPending)
    {
        parameterEditPending = false;
        commitHistory (parameterEditName);
    }

    // Route counters are shown only while a real slot is selected.
    if (isSlot (currentSlot))
    {
        std::array<int, kNumTargets> counters {};
        for (int t = 0; t < kNumTargets; ++t)
            counters[(size_t) t] = engine.shownRouteCount (t, currentSlot);
        gui.showRouteCounters (counters);
    }

    refreshSlotColours();

    midiPorts->announceGlobalInputChange();

    // Step 11: the finished scope snapshot to the screen, then the next one asked for.
    // The callback writes a snapshot only while none is complete, so the screen reads it
    // undisturbed until it is released here.
    if (scopeData.complete.isRaised())
    {
        gui.showScope (scopeData);
        scopeData.complete.lower();
    }
    // Asked for on every tick, whether or not a snapshot was shown.
    audioMaster.requestScope();
}

void Corvel::moduleListRowChosen (int moduleType, int row, bool open)
{
    // Only a list matching the selected slot's module type counts; a row chosen for another type
    // is dropped.
    if (! isSlot (currentSlot) || engine.getType (currentSlot) != moduleType)
        return;
    chosenListRows[(size_t) currentSlot] = row;
    mediaPage->rowChosen (moduleType, row, open);
}

float Corvel::getModuleScreenValue (int slot, int index)
{
    return panelMapping != nullptr ? panelMapping->getScreenValue (slot, index) : 0.0f;
}

void Corvel::refreshSlotColours()
{
    auto& patch = engine.patch();
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        // Later rules override earlier ones: base colour, then the MIDI controller colour, then
        // the white flash of a sampler, then the black blink of the selected slot.
        auto colour = slotColours[(size_t) slot];
        // A slot whose MIDI input sets its colour by controllers shows that colour.
        const auto& midi = midiPorts->slotState (slot);
        if (midi.colourByController.get() != 0)
            colour = { midi.colourBytes[0].get(), midi.colourBytes[1].get(), midi.colourBytes[2].get() };
        if (engine.getType (slot) == ModuleType::SAM)
        {
            // Counts down one per tick, so a counter of 3 keeps the slot white for three ticks.
            const int flash = patch.flashCounter[slot];
            if (flash > 0)
            {
                colour = { 255, 255, 255 };
                patch.flashCounter[slot] = flash - 1;
            }
        }
        // Black on ticks where the count is a multiple of three.
        if (blinkSelected && slot == currentSlot && tickCount % 3 == 0)
            colour = { 0, 0, 0 };
        shownColours[(size_t) slot] = colour;
    }
    gui.showSlotColours (shownColours);
}

//==============================================================================
// Keys: the confirmation gate

std::uint64_t Corvel::softButtonKey (int button, int hardwareVariant) noexcept
{
    // The variant-0 board's keys are mapped with the variant-1 layout (on their inverted
    // sense), so its soft buttons confirm with the same keys.
    juce::ignoreUnused (hardwareVariant);
    // Out of range gives 0, and a confirmation mask of 0 means nothing is armed.
    if (button < 0 || button > 7)
        return 0;
    return PanelButtons::kSoftButtons[(size_t) button];
}

void Corvel::handleKeyMatrix (std::uint64_t oldMask, std::uint64_t newMask)
{
    // While armed, any held key outside the mask cancels. A state holding none of the confirmation
    // keys, such as all released, is swallowed. Only a press that includes a confirmation key
    // reaches the handler.
    if (confirmationMask != 0)
    {
        if ((newMask & ~confirmationMask) != 0)
        {
            cancelPendingConfirmation();
            return;
        }
        if ((newMask & confirmationMask) == 0)
            return;
    }
    if (keyHandler != nullptr)
        keyHandler->keyMatrixChanged (oldMask, newMask);
}

void Corvel::handlePushKeys (std::uint64_t oldMask, std::uint64_t newMask)
{
    // A matrix confirmation with no push mask is cancelled by any push key held. With a push mask,
    // only states holding one of its keys pass.
    if (confirmationMask != 0 && newMask != 0 && pushConfirmationMask == 0)
    {
        cancelPendingConfirmation();
        return;
    }
    if (pushConfirmationMask != 0 && (newMask & pushConfirmationMask) == 0)
        return;
    if (keyHandler != nullptr)
        keyHandler->pushKeysChanged (oldMask, newMask);
}

void Corvel::cancelPendingConfirmation()
{
    // Read before anything is cleared, since cancelFactoryReset clears the state this reads.
    const bool promptShown = eraseArmed || store.isFactoryResetArmed();
    confirmationMask = 0;
    pushConfirmationMask = 0;
    eraseArmed = false;
    store.cancelFactoryReset();
    recordPage->cancelPending();
    // Closing the name editor also hands the encoders back to all.
    if (editingPresetName)
    {
        editingPresetName = false;
        exclusiveEncoder = -1;
        nameCursor = 0;
        gui.showPresetNameEditor (false, 0);
    }
    if (promptShown)
        gui.hideConfirmation();
    if (keyHandler != nullptr)
        keyHandler->confirmationCancelled();
}

void Corvel::setPresetNameCursor (int cursor)
{
    nameCursor = cursor;
    gui.showPresetNameEditor (editingPresetName, cursor);
}

juce::StringArray Corvel::getPresetNames()
{
    juce::StringArray names;
    for (const auto& name : store.getPresetNames())
        names.add (name);
    return names;
}

void Corvel::armConfirmation (int softButton)
{
    // The variant is passed along, but softButtonKey gives the same key on either board.
    confirmationMask = softButtonKey (softButton, gui.getHardwareVariant());
}

//==============================================================================
// Audio-thread entry points

int Corvel::getSelectedSlot() const noexcept
{
    // Written by the message thread only; a stale value shows the previous slot on the
    // scope for one block.
    return currentSlotForAudio.load (std::memory_order_relaxed);
}

void Corvel::masterDeviceStarted (juce::AudioIODevice&)
{
    // The codec found at start-up is on the screen by now; the first blocks use its maps.
    hardwareVariant.store (gui.getHardwareVariant() == 0 ? 0 : 1, std::memory_order_relaxed);
    // The recorders get the rate each time the master device starts.
    recordPage->setSampleRate (audioMaster.getSampleRate());
}

void Corvel::slaveDeviceStarted (juce::AudioIODevice&) {}

AudioRecorder* Corvel::getActiveRecorder() noexcept { return recordPage->getActiveRecorder(); }
AudioRecorder* Corvel::getInputRecorder() noexcept { return &recordPage->getInputRecorder(); }
AudioRecorder* Corvel::getOutputRecorder() noexcept { return &recordPage->getOutputRecorder(); }

void Corvel::markParameterChanged (int index) noexcept
{
    // Raised from the audio thread; out-of-range indices are ignored, and the tick takes the
    // flags.
    if (index >= 0 && index < numUpdateFlags)
        updateFlags[(size_t) index].raise();
}

//==============================================================================
// Selection, flags and queries

void Corvel::selectSlot (int slot)
{
    // Anything not a slot becomes -1, which isSlot rejects everywhere else.
    currentSlot = isSlot (slot) ? slot : -1;
    currentSlotForAudio.store (currentSlot, std::memory_order_relaxed);
}

int Corvel::cursorSlot()
{
    // The cursor's cell may be no slot, and selectSlot turns that into -1.
    return engine.patch().cell (gui.getCursorColumn(), gui.getCursorRow());
}

void Corvel::selectSlotUnderCursor()
{
    gui.clearConnectionMarks();
    selectSlot (cursorSlot());
}

void Corvel::setModified (bool nowModified)
{
    // The screen is told only on an actual change.
    if (nowModified == modified)
        return;
    modified = nowModified;
    gui.showModified (modified);
}

void Corvel::setFlashConnections (bool on)
{
    auto& patch = engine.patch();
    patch.flashEn = on ? 1 : 0;
    // Switching off also zeroes every counter, so no sampler stays white.
    if (! on)
        for (int slot = 0; slot < kNumSlots; ++slot)
            patch.flashCounter[slot] = 0;
}

juce::String Corvel::getGridCellLabel (int type, int slot)
{
    if (! isSlot (slot) || type < 0 || type >= kNumModuleTypes)
        return {};
    // A plug-in's name shows only for a VST slot holding an instance; every other case shows the
    // type's short name.
    if (type == ModuleType::VST && engine.getType (slot) == ModuleType::VST && pluginHost.hasInstance (slot))
        return pluginHost.getPluginName (slot);
    return catalog::moduleShortName (type);
}

void Corvel::showPluginMessage (const juce::String& text, int durationMs) { gui.showMessage (text, durationMs); }

// The module page shows the program list and the description from the host when it is
// drawn; nothing else here depends on the instance.
void Corvel::pluginChanged (int slot)
{
    gui.slotViewChanged (slot);   // the grid cell's label is the plug-in's name
    if (slot == currentSlot)
        mediaPage->showPluginDetails();
}

juce::String Corvel::getOutputName (int output)
{
    const char* name = catalog::outputName (engine.getType (currentSlot), output);
    // Empty for an output out of range or with no name in the catalogue.
    return output >= 0 && output < kMaxOutputs && name != nullptr ? juce::String (name) : juce::String();
}

int Corvel::getParameterListRow (int slot) { return isSlot (slot) ? parameterListRows[(size_t) slot] : -1; }
int Corvel::getTargetListRow (int slot) { return isSlot (slot) ? targetListRows[(size_t) slot] : -1; }

std::array<int, kNumSlots> Corvel::moduleTypes() const
{
    std::array<int, kNumSlots> types {};
    for (int slot = 0; slot < kNumSlots; ++slot)
        types[(size_t) slot] = engine.getType (slot);
    return types;
}

void Corvel::globalMidiInputChosen (int listId, const juce::String& name)
{
    midiPorts->comboMidiInGlobalChanged (listId, name);
}

void Corvel::globalMidiOutputChosen (int listId, const juce::String& name)
{
    midiPorts->comboMidiOutGlobalChanged (listId, name);
}

void Corvel::slotMidiInputChosen (int listIndex, const juce::String& name)
{
    if (isSlot (currentSlot))
        midiPorts->comboMidiInSlotChanged (currentSlot, listIndex, name);
}

void Corvel::slotMidiOutputChosen (int listIndex, const juce::String& name)
{
    if (isSlot (currentSlot))
        midiPorts->comboMidiOutSlotChanged (currentSlot, listIndex, name);
}

void Corvel::midiInputsChanged (const juce::StringArray& oldNames, const juce::StringArray& newNames)
{
    midiPorts->midiInputsChanged (oldNames, newNames);
}

void Corvel::midiOutputsChanged (const juce::StringArray& oldNames, const juce::StringArray& newNames)
{
    midiPorts->midiOutputsChanged (oldNames, newNames);
}

//==============================================================================
// CPU figures

void Corvel::cpuLoadChanged (float load)
{
    gui.showCpuLoad (load);
    // Each slot's share is its processing ticks since the last reading over the wall ticks
    // elapsed: 12,000 of 1,000,000 gives 0.012. The first reading, with lastCpuTicks still 0,
    // gives 0 for all.
    const auto now = juce::Time::getHighResolutionTicks();
    const auto elapsed = now - lastCpuTicks;
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        const auto ticks = engine.slotProcessingTicks (slot);
        const auto spent = ticks - lastSlotTicks[(size_t) slot];
        slotCpuShares[(size_t) slot] = lastCpuTicks != 0 && elapsed > 0 ? (float) ((double) spent / (double) elapsed) : 0.0f;
        lastSlotTicks[(size_t) slot] = ticks;
    }
    lastCpuTicks = now;
    gui.showSlotCpuLoads (slotCpuShares);
}

float Corvel::getSlotCpuShare (int slot) const noexcept
{
    return isSlot (slot) ? slotCpuShares[(size_t) slot] : 0.0f;
}

//==============================================================================
// Preset store owner

void Corvel::resetPresetState()
{
    parameterListRows.fill (-1);
    targetListRows.fill (-1);
    // A pending encoder run is dropped, so it is not committed later under the old patch's name.
    parameterEditPending = false;
}

void Corvel::slotLoaded (int slot)
{
    const int type = engine.getType (slot);
    slotColours[(size_t) slot] = catalog::moduleColour (type);
    gui.setSlotModuleType (slot, type);
}

void Corvel::routesLoaded()
{
    // After routes load, the selection follows the cursor.
    selectSlot (cursorSlot());
    gui.setSelectedModuleType (engine.getType (currentSlot));
    gui.refreshRoutingViews();
}

//==============================================================================
// Undo and redo

std::optional<juce::MemoryBlock> Corvel::encodePatch()
{
    juce::MemoryOutputStream image (4096);
    // Nothing on failure, so neither the constructor nor commitHistory records a step then.
    if (! store.encodePatch ({}, image))
        return {};
    return image.getMemoryBlock();
}

void Corvel::commitHistory (const juce::String& what)
{
    // An empty name falls back to the slot's change name. The screen updates only when the history
    // takes the commit.
    if (auto image = encodePatch())
        if (history.commit (std::move (*image), what.isNotEmpty() ? what : "change " + slotName (currentSlot)))
            showHistory();
}

void Corvel::patchEdited (const juce::String& what)
{
    setModified (true);
    commitHistory (what);
}

void Corvel::showHistory() { gui.showEditHistory ((int) history.undoSteps(), (int) history.redoSteps()); }

juce::String Corvel::slotName (int slot) const
{
    const int type = engine.getType (slot);
    const auto where = juce::String::formatted ("slot %d", slot);
    // Gives the type's short name plus " in slot 3", or just "slot 3" when the slot holds no
    // module type.
    return isModuleType (type) ? juce::String (catalog::moduleShortName (type)) + " in " + where : where;
}

juce::String Corvel::encoderEditName (SubEditorType page) const
{
    switch (page)
    {
        case SubEditorType::Proc: return "change " + slotName (currentSlot);
        case SubEditorType::Depth: return "change depths of " + slotName (currentSlot);
        case SubEditorType::FX: return "change macro levels";
        default: return "change values";
    }
}

bool Corvel::restorePatch (const juce::MemoryBlock& image)
{
    juce::String name;
    const bool restored = store.loadPresetImage (image, "edit history", name);
    // The patch counts as modified even when the restore fails.
    setModified (true);
    showHistory();
    return restored;
}

bool Corvel::undoEdit()
{
    // A run of encoder turns not yet committed is its own step.
    if (parameterEditPending)
    {
        // A run not yet committed becomes its own step first, so this undo reverts just that run.
        parameterEditPending = false;
        commitHistory (parameterEditName);
    }
    // The name is read before undo moves the position.
    const auto what = history.nextUndoName();
    auto image = history.undo();
    if (! image)
    {
        gui.showMessage ("Nothing to undo", kMessageMs);
        return false;
    }
    const bool restored = restorePatch (*image);
    gui.showMessage ((restored ? "Undo: " : "Undo failed: ") + what, kMessageMs);
    return restored;
}

bool Corvel::redoEdit()
{
    // The name is read before redo moves the position.
    const auto what = history.nextRedoName();
    auto image = history.redo();
    if (! image)
    {
        gui.showMessage ("Nothing to redo", kMessageMs);
        return false;
    }
    const bool restored = restorePatch (*image);
    gui.showMessage ((restored ? "Redo: " : "Redo failed: ") + what, kMessageMs);
    return restored;
}
} // namespace sonavor
