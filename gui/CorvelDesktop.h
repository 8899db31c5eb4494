// The main screen: top bar, the editor pages, the page strip, the legend and key pad,
// the encoder popup, bubble messages, the two overlays and the module type chooser.
// The controller drives it through CorvelGUI; it answers through CorvelGUIListener.
#pragma once

#include "controller/CorvelGUI.h"
#include "controller/CorvelGUIListener.h"
#include "devices/AudioSettingsBar.h"
#include "gui/BubbleMessage.h"
#include "gui/DSPInfo.h"
#include "gui/EncoderViz.h"
#include "gui/LegendModel.h"
#include "gui/LegendZuna.h"
#include "gui/LumitraxLookAndFeel.h"
#include "gui/SonavorEditor.h"
#include "gui/UgTableComp.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace sonavor
{
// Message thread, like every component.
class CorvelDesktop final : public juce::Component,
                            public CorvelGUI,
                            private juce::Button::Listener,
                            private juce::Timer
{
public:
    static constexpr int kWidth = 1600, kHeight = 480;
    static constexpr int kPopupMs = 2000;
    static constexpr int kMessageWidth = 800;
    static constexpr const char* kScreenshotPath = "/tmp/screenshot.png";

    // hardwareVariant: 1 for the "ak4458,ak5558,hardware" codec, 0 for the other.
    explicit CorvelDesktop (int hardwareVariant = 1);
    ~CorvelDesktop() override;

    // The codec found at start-up: 1 for "ak4458,ak5558,hardware", 0 for the other.
    void setHardwareVariant (int variant) noexcept { hardwareVariant = variant == 0 ? 0 : 1; }

    // Children, for the application and for tests -----------------------------------
    juce::Label& getProcInfo() noexcept { return procInfo; }
    DSPInfo& getDSPInfo() noexcept { return dspInfo; }
    juce::Label& getVerInfo() noexcept { return verInfo; }
    juce::Component& getPresets() noexcept { return presets; }
    juce::Label& getPresetNumberLabel() noexcept { return presetNumber; }
    juce::Label& getPresetNameLabel() noexcept { return presetNameLabel; }
    SonavorEditor& getSonavorEditor() noexcept { return sonavorEditor; }
    UgTypeEditor& getUgTypeEditor() noexcept { return ugTypeEditor; }
    EncoderViz& getEncoderViz() noexcept { return encoderViz; }
    MenuZuna& getMenuZuna() noexcept { return menuZuna; }
    LegendZuna& getLegendZuna() noexcept { return legendZuna; }
    KeyPad& getKeyPad() noexcept { return keyPad; }
    juce::Label& getLeftOverlay() noexcept { return leftOverlay; }
    juce::Label& getRightOverlay() noexcept { return rightOverlay; }
    BubbleMessage& getBubble() noexcept { return bubble; }
    const LegendModel& getLegend() const noexcept { return legend; }
    int getSelectedModuleType() const noexcept { return selectedType; }
    int getPopupColumn() const noexcept { return popupColumn; }

    // Navigation and the legend (message thread) --------------------------------------
    // True when a module is under the grid cursor.
    bool validSelection() const noexcept { return selectedType != kNoModule; }
    // Refills the legend for the current page and the module type.
    void fillLegend (int type);
    // Shows page p of the legend (and of the module and preset pages' own views).
    void setPage (int p);
    // The value popup for parameter index (page x 8 + column) of the current page, if its
    // popup flag is set; closes the popup otherwise.
    void encoderMoved (int index, float value);
    // Closes the value popup and shows the hidden value label again.
    void closePopup();
    // Rebuilds the preset list from the names (200, "" for a free slot).
    void showPresetList (const juce::StringArray& names);
    // Writes the screen as a PNG to the file; false when it cannot be written.
    bool saveScreenshotTo (const juce::File& file);

    void resized() override;
    void paint (juce::Graphics&) override;

    // CorvelGUI ---------------------------------------------------------------------------
    void setListener (CorvelGUIListener* newListener) override;
    int getNumEncoderPages() override { return hardwareVariant == 1 ? 24 : 12; }
    int getNumEncodersPerPage() override { return LegendModel::kColumns; }
    SubEditorType getCurrentEditorType() override { return sonavorEditor.getCurrentPage(); }
    int getCurrentEncoderPage() override { return legend.getPage(); }
    // A plug-in's window is on the screen.
    bool isPluginEditorShowing() override { return pluginWindow != nullptr && pluginWindow->isVisible(); }
    int getHardwareVariant() override { return hardwareVariant; }
    int getCursorColumn() override;
    int getCursorRow() override;
    juce::String getPresetNameText() override;
    int stepModuleType (int type, int direction) override;
    // Hidden: the device choices are made by start-up, not on the panel.
    AudioSettingsBar& getAudioSettingsBar() override { return audioSettingsBar; }
    void refreshParameter (int index, SubEditorType page) override;
    void showTempo (float bpm) override { tempo = bpm; }
    // The network page's list of what the current module receives shows how many routes
    // reach each of its targets.
    void showRouteCounters (std::span<const int> counters) override;
    // The step view of the step sequencer page: its play marker, steps and pattern, and the
    // steps the push keys address.
    void showStepPosition (int slot, int step) override;
    void refreshStep (int step) override;
    void refreshPattern() override;
    void showStepKeys (int firstStep, int endStep) override;
    void showModified (bool nowModified) override { modified = nowModified; }
    // The preset page's line of undo and redo steps.
    void showEditHistory (int undoSteps, int redoSteps) override;
    void clearMidiDeviceLists() override;
    // The VST page's list: every plug-in the start-up scan found, by name.
    void refreshPluginList() override;
    // The list of the module page's editor of that type, with its directory rows grey.
    void showModuleList (int moduleType, const juce::StringArray& rows, const std::vector<bool>& isDirectory,
                         int selectedRow) override;
    // The VST page's program list and description label.
    void showPluginDetails (const juce::StringArray& programs, const juce::String& description) override;
    void refreshModuleMedia() override { feedModuleEditor(); }
    // A bubble over the screen, painted at once (the message loop waits meanwhile).
    void showBusyMessage (const juce::String& text) override;
    void setSlotModuleType (int slot, int type) override;
    void setSelectedModuleType (int type) override;
    void switchEditor (int slot, const std::array<int, kNumSlots>& moduleTypes, SubEditorType type) override;
    // Lights the pressed action button for a moment.
    void showButtonPress (int action) override;
    void showToggle (int action, bool state) override;
    void refreshGridCell (int column, int row) override;
    void clearConnectionMarks() override;
    void refreshRoutingViews() override;
    void toggleInOutDisplay() override;
    void toggleInputList() override;
    void toggleOutputList() override;
    void showInfoText (const juce::String& text) override;
    void showPresetNameEditor (bool visible, int cursor) override;
    void markSampleRate (int index) override { dspInfo.markSampleRate (index); }
    void showSlotColours (const std::array<Rgb, kNumSlots>& colours) override;
    void showCpuLoad (float load) override;
    // Each occupied grid cell carries its slot's meter; the info overlay, while it shows,
    // leads with the heaviest slots.
    void showSlotCpuLoads (const std::array<float, kNumSlots>& shares) override;
    // The network page's two scopes and the scopes of the module page shown.
    void showScope (const ScopeData&) override;
    void showRecorderPage (const RecorderPageView& view) override;
    void confirmFactoryReset() override;
    void confirmEraseGrid() override;
    void hideConfirmation() override;
    void setGridCursor (int column, int row) override;
    void nextPage() override;
    void previousPage() override;
    void showUgTypeEditor (bool visible) override;
    void moveChooserCursor (int columnStep, int rowStep) override;
    void selectChooserType (int type) override;
    int getChooserType() override { return ugTypeEditor.getTable().typeAtCursor(); }
    void setLeftOverlayText (const juce::String& text) override;
    void setRightOverlayText (const juce::String& text) override;
    void saveScreenshot() override;
    // Centred over the screen (limited to its size), in front of every other view.
    void showPluginWindow (juce::Component& window) override;
    void closePluginWindow() override;
    juce::Component* getPluginWindow() const noexcept { return pluginWindow.getComponent(); }
    void pressSoftButton (int button) override;
    void flashKeyPadKey (int key) override { keyPad.flash (key); }
    void setGridWindow (int window) override;
    int getGridWindow() override;
    void showConnectionHalf (int half) override;
    void setPresetNameText (const juce::String& text) override;
    void selectRoutingListRow (int list, int row) override;
    void toggleRoutingListMark (int list) override;
    std::optional<EncoderTarget> getModuleEncoderTarget (int moduleType, int index) override;

    // PresetStoreScreen and SettingsScreen
    void presetListChanged() override;
    void selectPresetRow (int slot) override;
    void showPresetName (const juce::String& name) override;
    void showPresetNumber (int slot) override;
    void showMessage (const juce::String& text, int durationMs) override;
    void clearGridView() override;
    void placeModuleTile (int slot, int column, int row) override;
    void slotViewChanged (int slot) override;
    void patchViewChanged() override;
    void showGlobalMidiSettings (const GlobalSettings& settings) override;

    // MidiScreen: the global MIDI lists of the preset page; entry 0 is "no device".
    void setMidiInputList (const juce::StringArray& names) override;
    void setMidiOutputList (const juce::StringArray& names) override;
    void selectGlobalMidiInput (const juce::String& name) override;
    void selectGlobalMidiOutput (const juce::String& name) override;
    void showGlobalMidiInputOpen (int listId, bool isOpen) override;
    void showGlobalMidiOutputOpen (int listId, bool isOpen) override;
    void showWarningBox (const juce::String& text) override;

    // A bubble over the rectangle (0, 0, width, height); 0 ms keeps it until hidden.
    void showMessage (int width, int height, const juce::String& text, int durationMs);
    // A bubble pointing at the component.
    void showMessageAt (juce::Component& target, const juce::String& text, int durationMs);

private:
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    void showLegendPage();
    // The module page's editor and the depth page take the values of the legend's module.
    void feedModuleEditor();
    void feedDepthPage();
    // The module pages' lists report their chosen rows to the controller.
    void connectModuleLists();

    struct ListRowReporter final : SamplesListBoxModelListener
    {
        CorvelDesktop* desktop = nullptr;
        int moduleType = 0;
        void samplesListRowChosen (int row, bool open) override;
    };
    std::array<ListRowReporter, kNumModuleTypes> listReporters {};
    void showColumnValue (int column);
    float valueOf (int index, const ParamInfo& entry);
    bool stateOf (int index, const ButtonInfo& entry);
    LegendModel::Sources legendSources();
    void refreshGrid();
    void refreshSlotCell (int slot);
    void setOverlay (juce::Label& overlay, const juce::String& text);
    juce::AttributedString messageText (const juce::String& text) const;
    juce::String infoOverlayText() const;
    bool isInfoShowing() const;
    const ParamInfo* entryOf (SubEditorType page, int index) const;

    LumitraxLookAndFeel look;
    int hardwareVariant;
    juce::Component::SafePointer<juce::Component> pluginWindow;   // owned by the plug-in host
    CorvelGUIListener* listener = nullptr;

    juce::Label procInfo { "ProcInfo" };
    DSPInfo dspInfo;
    juce::Label verInfo { "VerInfo", "25082019" };
    juce::Component presets;
    juce::Label presetNumber { "presetNumber" }, presetNameLabel { "presetNameLabel" };
    SonavorEditor sonavorEditor;
    UgTypeEditor ugTypeEditor;
    EncoderViz encoderViz;
    MenuZuna menuZuna;
    LegendZuna legendZuna;
    KeyPad keyPad;
    juce::Label leftOverlay { "leftOverlay" }, rightOverlay { "rightOverlay" };
    BubbleMessage bubble { 150 };
    AudioSettingsBar audioSettingsBar;

    LegendModel legend;
    int selectedType = kNoModule;
    int legendSlot = -1;
    int popupColumn = -1;
    juce::Label* hiddenValueLabel = nullptr;
    std::array<int, kNumSlots> slotTypes {};
    std::array<Rgb, kNumSlots> slotColours {};
    bool haveSlotColours = false;
    std::array<float, kNumSlots> slotLoads {};
    bool haveSlotLoads = false;
    juce::String infoText;   // the controller's diagnostic text the info overlay shows
    bool renaming = false;
    bool modified = false;
    float tempo = 120.0f;
};
} // namespace sonavor
