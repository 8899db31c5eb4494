// A stand-in for the main screen that records every call the controller makes and
// answers its queries from plain fields the tests set.
#pragma once

#include "controller/CorvelGUI.h"
#include "controller/CorvelGUIListener.h"
#include "devices/AudioSettingsBar.h"
#include "devices/ScopeData.h"
#include "gui/LegendTables.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sonavor::test
{
// Most overrides below either do nothing, bump a counter, append to a vector or overwrite a field.
// The queries return the public answer fields, so a test sets an answer before driving the
// controller and reads the records afterwards. stepModuleType, switchEditor, setGridCursor,
// selectChooserType, toggleRoutingListMark and getModuleEncoderTarget add a little logic of their
// own.
class RecordingGUI final : public CorvelGUI
{
public:
    // Answers.
    int encoderPages = 24;
    // switchEditor overwrites this when it accepts a page, and tests may also assign it directly,
    // for example to Proc before turning encoders.
    SubEditorType editorType = SubEditorType::Network;
    // An accepted switchEditor puts this back to 0.
    int encoderPage = 0;
    int hardwareVariant = 1;
    // setGridCursor clamps these to columns 0..63 and rows 0..1, but a test assigning them
    // directly bypasses that clamp.
    int cursorColumn = 0, cursorRow = 0;
    juce::String presetNameText = "my preset";
    int stepDirectionResult = -1;   // -1: next type in numbering order

    // Records.
    CorvelGUIListener* listener = nullptr;
    // Only non-null listeners are counted, so registering and then passing nullptr leaves the
    // count where it was, while listener itself becomes null.
    int listenerRegistrations = 0;
    // messages and messageDurations are appended together in showMessage, so the same index in
    // each describes one call, and clear() empties both.
    juce::StringArray messages;
    std::vector<int> messageDurations;
    std::vector<int> refreshedParameters;
    std::vector<int> buttonPresses;
    std::vector<std::pair<int, int>> stepKeys;
    std::vector<int> markedRates;
    // Every slot starts as kNoModule and changes only through setSlotModuleType.
    std::vector<int> slotTypes = std::vector<int> (kNumSlots, kNoModule);
    std::vector<int> selectedTypes;
    std::vector<int> shownPresetNumbers;
    juce::StringArray shownPresetNames;
    std::vector<int> routeCounters;
    int confirmFactoryResets = 0, confirmErases = 0, hiddenConfirmations = 0;
    int scopesShown = 0, scopeSamples = 0;
    float scopeFirstInput = 0.0f;
    float scopeOutputPeak = 0.0f;   // of internal output 0 in the last snapshot
    int presetListChanges = 0, gridClears = 0, patchViewChanges = 0, routingRefreshes = 0;
    int midiListClears = 0, pluginListRefreshes = 0;
    bool modifiedShown = false;
    // Stays {-1, -1} until the controller first calls showEditHistory.
    std::pair<int, int> historyShown { -1, -1 };   // undo and redo steps
    bool nameEditorShown = false;
    juce::String infoText;
    std::vector<float> cpuLoads;
    std::array<float, kNumSlots> slotCpu {};
    float tempo = 0.0f;
    int switchEditorCalls = 0;
    std::vector<SubEditorType> switchedPages;
    // The front panel's requests.
    int gridWindow = 0;
    // Shown over the screen until closed or deleted.
    juce::Component::SafePointer<juce::Component> pluginWindow;
    int pluginWindowCloses = 0;
    int connectionHalf = 0;
    std::vector<int> pressedSoftButtons;
    int nextPages = 0, previousPages = 0;
    // -1 means showPresetNameEditor has not been called yet.
    int nameCursorShown = -1;
    std::vector<std::pair<int, int>> routingRows;
    std::vector<int> routingMarkToggles;
    std::vector<int> routingMarkRows;   // per toggle: the list's row selected last before it
    // -1 until the first selectPresetRow.
    int presetRowSelected = -1;
    bool chooserShown = false;
    // Read back by getChooserType, which returns -1 until selectChooserType has run.
    int chooserType = -1;
    std::vector<std::pair<int, int>> chooserMoves;
    std::vector<int> refreshedSteps;
    int patternRefreshes = 0;
    // The module pages' lists and the VST page.
    int moduleListType = -1, moduleListSelection = -1, moduleListsShown = 0;
    juce::StringArray moduleListRows;
    std::vector<bool> moduleListDirectories;
    juce::StringArray pluginPrograms;
    juce::String pluginDescription;
    int pluginDetailsShown = 0, moduleMediaRefreshes = 0;
    juce::StringArray busyMessages;   // "" when the busy message went away

    // Returns an empty string when nothing has been shown, so tests can compare it without first
    // checking the size.
    juce::String lastMessage() const { return messages.isEmpty() ? juce::String() : messages[messages.size() - 1]; }
    // Empties only these four records. Every other record, counter and answer keeps its value
    // across a clear().
    void clear()
    {
        messages.clear();
        messageDurations.clear();
        refreshedParameters.clear();
        buttonPresses.clear();
    }

    void setListener (CorvelGUIListener* l) override
    {
        listener = l;
        // A nullptr registration leaves the count unchanged.
        listenerRegistrations += l != nullptr ? 1 : 0;
    }
    int getNumEncoderPages() override { return encoderPages; }
    // Fixed at 8, whatever encoderPages holds.
    int getNumEncodersPerPage() override { return 8; }
    SubEditorType getCurrentEditorType() override { return editorType; }
    int getCurrentEncoderPage() override { return encoderPage; }
    // Returns false whether or not pluginWindow is set.
    bool isPluginEditorShowing() override { return false; }
    int getHardwareVariant() override { return hardwareVariant; }
    int getCursorColumn() override { return cursorColumn; }
    int getCursorRow() override { return cursorRow; }
    juce::String getPresetNameText() override { return presetNameText; }
    AudioSettingsBar audioBar;
    AudioSettingsBar& getAudioSettingsBar() override { return audioBar; }
    // A type that is not a module type enters the range at one end. A positive direction gives 0,
    // and zero or a negative direction gives the last type. Otherwise the result wraps: with N
    // types, type N-1 stepping +1 gives (N-1+1+N)%N = 0, and type 0 stepping -1 gives (0-1+N)%N =
    // N-1. Adding N keeps the left operand non-negative for steps down to -N, so % never yields a
    // negative index.
    int stepModuleType (int type, int direction) override
    {
        if (! isModuleType (type))
            return direction > 0 ? 0 : kNumModuleTypes - 1;
        return (type + direction + kNumModuleTypes) % kNumModuleTypes;
    }

    void refreshParameter (int index, SubEditorType) override { refreshedParameters.push_back (index); }
    void showTempo (float bpm) override { tempo = bpm; }
    // The span does not own its ints, so they are copied into the vector, which replaces the
    // previous counters.
    void showRouteCounters (std::span<const int> counters) override { routeCounters.assign (counters.begin(), counters.end()); }
    void showStepPosition (int, int) override {}
    void refreshStep (int step) override { refreshedSteps.push_back (step); }
    void refreshPattern() override { ++patternRefreshes; }
    void showStepKeys (int first, int end) override { stepKeys.push_back ({ first, end }); }
    void showModified (bool m) override { modifiedShown = m; }
    void showEditHistory (int undo, int redo) override { historyShown = { undo, redo }; }
    void clearMidiDeviceLists() override { ++midiListClears; }
    void refreshPluginList() override { ++pluginListRefreshes; }
    void showModuleList (int type, const juce::StringArray& rows, const std::vector<bool>& directories, int selected) override
    {
        moduleListType = type;
        moduleListRows = rows;
        moduleListDirectories = directories;
        moduleListSelection = selected;
        ++moduleListsShown;
    }
    void showPluginDetails (const juce::StringArray& programs, const juce::String& description) override
    {
        pluginPrograms = programs;
        pluginDescription = description;
        ++pluginDetailsShown;
    }
    void refreshModuleMedia() override { ++moduleMediaRefreshes; }
    void showBusyMessage (const juce::String& text) override { busyMessages.add (text); }
    void setSlotModuleType (int slot, int type) override { slotTypes[(size_t) slot] = type; }
    void setSelectedModuleType (int type) override { selectedTypes.push_back (type); }
    // The attempt is recorded before the check, so switchedPages and switchEditorCalls include
    // refused switches. Proc and Depth are accepted only for a valid slot whose entry in types is
    // not kNoModule. For example, slot 2 with types[2] == kNoModule and Proc is counted, but
    // editorType stays as it was. Any accepted page also resets encoderPage to 0.
    void switchEditor (int slot, const std::array<int, kNumSlots>& types, SubEditorType type) override
    {
        ++switchEditorCalls;
        switchedPages.push_back (type);
        const bool module = type == SubEditorType::Proc || type == SubEditorType::Depth;
        if (module && ! (isSlot (slot) && types[(size_t) slot] != kNoModule))
            return;   // refused, as the screen refuses a page without a module
        editorType = type;
        encoderPage = 0;
    }
    void showButtonPress (int action) override { buttonPresses.push_back (action); }
    void setLeftOverlayText (const juce::String&) override {}
    void setRightOverlayText (const juce::String&) override {}
    void saveScreenshot() override {}
    void flashKeyPadKey (int) override {}
    void showRecorderPage (const RecorderPageView&) override {}
    void showToggle (int, bool) override {}
    void refreshGridCell (int, int) override {}
    void clearConnectionMarks() override {}
    void refreshRoutingViews() override { ++routingRefreshes; }
    void toggleInOutDisplay() override {}
    void toggleInputList() override {}
    void toggleOutputList() override {}
    void showInfoText (const juce::String& text) override { infoText = text; }
    void showPresetNameEditor (bool visible, int cursor) override
    {
        nameEditorShown = visible;
        nameCursorShown = cursor;
    }
    void markSampleRate (int index) override { markedRates.push_back (index); }
    void showSlotColours (const std::array<Rgb, kNumSlots>&) override {}
    void showCpuLoad (float load) override { cpuLoads.push_back (load); }
    void showSlotCpuLoads (const std::array<float, kNumSlots>& shares) override { slotCpu = shares; }
    // Each snapshot overwrites the previous figures, so they describe only the last call.
    void showScope (const ScopeData& scope) override
    {
        ++scopesShown;
        scopeSamples = scope.numSamples;
        // An empty input channel 0 reads as 0 rather than indexing an empty vector.
        scopeFirstInput = scope.inputs[0].empty() ? 0.0f : scope.inputs[0][0];
        scopeOutputPeak = 0.0f;
        // The loop is bounded by both numSamples and the length of output 0. With outputs -0.5 and
        // 0.3, the peak is 0.5.
        for (int i = 0; i < scope.numSamples && i < (int) scope.outputs[0].size(); ++i)
            scopeOutputPeak = std::max (scopeOutputPeak, std::abs (scope.outputs[0][(size_t) i]));
    }
    void confirmFactoryReset() override { ++confirmFactoryResets; }
    void confirmEraseGrid() override { ++confirmErases; }
    void hideConfirmation() override { ++hiddenConfirmations; }

    // Preset store screen.
    void presetListChanged() override { ++presetListChanges; }
    void selectPresetRow (int row) override { presetRowSelected = row; }
    void showPresetName (const juce::String& name) override { shownPresetNames.add (name); }
    void showPresetNumber (int slot) override { shownPresetNumbers.push_back (slot); }
    void showMessage (const juce::String& text, int durationMs) override
    {
        messages.add (text);
        messageDurations.push_back (durationMs);
    }
    void clearGridView() override { ++gridClears; }
    void placeModuleTile (int, int, int) override {}
    void slotViewChanged (int) override {}
    void patchViewChanged() override { ++patchViewChanges; }

    // Front panel.
    void showPluginWindow (juce::Component& window) override { pluginWindow = &window; }
    void closePluginWindow() override
    {
        pluginWindow = nullptr;
        ++pluginWindowCloses;
    }
    // For example, setGridCursor (70, -1) leaves the cursor at column 63, row 0.
    void setGridCursor (int column, int row) override
    {
        cursorColumn = juce::jlimit (0, 63, column);
        cursorRow = juce::jlimit (0, 1, row);
    }
    void nextPage() override { ++nextPages; }
    void previousPage() override { ++previousPages; }
    void showUgTypeEditor (bool visible) override { chooserShown = visible; }
    void moveChooserCursor (int columnStep, int rowStep) override { chooserMoves.push_back ({ columnStep, rowStep }); }
    // A request for kNoModule is stored as ModuleType::OUT, so getChooserType never returns
    // kNoModule after a selection.
    void selectChooserType (int type) override { chooserType = type == kNoModule ? ModuleType::OUT : type; }
    int getChooserType() override { return chooserType; }
    void pressSoftButton (int button) override { pressedSoftButtons.push_back (button); }
    void setGridWindow (int window) override { gridWindow = window; }
    int getGridWindow() override { return gridWindow; }
    void showConnectionHalf (int half) override { connectionHalf = half; }
    void setPresetNameText (const juce::String& text) override { presetNameText = text; }
    void selectRoutingListRow (int list, int row) override { routingRows.push_back ({ list, row }); }
    // The toggle looks up the last row selected in the same list, scanning every recorded
    // selection and keeping the latest match, or -1 if that list was never selected. With
    // routingRows {(0,3),(1,5),(0,7)}, toggling list 0 records row 7.
    void toggleRoutingListMark (int list) override
    {
        routingMarkToggles.push_back (list);
        int row = -1;
        for (const auto& [l, r] : routingRows)
            row = l == list ? r : row;
        routingMarkRows.push_back (row);
    }
    // Reads the parameter table for the type from LegendTables. An index outside that table gives
    // an empty optional, and otherwise the entry's range, step and source are copied into a new
    // EncoderTarget.
    std::optional<EncoderTarget> getModuleEncoderTarget (int type, int index) override
    {
        const auto& entries = LegendTables::moduleParameters (type);
        if (index < 0 || index >= (int) entries.size())
            return {};
        const auto& e = entries[(size_t) index];
        return EncoderTarget { e.minimum, e.maximum, e.step, e.source.toStdString(), e.sourceIndex, e.stepOfPattern };
    }

    // MIDI screen.
    juce::StringArray midiInputList, midiOutputList, warnings;
    void setMidiInputList (const juce::StringArray& names) override { midiInputList = names; }
    void setMidiOutputList (const juce::StringArray& names) override { midiOutputList = names; }
    void selectGlobalMidiInput (const juce::String&) override {}
    void selectGlobalMidiOutput (const juce::String&) override {}
    void showGlobalMidiInputOpen (int, bool) override {}
    void showGlobalMidiOutputOpen (int, bool) override {}
    // Each warning is appended, so repeated warnings all remain visible to the test.
    void showWarningBox (const juce::String& text) override { warnings.add (text); }

    // Settings screen.
    void showGlobalMidiSettings (const GlobalSettings&) override {}
};
} // namespace sonavor::test
