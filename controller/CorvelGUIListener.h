// The events the main screen reports to the controller, and the queries it answers.
#pragma once

#include "controller/SubEditorType.h"
#include "engine/EngineConstants.h"

#include <juce_core/juce_core.h>

#include <span>
#include <string_view>

namespace sonavor
{
class Sonavor;

// Implemented by the controller. Message thread.
class CorvelGUIListener
{
public:
    virtual ~CorvelGUIListener() = default;

    // Soft buttons: a = button page x 8 + button 0..7 ---------------------------------
    virtual void globalPageAction (int action) = 0;
    virtual void globalPageToggle (int action, bool state) = 0;
    virtual void depthPageAction (int action) = 0;
    virtual void networkPageAction (int action) = 0;
    virtual void modulePageAction (int action) = 0;
    virtual void modulePageToggle (int action, bool state) = 0;
    // Any page's soft button through the table of page commands (a toggle's new state in
    // state), and the light the controller keeps for it.
    virtual void pageCommand (SubEditorType page, int action, bool state) {}
    virtual bool pageCommandLight (SubEditorType page, int action) { return false; }
    // The value of the record page's parameter index (page x 8 + column).
    virtual float recordPageValue (int index) { return 0.0f; }

    // Selection and module types ------------------------------------------------------
    // Slot 0..63, -1 for none.
    virtual void selectSlot (int slot) = 0;
    virtual void selectSlotUnderCursor() = 0;
    // The type chooser's choice (0..26) for the cursor cell.
    virtual void moduleTypeChosen (int type) = 0;

    // The step editor's 64 values of the current step sequencer's active pattern.
    virtual void stepPatternEdited (std::span<const float> values) = 0;

    // Values: a stored parameter of the current slot's module (catalog id and index).
    virtual void moduleParameterChanged (std::string_view id, int index, double value) = 0;

    // Routing lists of the network page -------------------------------------------------
    // One mark per target (196); row is the list's scroll row, kept per slot.
    virtual void modulatedParametersChanged (std::span<const bool> marks, int row) = 0;
    // One mark per output and target (24 x 196, output-major).
    virtual void modulationTargetsChanged (std::span<const bool> marks, int row) = 0;
    // Name of output k of the current slot's type; empty past its outputs.
    virtual juce::String getOutputName (int output) = 0;
    virtual int getParameterListRow (int slot) = 0;
    virtual int getTargetListRow (int slot) = 0;

    // Presets -------------------------------------------------------------------------
    // Selects preset slot 0..199 (truncated); the next tick loads it.
    virtual void setCurrentPreset (float slot) = 0;
    virtual void selectPreviousPreset() = 0;
    virtual void selectNextPreset() = 0;
    // The display names of the 200 preset slots, "" for a free slot (the preset list).
    virtual juce::StringArray getPresetNames() { return {}; }

    // Undo and redo of patch edits; each returns false when there is nothing to undo/redo.
    virtual bool undoEdit() = 0;
    virtual bool redoEdit() = 0;

    // MIDI ports: the entry listId (listIndex for a slot, 0 = no device) named name of the
    // global or the current slot's device list was chosen; "" is no device.
    virtual void globalMidiInputChosen (int listId, const juce::String& name) = 0;
    virtual void globalMidiOutputChosen (int listId, const juce::String& name) = 0;
    virtual void slotMidiInputChosen (int listIndex, const juce::String& name) = 0;
    virtual void slotMidiOutputChosen (int listIndex, const juce::String& name) = 0;

    // Flags and queries -----------------------------------------------------------------
    virtual bool isModified() = 0;
    virtual void setModified (bool modified) = 0;
    virtual void setFlashConnections (bool on) = 0;
    virtual int getCurrentSlot() = 0;
    virtual int getCurrentSlotType() = 0;
    virtual Sonavor& getEngine() = 0;
    // Label of an occupied grid cell; empty for a slot outside 0..63 or a type above 26.
    virtual juce::String getGridCellLabel (int type, int slot) = 0;
};
} // namespace sonavor
