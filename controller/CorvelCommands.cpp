// The controller's editing commands: the soft buttons of the network, depth and global
// pages, module type changes, routing edits and parameter changes.
#include "controller/RecordPage.h"
#include "controller/Corvel.h"

#include "controller/PageCommands.h"
#include "controller/SonavorUgException.h"
#include "panel/PanelButtons.h"

namespace sonavor
{
namespace
{
    // Bit masks for the 64-bit key word; presetNameEditing combines both into confirmationMask
    // with a soft button key.
    constexpr std::uint64_t kLeftKey = 1u << 1;     // F2
    constexpr std::uint64_t kRightKey = 1u << 17;   // F18
    // Indexed by the sample rate index 0..2 of switchSampleRate, which builds from it the exact
    // text a successful switch must return, for example index 2 gives "Switched to 192 kHz".
    constexpr int kSampleRatesKhz[] = { 48, 96, 192 };
    // Applied after trailing spaces are trimmed, so a 16-character name followed by spaces is
    // accepted, while 17 visible characters are refused.
    constexpr std::size_t kMaxPresetNameLength = 16;

    // True only for a directory that directly holds at least one .lcp file; the false argument
    // keeps subdirectories out of the search.
    bool hasFactoryPresets (const juce::File& factory)
    {
        return factory.isDirectory() && ! factory.findChildFiles (juce::File::findFiles, false, "*.lcp").isEmpty();
    }
} // namespace

//==============================================================================
// Network page

void Corvel::networkPageAction (int action)
{
    // The press is shown only when runPageCommand reports true, so an action it does not run
    // leaves no feedback.
    if (runPageCommand (SubEditorType::Network, action, false))
        gui.showButtonPress (action);
}

// Unlike the network page, the result is ignored and no button press is shown.
void Corvel::depthPageAction (int action) { runPageCommand (SubEditorType::Depth, action, false); }

// Called only inside editPatch lambdas: the slot is reset before it is given its grid cell, so
// nothing of a previous module in that slot carries over.
void Corvel::placeNewModule (int slot, int column, int row)
{
    engine.resetSlot (slot);
    engine.patch().place (slot, column, row);
}

// A negative chosenType steps the current type by direction (encoder path); a chosenType of 0 or
// more is used as is (chooser path).
void Corvel::changeModuleType (int direction, int chosenType)
{
    const int column = gui.getCursorColumn(), row = gui.getCursorRow();
    int slot = engine.patch().cell (column, row);
    // An empty cell gets a new slot; an occupied cell keeps its slot and only changes type.
    const bool created = ! isSlot (slot);
    if (created)
    {
        slot = PatchEditing::lowestFreeSlot (engine);
        // lowestFreeSlot answers a negative slot when every slot is taken.
        if (slot < 0)
        {
            gui.showMessage ("All 64 module slots are in use", kMessageMs);
            return;
        }
        selectSlot (slot);
    }
    const int oldType = engine.getType (slot);
    const int newType = chosenType >= 0 ? chosenType : gui.stepModuleType (oldType, direction);
    // An invalid type ends the change here; for an empty cell the new slot is already selected but
    // nothing has been placed.
    if (! isModuleType (newType))
        return;
    // Taken before the edit, so the history text still names the old module.
    const auto before = slotName (slot);

    engine.prepareType (newType);
    // Placement happens only for a new slot, so an existing module keeps its cell while
    // createModule rebuilds it with the new type.
    engine.editPatch ([&] {
        if (created)
            placeNewModule (slot, column, row);
        PatchEditing::createModule (engine, slot, newType);
    });
    slotColours[(size_t) slot] = catalog::moduleColour (newType);
    gui.setSlotModuleType (slot, newType);
    // The encoder path keeps the selection and only reopens the module editor when it is already
    // the one showing; the chooser path marks the type and selects the slot.
    if (chosenType < 0)
    {
        if (gui.getCurrentEditorType() == SubEditorType::Proc)
            gui.switchEditor (slot, moduleTypes(), SubEditorType::Proc);
    }
    else
    {
        gui.setSelectedModuleType (newType);
        selectSlot (slot);
    }
    gui.refreshGridCell (column, row);
    // A new cell, or a slot whose old type was not a module type, records "place <name>";
    // otherwise "change <old name> to <short name of the new type>".
    patchEdited (created || ! isModuleType (oldType) ? "place " + slotName (slot)
                                                     : "change " + before + " to " + catalog::moduleShortName (newType));
}

// Direction 0 is never used on this path, since a valid type is always passed as chosenType.
void Corvel::moduleTypeChosen (int type)
{
    if (isModuleType (type))
        changeModuleType (0, type);
}

void Corvel::deleteUnderCursor()
{
    const int slot = cursorSlot();
    if (isSlot (slot))
    {
        // Captured before the delete, while the slot still has its module's name.
        const auto what = "delete " + slotName (slot);
        // What the module owned is freed here, on the message thread, after the workers
        // have left it.
        engine.editPatch ([&] { PatchEditing::deleteModule (engine, slot); });
        // The slot's colour, kept list rows and grid type are reset so a later module in this slot
        // starts from the empty state.
        slotColours[(size_t) slot] = catalog::moduleColour (kNoModule);
        parameterListRows[(size_t) slot] = -1;
        targetListRows[(size_t) slot] = -1;
        gui.setSlotModuleType (slot, kNoModule);
        gui.setSelectedModuleType (kNoModule);
        gui.refreshGridCell (gui.getCursorColumn(), gui.getCursorRow());
        gui.refreshRoutingViews();
        // Only the copy marker is dropped; copiedModule keeps the state taken at copy time, so a
        // paste still works after its source is deleted.
        if (copySlot == slot)
            copySlot = -1;
        patchEdited (what);
    }
    // Runs whether or not anything was deleted, so the selection is always cleared.
    selectSlot (-1);
}

void Corvel::copyUnderCursor()
{
    const int slot = cursorSlot();
    // The old copy is discarded first, so a refused copy leaves nothing to paste.
    copySlot = -1;
    copiedModule.reset();
    if (! isSlot (slot))
    {
        gui.showMessage ("Nothing to copy: this cell is empty", kMessageMs);
        return;
    }
    if (engine.getType (slot) == ModuleType::VST)
    {
        gui.showMessage ("Copy/Paste of VST modules is currently not supported.", kMessageMs);
        return;
    }
    copySlot = slot;
    // The state is taken now, so a paste after loading another preset still pastes
    // what was copied.
    copiedModule = PatchEditing::copyModuleState (engine, slot);
}

void Corvel::pasteAtCursor()
{
    // An absent copy, a VST copy or a stored type that is not a module type all count as nothing
    // to paste.
    if (! copiedModule || copiedModule->type == ModuleType::VST || ! isModuleType (copiedModule->type))
    {
        gui.showMessage ("Nothing to paste: copy a module first", kMessageMs);
        return;
    }
    const int column = gui.getCursorColumn(), row = gui.getCursorRow();
    // Paste only fills an empty cell; it never replaces a module.
    if (isSlot (engine.patch().cell (column, row)))
    {
        gui.showMessage ("Paste is not allowed on this position. Please go to an empty slot on the grid to paste your module.",
                         kMessageMs);
        return;
    }
    const int slot = PatchEditing::lowestFreeSlot (engine);
    if (slot < 0)
    {
        gui.showMessage ("All 64 module slots are in use", kMessageMs);
        return;
    }
    engine.prepareType (copiedModule->type);
    engine.editPatch ([&] {
        placeNewModule (slot, column, row);
        // Routing is cleared before the state is pasted, so the pasted module starts without
        // connections; only the module's own state travels with the copy.
        PatchEditing::clearRouting (engine.patch(), slot);
        PatchEditing::pasteModuleState (engine, slot, *copiedModule);
    });
    // Samples, grain sources, wavetables and scales are read without the engine lock.
    PatchEditing::loadModuleMedia (engine, slot, *copiedModule, mediaLoader());
    slotColours[(size_t) slot] = catalog::moduleColour (copiedModule->type);
    gui.setSlotModuleType (slot, copiedModule->type);
    selectSlot (slot);
    gui.setSelectedModuleType (copiedModule->type);
    gui.refreshGridCell (column, row);
    patchEdited ("paste " + slotName (slot));
}

void Corvel::clearCurrentRouting()
{
    // Both a slot outside the valid range and a slot holding no module count as no selection; the
    // default-routing command applies the same check.
    if (! isSlot (currentSlot) || engine.getType (currentSlot) == kNoModule)
    {
        gui.showMessage ("No module selected", kMessageMs);
        return;
    }
    PatchEditing::clearRouting (engine.patch(), currentSlot);
    gui.refreshRoutingViews();
    patchEdited ("clear routing of " + slotName (currentSlot));
}

void Corvel::defaultCurrentRouting()
{
    if (! isSlot (currentSlot) || engine.getType (currentSlot) == kNoModule)
    {
        gui.showMessage ("No module selected", kMessageMs);
        return;
    }
    PatchEditing::applyDefaultRouting (engine, currentSlot);
    gui.refreshRoutingViews();
    patchEdited ("default routing of " + slotName (currentSlot));
}

void Corvel::eraseGrid()
{
    // Two presses: the first arms and shows the prompt; only a press while armed erases.
    if (! eraseArmed)
    {
        eraseArmed = true;
        gui.confirmEraseGrid();
        armConfirmation (7);
        return;
    }
    engine.editPatch ([&] { PatchEditing::eraseAll (engine); });
    // Every slot's controller-side state is reset to match the erased patch.
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        slotColours[(size_t) slot] = catalog::moduleColour (kNoModule);
        parameterListRows[(size_t) slot] = -1;
        targetListRows[(size_t) slot] = -1;
        gui.setSlotModuleType (slot, kNoModule);
    }
    // As with delete, the copy marker goes but copiedModule stays, so a paste still works after
    // the erase.
    copySlot = -1;
    selectSlotUnderCursor();
    // The armed state, the confirmation mask and the prompt are all cleared once the erase is
    // done.
    eraseArmed = false;
    confirmationMask = 0;
    gui.hideConfirmation();
    gui.refreshRoutingViews();
    patchEdited ("erase the grid");
}

void Corvel::showInfo()
{
    // For an empty cell only the slot and its type are printed; the routing tables are listed only
    // for a valid slot.
    const int slot = cursorSlot();
    const auto& patch = engine.patch();
    juce::String text = "\n";
    text << juce::String::formatted ("selCubeView = %d ", slot) << "\n";
    text << juce::String::formatted ("selUnitGenType = %d ", engine.getType (slot)) << "\n";
    if (isSlot (slot))
    {
        // Each connection is printed as a [from, to] pair, for example follow[3][5] set gives "[3,
        // 5] "; the pairs in both directions are shown.
        for (int i = 0; i < kNumSlots; ++i)
        {
            if (patch.follow[slot][i] != 0)
                text << juce::String::formatted ("[%d, %d] ", slot, i);
            if (patch.follow[i][slot] != 0)
                text << juce::String::formatted ("[%d, %d] ", i, slot);
        }
        text << "\n" << juce::String::formatted ("ovrrActive[%d]=%d ", slot, (int) patch.active[slot]) << "\n";
        text << "modTargets:\n";
        // One line per output, naming each target that output modulates.
        for (int m = 0; m < kMaxOutputs; ++m)
        {
            text << juce::String::formatted ("\t%d: ", m);
            for (int t = 0; t < kNumTargets; ++t)
                if (patch.modTarget[slot][m][t] != 0)
                    text << catalog::targetName (t) << ", ";
            text << "\n";
        }
        text << "modParams: ";
        for (int t = 0; t < kNumTargets; ++t)
            if (patch.modParam[slot][t] != 0)
                text << catalog::targetName (t) << ", ";
        text << "\n" << juce::String::formatted ("isLeader[%d]=%d", slot, (int) patch.isLeader[slot]) << "\n";
        text << "follow: ";
        for (int i = 0; i < kNumSlots; ++i)
            text << juce::String::formatted ("%d ", (int) patch.follow[slot][i]);
    }
    gui.showInfoText (text);
}

//==============================================================================
// Routing lists, connections and parameters

void Corvel::toggleConnectionWith (int slot)
{
    // Needs two different valid slots that both hold modules; anything else is ignored without a
    // message.
    if (! isSlot (currentSlot) || ! isSlot (slot) || slot == currentSlot || engine.getType (slot) == kNoModule
        || engine.getType (currentSlot) == kNoModule)
        return;
    engine.patch().toggleConnection (currentSlot, slot);
    gui.refreshRoutingViews();
    // The state is read after the toggle, so the history text says "connect" when the pair is now
    // connected.
    patchEdited ((engine.patch().isConnected (currentSlot, slot) ? "connect " : "disconnect ") + slotName (currentSlot)
                 + " and " + slotName (slot));
}

void Corvel::modulatedParametersChanged (std::span<const bool> marks, int row)
{
    if (! isSlot (currentSlot))
        return;
    auto& patch = engine.patch();
    // At most kNumTargets marks are copied; targets beyond a shorter span keep their old values.
    for (int t = 0; t < kNumTargets && t < (int) marks.size(); ++t)
        patch.modParam[currentSlot][t] = marks[(size_t) t] ? 1 : 0;
    // The list's scroll row is kept per slot, for getParameterListRow.
    parameterListRows[(size_t) currentSlot] = row;
    patchEdited ("change what " + slotName (currentSlot) + " receives");
}

void Corvel::modulationTargetsChanged (std::span<const bool> marks, int row)
{
    if (! isSlot (currentSlot))
        return;
    auto& patch = engine.patch();
    for (int m = 0; m < kMaxOutputs; ++m)
        for (int t = 0; t < kNumTargets; ++t)
        {
            // Output-major: output 2, target 5 reads marks[2 * kNumTargets + 5]; marks past the
            // span's end leave those targets unchanged.
            const auto i = (size_t) (m * kNumTargets + t);
            if (i < marks.size())
                patch.modTarget[currentSlot][m][t] = marks[i] ? 1 : 0;
        }
    targetListRows[(size_t) currentSlot] = row;
    patchEdited ("change what " + slotName (currentSlot) + " sends");
}

void Corvel::moduleParameterChanged (std::string_view id, int index, double value)
{
    try
    {
        if (! isSlot (currentSlot) || engine.getType (currentSlot) == kNoModule)
        {
            gui.showMessage ("No module selected", kMessageMs);
            return;
        }
        const int type = engine.getType (currentSlot);
        // A refused parameter is turned into a SonavorUgException carrying the module type; only
        // that exception type is caught below, and any other exception leaves this method.
        if (! engine.setParameter (currentSlot, id, index, value))
            throw SonavorUgException (type);
        patchEdited();
    }
    catch (const SonavorUgException& e)
    {
        juce::Logger::writeToLog (juce::String ("Corvel: ") + e.what());
        gui.showMessage (juce::String::formatted ("Module type %d has no parameter ", e.getModuleType())
                             + juce::String (std::string (id)),
                         kMessageMs);
    }
}

//==============================================================================
// Global page

void Corvel::showCurrentPreset()
{
    const int preset = store.getCurrentPreset();
    gui.showPresetNumber (preset);
    gui.showPresetName (store.getCurrentPresetName());
}

void Corvel::selectPreviousPreset()
{
    // With no used presets there is nothing to step to, so the store is left as it is.
    if (store.countUsedPresets() == 0)
        return;
    store.selectPreviousPreset();
    showCurrentPreset();
}

void Corvel::selectNextPreset()
{
    if (store.countUsedPresets() == 0)
        return;
    store.selectNextPreset();
    showCurrentPreset();
}

void Corvel::globalPageAction (int action)
{
    // Looked up in the FX table; toggles are left to globalPageToggle and unknown actions are
    // ignored, while the press is shown for every command that ran.
    const auto* command = PageCommands::find (SubEditorType::FX, action);
    if (command == nullptr || command->toggle)
        return;
    runPageCommand (SubEditorType::FX, action, false);
    gui.showButtonPress (action);
}

void Corvel::writeCurrentPreset()
{
    const auto name = gui.getPresetNameText();
    const int preset = store.getCurrentPreset();
    // A name made only of spaces is refused; the length check counts leading spaces but not
    // trailing ones.
    if (name.trim().isEmpty())
    {
        gui.showMessage (juce::String::formatted ("Preset #%d not written: the name is empty", preset), kMessageMs);
        return;
    }
    if ((std::size_t) name.trimEnd().length() > kMaxPresetNameLength)
    {
        gui.showMessage (juce::String::formatted ("Preset #%d not written: the name is longer than 16 characters", preset),
                         kMessageMs);
        return;
    }
    // The untrimmed text is what gets written.
    store.writeCurrentPreset (name);
    gui.showPresetNumber (preset);
}

void Corvel::factoryResetPressed()
{
    // Two presses driven by the store's armed state: the first calls factoryReset and shows the
    // prompt, and a press while armed calls it again to perform the reset.
    if (! store.isFactoryResetArmed())
    {
        // Without a factory set the reset would only empty the store.
        if (! hasFactoryPresets (store.getFactoryDirectory()))
        {
            gui.showMessage ("No factory presets found. Your presets are unchanged.", kMessageMs);
            return;
        }
        store.factoryReset();
        gui.confirmFactoryReset();
        armConfirmation (5);
        return;
    }
    // The prompt is ended before the outcome is known, so every path of the second press leaves it
    // hidden.
    confirmationMask = 0;
    gui.hideConfirmation();
    // The factory directory is checked again, since it may have changed between presses; if it no
    // longer qualifies, the armed reset is cancelled.
    if (! hasFactoryPresets (store.getFactoryDirectory()))
    {
        store.cancelFactoryReset();
        gui.showMessage ("No factory presets found. Your presets are unchanged.", kMessageMs);
        return;
    }
    // A failed step returns before commitHistory, so no history entry is made.
    if (store.factoryReset() == PresetStore::FactoryResetStep::failed)
    {
        gui.showMessage ("Factory reset failed. Your presets are unchanged.", kMessageMs);
        return;
    }
    commitHistory ("factory reset");
    showCurrentPreset();
}

void Corvel::switchSampleRate (int index)
{
    // A failed switch has already taken the devices back to the rate they ran at; the
    // settings strip holds the reason.
    bool slaveOpened = false, masterOpened = false;
    const auto result = audioSettings->switchToSampleRate (index, slaveOpened, masterOpened);
    const auto switched = juce::String::formatted ("Switched to %d kHz", kSampleRatesKhz[index]);
    // Success needs the master device opened and the exact expected text; any other result counts
    // as a failure, and the marked rate stays as it was.
    if (! masterOpened || result != switched)
    {
        gui.showMessage ("Failed to switch sample rate", kMessageMs);
        return;
    }
    gui.showMessage (switched, kMessageMs);
    gui.markSampleRate (index);
}

void Corvel::globalPageToggle (int action, bool state)
{
    // Marked modified before the lookup, so even a toggle without a command sets the flag.
    setModified (true);
    const auto* command = PageCommands::find (SubEditorType::FX, action);
    if (command != nullptr && command->toggle)
        runPageCommand (SubEditorType::FX, action, state);
}

void Corvel::presetNameEditing (bool state)
{
    editingPresetName = state;
    // Each editing session starts with the name cursor on the first character.
    nameCursor = 0;
    if (state)
    {
        // While editing, encoder 1 is exclusive and the accepted keys are soft button 4 of the
        // current hardware variant plus F2 and F18.
        exclusiveEncoder = 1;
        confirmationMask = softButtonKey (4, gui.getHardwareVariant()) | kLeftKey | kRightKey;
        // Push key 1 switches the case of the character under the cursor.
        pushConfirmationMask = PanelButtons::kPushKeys[1];
    }
    else
    {
        // Leaving the editor sets exclusiveEncoder back to -1 and clears both confirmation masks.
        exclusiveEncoder = -1;
        confirmationMask = 0;
        pushConfirmationMask = 0;
    }
    gui.showPresetNameEditor (state, 0);
}
} // namespace sonavor
