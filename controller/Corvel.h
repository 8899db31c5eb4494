// The controller: owns the engine and the device-facing parts, receives every event and
// turns it into patch, preset and device changes and into screen updates.
#pragma once

#include "controller/CPUStats.h"
#include "controller/CorvelGUI.h"
#include "controller/CorvelGUIListener.h"
#include "controller/EditHistory.h"
#include "controller/PanelKeys.h"
#include "controller/PanelMapping.h"
#include "controller/PatchEditing.h"
#include "controller/PageCommands.h"
#include "controller/PluginPanelEvents.h"
#include "devices/AudioMaster.h"
#include "devices/AudioMasterHost.h"
#include "devices/AudioSettings.h"
#include "devices/AudioSlave.h"
#include "devices/MidiManager.h"
#include "devices/MidiPorts.h"
#include "devices/MidiVoiceSink.h"
#include "devices/ScopeData.h"
#include "devices/SystemRoot.h"
#include "engine/Sonavor.h"
#include "panel/FrontPanel.h"
#include "plugins/PluginFileLoader.h"
#include "plugins/PluginHost.h"
#include "presets/PresetStore.h"
#include "presets/SettingsFile.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace sonavor
{
class ModuleMediaPage;
class RecordPage;

// Where the controller finds its files. The defaults are the device's: the executable's
// directory for presets and settings, the system root for "/proc/stat" and the USB gadget,
// the media folders beside the executable for the files presets name.
struct CorvelEnvironment
{
    juce::File baseDirectory = PresetStore::executableDirectory();
    SystemRoot systemRoot = SystemRoot::fromEnvironment();
    PresetFileLoader* fileLoader = nullptr;     // nullptr: the device's media loader
    AtomicFileWriter* fileWriter = nullptr;     // nullptr: the atomic writer
    MidiPortBackend* midiBackend = nullptr;     // nullptr: the framework's MIDI devices
    // Reconfigures the USB gadget for a sample-rate switch; empty: the gadget below the
    // system root.
    AudioSettings::GadgetLoader gadgetLoader;
};

class Corvel final : public CorvelGUIListener,
                     public juce::Timer,
                     public CPUStatsListener,
                     public EncoderListener,
                     public MidiManagerListener,
                     public AudioMasterHost,
                     private PresetStoreOwner,
                     private PluginHostListener
{
public:
    static constexpr int kTickMs = 30;
    static constexpr int kMessageMs = 1000;
    static constexpr int kMidiMessageMs = 2000;

    // Message thread. Creates the audio settings on the screen's settings strip, loads the
    // settings (which open the saved devices) and the preset store and starts the timers.
    explicit Corvel (CorvelGUI& screen, CorvelEnvironment environment = {});
    // Message thread. Closes the audio devices (the engine's workers stop with the master),
    // the MIDI inputs and then the outputs, saves the settings and stops every timer
    // before the parts go.
    ~Corvel() override;

    // The 30 ms tick. Message thread.
    void timerCallback() override;

    // The panel mapping (null: none). keys replaces the front panel's key reading (tests);
    // handler receives the key changes the confirmation gate lets through; encoders the
    // encoder steps of each block. Message thread, while no device runs.
    void setPanelKeys (PanelKeySource* keys, PanelKeyHandler* handler) noexcept;
    void setEncoderDispatch (EncoderListener* dispatch) noexcept { encoderDispatch.store (dispatch); }
    // What each key and encoder does; installed as key handler and encoder dispatch at
    // construction. Message thread.
    PanelMapping& getPanelMapping() noexcept { return *panelMapping; }

    // The audio parts the controller owns: the master callback, the USB gadget's card
    // callback and the device settings (message thread; start-up opens the devices
    // through the settings).
    AudioMaster& getAudioMaster() noexcept { return audioMaster; }
    AudioSlave& getAudioSlave() noexcept { return audioSlave; }
    AudioSettings& getAudioSettings() noexcept { return *audioSettings; }

    // Audio thread (the master callback's host) ----------------------------------------
    // Reads the front panel's encoders and hands their steps on (only the exclusive
    // encoder's while one is set). Once per block; never blocks or allocates.
    void processEncoders() noexcept override;
    void encoderMoved (int encoder, float increment, bool isFinal) override;
    // The current slot as the audio thread sees it, -1 for none.
    int getSelectedSlot() const noexcept override;
    // The recorders the callback feeds and plays (the active one is the input recorder at
    // start).
    AudioRecorder* getActiveRecorder() noexcept override;
    AudioRecorder* getInputRecorder() noexcept override;
    AudioRecorder* getOutputRecorder() noexcept override;
    // The record page's state and commands (message thread, unless it says otherwise).
    RecordPage& getRecordPage() noexcept { return *recordPage; }
    // The module pages' file lists, loads and plug-in commands (message thread).
    ModuleMediaPage& getModuleMediaPage() noexcept { return *mediaPage; }
    // A load or unload changed what a slot holds: the patch is modified, and the change is
    // one undo step named what. Message thread.
    void slotMediaChanged (const juce::String& what) { patchEdited (what); }
    // "LFO in slot 3" ("slot 3" for an empty slot), as messages and undo steps name a slot.
    juce::String slotDescription (int slot) const { return slotName (slot); }
    // The screen's hardware variant as the tick last read it (the screen is not read from
    // the audio thread).
    int getHardwareVariant() const noexcept override { return hardwareVariant.load (std::memory_order_relaxed); }
    // The snapshot the callback fills when the tick asked for one.
    ScopeData& getScopeData() noexcept override { return scopeData; }
    // Message thread, while a device starts.
    void masterDeviceStarted (juce::AudioIODevice& device) override;
    void slaveDeviceStarted (juce::AudioIODevice& device) override;
    // Parameter index (page x 8 + column) changed: the next tick redisplays it. Lost or
    // doubled marks are harmless. Any thread, lock- and allocation-free.
    void markParameterChanged (int index) noexcept;
    int getNumUpdateFlags() const noexcept { return numUpdateFlags; }

    // Queries and accessors (message thread) --------------------------------------------
    PresetStore& getPresetStore() noexcept { return store; }
    SettingsFile& getSettingsFile() noexcept { return settings; }
    CPUStats& getCpuStats() noexcept { return cpuStats; }
    const EditHistory& getEditHistory() const noexcept { return history; }
    int getCurrentPreset() const noexcept { return store.getCurrentPreset(); }
    juce::String getCurrentPresetName() const { return store.getCurrentPresetName(); }
    int countUsedPresets() const { return store.countUsedPresets(); }
    juce::File getPresetDirectory() const { return store.getPresetDirectory(); }
    juce::String getMidiInputNameGlobal() const { return midiPorts->getMidiInputNameGlobal(); }
    juce::String getMidiOutputNameGlobal() const { return midiPorts->getMidiOutputNameGlobal(); }
    MidiPorts& getMidiPorts() noexcept { return *midiPorts; }
    MidiManager& getMidiManager() noexcept { return midiManager; }
    int getCopyBuffer() const noexcept { return copySlot; }
    std::uint64_t getConfirmationMask() const noexcept { return confirmationMask; }
    bool isEraseArmed() const noexcept { return eraseArmed; }
    bool isEditingPresetName() const noexcept { return editingPresetName; }
    // The preset-name editor's cursor, 0..15; setting it shows the editor there.
    int getPresetNameCursor() const noexcept { return nameCursor; }
    void setPresetNameCursor (int cursor);
    std::uint64_t getPushConfirmationMask() const noexcept { return pushConfirmationMask; }
    // The keys that may pass while an action waits for its second press or a chooser is
    // open (0: none waits). Message thread.
    void setConfirmationMasks (std::uint64_t keyMatrix, std::uint64_t pushKeys) noexcept
    {
        confirmationMask = keyMatrix;
        pushConfirmationMask = pushKeys;
    }
    int getExclusiveEncoder() const noexcept { return exclusiveEncoder.load(); }
    FrontPanel* getFrontPanel() noexcept { return frontPanel.get(); }
    // The plug-in operations of the slots (the module page's plug-in commands, the plug-in
    // control protocol).
    PluginHost& getPluginHost() noexcept { return pluginHost; }
    float getTempo() const noexcept { return tempo; }
    // A slot's processing time over the last second as a share of that second (which is
    // the share of each block's budget, averaged), 0..1 and above when overloaded.
    float getSlotCpuShare (int slot) const noexcept;
    const std::array<float, kNumSlots>& getSlotCpuShares() const noexcept { return slotCpuShares; }
    const std::array<Rgb, kNumSlots>& getSlotColours() const noexcept { return shownColours; }
    // Soft button b (0..7) as a key-matrix bit for the hardware variant.
    static std::uint64_t softButtonKey (int button, int hardwareVariant) noexcept;

    // Connects the current slot with the module in slot (or disconnects them) in both
    // directions; the panel's connection mode calls it. Message thread.
    void toggleConnectionWith (int slot);

    // The millisecond counter the tap tempo reads (tests substitute their own).
    void setMillisecondClock (std::function<std::uint32_t()> clock) { millisecondClock = std::move (clock); }

    // The confirmation gate and hand-off of the tick's key steps (message thread).
    void handleKeyMatrix (std::uint64_t oldMask, std::uint64_t newMask);
    void handlePushKeys (std::uint64_t oldMask, std::uint64_t newMask);
    // Any other key: a pending two-press action is dropped, and the prompt hidden.
    void cancelPendingConfirmation();

    // CorvelGUIListener -----------------------------------------------------------------
    void globalPageAction (int action) override;
    void globalPageToggle (int action, bool state) override;
    void depthPageAction (int action) override;
    void networkPageAction (int action) override;
    void modulePageAction (int action) override;
    void modulePageToggle (int action, bool state) override;
    void pageCommand (SubEditorType page, int action, bool state) override;
    bool pageCommandLight (SubEditorType page, int action) override;
    float recordPageValue (int index) override;
    void stepPatternEdited (std::span<const float> values) override;
    void selectSlot (int slot) override;
    void selectSlotUnderCursor() override;
    void moduleTypeChosen (int type) override;
    void moduleParameterChanged (std::string_view id, int index, double value) override;
    void modulatedParametersChanged (std::span<const bool> marks, int row) override;
    void modulationTargetsChanged (std::span<const bool> marks, int row) override;
    juce::String getOutputName (int output) override;
    int getParameterListRow (int slot) override;
    int getTargetListRow (int slot) override;
    void setCurrentPreset (float slot) override { store.setCurrentPreset (slot); }
    void selectPreviousPreset() override;
    void selectNextPreset() override;
    bool undoEdit() override;
    bool redoEdit() override;
    juce::StringArray getPresetNames() override;
    void globalMidiInputChosen (int listId, const juce::String& name) override;
    void globalMidiOutputChosen (int listId, const juce::String& name) override;
    void slotMidiInputChosen (int listIndex, const juce::String& name) override;
    void slotMidiOutputChosen (int listIndex, const juce::String& name) override;
    bool isModified() override { return modified; }
    void setModified (bool nowModified) override;
    void setFlashConnections (bool on) override;
    int getCurrentSlot() override { return currentSlot; }
    int getCurrentSlotType() override { return engine.getType (currentSlot); }
    Sonavor& getEngine() noexcept override { return engine; }
    juce::String getGridCellLabel (int type, int slot) override;
    // A module page's list row chosen for the current slot, kept per slot (-1 for none);
    // the files behind the rows are loaded by the media lists' own commands.
    void moduleListRowChosen (int moduleType, int row, bool open) override;
    int getChosenListRow (int slot) const noexcept { return isSlot (slot) ? chosenListRows[(size_t) slot] : -1; }
    float getModuleScreenValue (int slot, int index) override;

    // CPUStatsListener: forwards the load and the per-slot figures to the screen.
    void cpuLoadChanged (float load) override;

    // MidiManagerListener: the device lists changed (message thread).
    void midiInputsChanged (const juce::StringArray& oldNames, const juce::StringArray& newNames) override;
    void midiOutputsChanged (const juce::StringArray& oldNames, const juce::StringArray& newNames) override;

    // Every page command (the table panel keys and touches resolve to). Any thread.
    static std::span<const PageCommand> commandTable();

private:
    // Runs the command of the page's button; false when the button has none.
    bool runPageCommand (SubEditorType page, int action, bool state);
    void presetNameEditing (bool on);
    // A global flag switched; name is what the undo step calls it.
    template <typename FlagField>
    void patchFlagToggled (FlagField& flag, bool on, const char* name)
    {
        flag = on ? 1 : 0;
        commitHistory (juce::String ("switch ") + name);
    }

    // PresetStoreOwner
    void resetPresetState() override;
    void slotLoaded (int slot) override;
    void routesLoaded() override;
    void clearPresetModified() override { setModified (false); }

    // PluginHostListener
    void showPluginMessage (const juce::String& text, int durationMs) override;
    void pluginChanged (int slot) override;

    // The patch changed through a command: modified, and one undo step named what (empty:
    // a change of the current slot's module).
    void patchEdited (const juce::String& what = {});
    void commitHistory (const juce::String& what = {});
    // The screen's count of the steps held.
    void showHistory();
    // "LFO in slot 3" ("slot 3" for an empty slot): how messages name a slot.
    juce::String slotName (int slot) const;
    // The name of the edit a run of encoder turns on the page makes.
    juce::String encoderEditName (SubEditorType page) const;
    std::optional<juce::MemoryBlock> encodePatch();
    bool restorePatch (const juce::MemoryBlock& image);

    PresetFileLoader& mediaLoader() noexcept;
    void readPanelKeys();
    int cursorSlot();
    void placeNewModule (int slot, int column, int row);
    void changeModuleType (int direction, int chosenType);
    void deleteUnderCursor();
    void copyUnderCursor();
    void pasteAtCursor();
    void clearCurrentRouting();
    void defaultCurrentRouting();
    void eraseGrid();
    void showInfo();
    void writeCurrentPreset();
    void factoryResetPressed();
    void switchSampleRate (int index);
    // The module page's command of the current slot's type for the button, or null.
    const PageCommand* moduleCommand (int action);
    void runModuleCommand (const PageCommand& command, bool state);
    // Lights the type's buttons of that kind and parameter: on only the button `on`.
    void showModuleLights (int type, ModuleCommand kind, const char* parameter, int on);
    void copyCurrentPattern();
    void pasteCopiedPattern();
    void tapTempo();
    void clearTapSeries() noexcept;
    void setCurrentTempo (float bpm);
    bool currentIsStepSequencer();
    void armConfirmation (int softButton);
    void refreshSlotColours();
    void showCurrentPreset();
    std::array<int, kNumSlots> moduleTypes() const;

    CorvelGUI& gui;
    CorvelEnvironment environment;

    // Owned parts, in construction order.
    juce::PerformanceCounter ppc1 { "ppc1", 3 }, ppc2 { "ppc2", 3 }, ppc3 { "ppc3", 3 }, ppc4 { "ppc4", 20 },
        ppc5 { "ppc5", 3 };
    AudioMaster audioMaster { this };
    AudioSlave audioSlave { this };
    Sonavor engine { createModuleProcessorsWithPlugins };
    float tempo = 120.0f;
    ScopeData scopeData;
    std::array<int, kNumSlots> chosenListRows = [] { std::array<int, kNumSlots> a; a.fill (-1); return a; }();
    PluginHost pluginHost;
    PluginFileLoader pluginLoader;   // plug-ins, then the media files a preset names
    PluginPanelEvents pluginPanel;   // the panel's plug-in events, installed in the mapping
    PresetStore store;
    SettingsFile settings;
    CPUStats cpuStats;
    std::unique_ptr<MidiPortBackend> ownMidiBackend;
    MidiPortBackend& midiBackend;
    EngineMidiVoiceSink midiVoices;
    std::unique_ptr<MidiPorts> midiPorts;   // closed before the settings are saved
    MidiManager midiManager;
    std::unique_ptr<AudioSettings> audioSettings;   // closed, saved and deleted before the rest goes
    std::unique_ptr<FrontPanel> frontPanel;
    std::atomic<FrontPanel*> frontPanelForAudio { nullptr };   // the reader as the callback sees it
    std::unique_ptr<HandoverFlag[]> updateFlags;   // per parameter column, raised by the encoder dispatch
    int numUpdateFlags = 0;
    EditHistory history;
    std::unique_ptr<PanelMapping> panelMapping;
    std::unique_ptr<RecordPage> recordPage;
    std::unique_ptr<ModuleMediaPage> mediaPage;

    // Device parts wired in later.
    PanelKeySource* keySource = nullptr;
    PanelKeyHandler* keyHandler = nullptr;
    std::atomic<EncoderListener*> encoderDispatch { nullptr };
    std::atomic<int> hardwareVariant { 1 };   // the screen's flag, mirrored for the audio thread

    // Editing state.
    int currentSlot = 0;
    std::atomic<int> currentSlotForAudio { 0 };   // the current slot as the audio thread reads it
    bool modified = false;
    std::uint64_t confirmationMask = 0, pushConfirmationMask = 0;
    bool eraseArmed = false;
    std::atomic<int> exclusiveEncoder { -1 };   // read by the audio thread
    bool editingPresetName = false;
    int nameCursor = 0;
    std::uint64_t keyMatrixMask = 0, newKeyMatrixMask = 0, pushKeyMask = 0, newPushKeyMask = 0;
    bool keyMatrixChanged = false, pushKeysChanged = false;
    int keyVariant = 1;   // the hardware variant the key masks were last set up for
    int lastPage = 0;
    int copySlot = -1;
    std::optional<ModuleState> copiedModule;
    bool blinkSelected = false;
    int tickCount = 0;
    bool parameterEditPending = false;
    juce::String parameterEditName;
    std::array<int, kNumSlots> parameterListRows {}, targetListRows {};
    std::array<Rgb, kNumSlots> slotColours {}, shownColours {};
    std::array<std::int64_t, kNumSlots> lastSlotTicks {};
    std::int64_t lastCpuTicks = 0;
    std::array<float, kNumSlots> slotCpuShares {};

    // Step sequencer: the tap series (integer sums over taps i with times x in ms after
    // the first), the last tap tempo and the copied pattern.
    std::function<std::uint32_t()> millisecondClock = [] { return juce::Time::getMillisecondCounter(); };
    std::int64_t firstTapMs = -1;
    std::int64_t tapCount = 0, sumI = 0, sumI2 = 0, sumX = 0, sumIX = 0;
    float lastTapTempo = 120.0f;
    int patternCopySource = -1;
    std::array<float, 64> copiedSteps {};
    std::array<std::uint8_t, 64> copiedGates1 {}, copiedGates2 {};
};
} // namespace sonavor
