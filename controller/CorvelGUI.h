// What the controller asks of the main screen: show this value, refresh that view, show a
// timed message, and the queries the controller relies on.
#pragma once

#include "controller/SubEditorType.h"
#include "engine/Catalog.h"
#include "engine/EngineConstants.h"
#include "devices/MidiPorts.h"
#include "presets/PresetStoreListeners.h"
#include "presets/SettingsFile.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace juce
{
class Component;
}

namespace sonavor
{
class AudioSettingsBar;
class CorvelGUIListener;
struct ScopeData;

// What an encoder drives in one column of the module page: the column's range and step and
// the module's stored parameter behind it (Sonavor::setParameter's identifier and index).
struct EncoderTarget
{
    float minimum = 0.0f, maximum = 0.0f, step = 0.0f;
    std::string parameter;          // empty: the column drives no stored parameter
    int parameterIndex = 0;
    bool stepOfPattern = false;     // parameterIndex is a step of the module's current pattern
};

// What the recorder page shows: the active recorder, its status, the trace of its selected
// channel (peak history, oldest first) with the selection and crop marks as fractions of
// the loaded file, the sample list, and the name being edited.
struct RecorderPageView
{
    juce::String recorderName;   // "input recorder" or "output recorder"
    juce::String status;
    juce::String fileName;
    int channel = 0;             // 0..15: the channel the trace shows
    bool armed = false;
    std::vector<std::pair<float, float>> peaks;
    float selectionStart = 0.0f, selectionEnd = 0.0f, cropStart = 0.0f, cropEnd = 1.0f;
    bool hasFile = false;
    double fileSampleRate = 0.0;   // of the loaded file, 0 with none
    juce::StringArray rows;
    std::vector<bool> rowIsDirectory;
    int selectedRow = 0;
    int nameCursor = -1;         // the rename cursor in fileName, -1 outside rename mode
};

// Implemented by the main screen. Every call comes from the message thread: the
// controller's tick, its timers and the listener events it answers. The preset list,
// preset name and number, the grid tiles of a loaded patch and timed messages come
// through the bases, the MIDI device lists through the MIDI screen.
class CorvelGUI : public PresetStoreScreen, public SettingsScreen, public MidiScreen
{
public:
    ~CorvelGUI() override = default;

    // A timed message; durationMs is how long it stays (both bases ask for it).
    void showMessage (const juce::String& text, int durationMs) override = 0;

    // Registration; nullptr unregisters.
    virtual void setListener (CorvelGUIListener* listener) = 0;

    // Queries ------------------------------------------------------------------------
    // Legend pages (24 while the hardware variant flag is 1, else 12) and their columns (8).
    virtual int getNumEncoderPages() = 0;
    virtual int getNumEncodersPerPage() = 0;
    virtual SubEditorType getCurrentEditorType() = 0;
    virtual int getCurrentEncoderPage() = 0;
    virtual bool isPluginEditorShowing() = 0;
    // 1 for the "ak4458,ak5558,hardware" codec, 0 for the other.
    virtual int getHardwareVariant() = 0;
    // The network page's cursor cell: column 0..63, row 0..1.
    virtual int getCursorColumn() = 0;
    virtual int getCursorRow() = 0;
    // The text of the preset-name editor.
    virtual juce::String getPresetNameText() = 0;
    // The module type before (direction -1) or after (+1) the type in the type list.
    virtual int stepModuleType (int type, int direction) = 0;
    // The device settings strip the screen holds (hidden on the panel); the controller's
    // audio settings read and fill its lists. Lives as long as the screen.
    virtual AudioSettingsBar& getAudioSettingsBar() = 0;

    // Values and views -----------------------------------------------------------------
    // Redisplay parameter index (page x 8 + column) of the page.
    virtual void refreshParameter (int index, SubEditorType page) = 0;
    virtual void showTempo (float bpm) = 0;
    // The current slot's route counters of the last block, one per target (196).
    virtual void showRouteCounters (std::span<const int> counters) = 0;
    // The step a step-sequencer slot plays, 0..63.
    virtual void showStepPosition (int slot, int step) = 0;
    // Step k (0..63) of the current step sequencer's pattern, or the whole pattern, changed.
    virtual void refreshStep (int step) = 0;
    virtual void refreshPattern() = 0;
    // The four steps the push keys address, [first, end); (-1, -1) for none.
    virtual void showStepKeys (int firstStep, int endStep) = 0;
    virtual void showModified (bool modified) = 0;
    // The edit history: how many steps an undo (redo) can take back (do again).
    virtual void showEditHistory (int undoSteps, int redoSteps) = 0;
    virtual void clearMidiDeviceLists() = 0;
    virtual void refreshPluginList() = 0;
    // The slot's module type (0..27) for the grid and the editors.
    virtual void setSlotModuleType (int slot, int type) = 0;
    // The type under the grid cursor (27 = none): info label and routing lists.
    virtual void setSelectedModuleType (int type) = 0;
    // Show page type for the slot (-1 = none); moduleTypes holds every slot's type.
    virtual void switchEditor (int slot, const std::array<int, kNumSlots>& moduleTypes, SubEditorType type) = 0;
    // The soft button a was pressed (a = page x 8 + button).
    virtual void showButtonPress (int action) = 0;
    // Redisplay toggle a of the current page with its state.
    virtual void showToggle (int action, bool state) = 0;
    virtual void refreshGridCell (int column, int row) = 0;
    virtual void clearConnectionMarks() = 0;
    // The routing lists of the current slot must be rebuilt from the patch.
    virtual void refreshRoutingViews() = 0;
    virtual void toggleInOutDisplay() = 0;
    virtual void toggleInputList() = 0;
    virtual void toggleOutputList() = 0;
    virtual void showInfoText (const juce::String& text) = 0;
    virtual void showPresetNameEditor (bool visible, int cursor) = 0;
    // The sample rate in use: index 0, 1 or 2 for 48, 96 and 192 kHz.
    virtual void markSampleRate (int index) = 0;
    virtual void showSlotColours (const std::array<Rgb, kNumSlots>& colours) = 0;
    // Overall CPU load 0..1, and each slot's share of the block budget over the last second.
    virtual void showCpuLoad (float load) = 0;
    virtual void showSlotCpuLoads (const std::array<float, kNumSlots>& shares) = 0;
    // The latest scope snapshot of the audio callback; valid only during the call.
    virtual void showScope (const ScopeData& scope) = 0;

    // Two-press prompts: shown at the first press, hidden when performed or cancelled.
    virtual void confirmFactoryReset() = 0;
    virtual void confirmEraseGrid() = 0;
    virtual void hideConfirmation() = 0;

    // Navigation, the type chooser, overlays and the screenshot ------------------------
    // The network page's cursor cell: column 0..63, row 0..1 (limited).
    virtual void setGridCursor (int column, int row) = 0;
    // The legend's next and previous page, wrapping at the page's count.
    virtual void nextPage() = 0;
    virtual void previousPage() = 0;
    // Shows or hides the full-screen module type chooser.
    virtual void showUgTypeEditor (bool visible) = 0;
    // Moves the chooser's cursor by whole columns and rows, wrapping.
    virtual void moveChooserCursor (int columnStep, int rowStep) = 0;
    // Puts the chooser's cursor on the type (27: the first cell).
    virtual void selectChooserType (int type) = 0;
    // The type under the chooser's cursor, -1 on an empty cell.
    virtual int getChooserType() = 0;
    // Texts of the two half-screen overlays; an empty text hides its overlay.
    virtual void setLeftOverlayText (const juce::String& text) = 0;
    virtual void setRightOverlayText (const juce::String& text) = 0;
    // Writes the whole screen to "/tmp/screenshot.png", replacing an older one.
    virtual void saveScreenshot() = 0;
    // Shows a plug-in's own window over the screen, in front of everything, until it is
    // closed or deleted; the page beneath does not change. The window belongs to the
    // plug-in host. Closing hides it and takes it off the screen.
    virtual void showPluginWindow (juce::Component& window) = 0;
    virtual void closePluginWindow() = 0;

    // The front panel ---------------------------------------------------------------------
    // Lights key 0..5 of the key pad (S1, left, down, up, right, S2) for a moment: a
    // navigation button was performed.
    virtual void flashKeyPadKey (int key) = 0;
    // Presses soft button 0..7 of the current page, as a touch on it would.
    virtual void pressSoftButton (int button) = 0;
    // The grid view's window: it shows columns 4 x window to 4 x window + 7 (window 0..14).
    virtual void setGridWindow (int window) = 0;
    virtual int getGridWindow() = 0;
    // The grid marks the 2 x 4 cells the soft buttons address while a shift key is held:
    // 1 the left half of the window, 2 the right half, 0 none.
    virtual void showConnectionHalf (int half) = 0;
    // The preset-name editor's text (16 characters).
    virtual void setPresetNameText (const juce::String& text) = 0;
    // The network page's lists: 0 the modulated parameters (what the current module
    // receives), 1 the modulation targets (what it sends); 2 is the depth page's list. Puts the list's cursor on a row
    // (0..195), or toggles the mark of the row under it and reports the new marks.
    virtual void selectRoutingListRow (int list, int row) = 0;
    virtual void toggleRoutingListMark (int list) = 0;
    // The module page's column index (page x 8 + column) for the module type, as the legend
    // shows it; nothing for an index without a column. The answer depends only on the type
    // and the index, so it may be kept.
    virtual std::optional<EncoderTarget> getModuleEncoderTarget (int moduleType, int index) = 0;

    // The recorder page: its list, trace, status and name editor.
    virtual void showRecorderPage (const RecorderPageView& view) = 0;
};
} // namespace sonavor
