// The panel's keys on the tick: page keys, the plug-in's keys, the shift keys and their
// connection mode, the cursor keys on every page, the soft buttons and the push keys.
#include "controller/ModuleMediaPage.h"
#include "controller/RecordPage.h"
#include "controller/PanelMapping.h"

#include "controller/Corvel.h"
#include "engine/Catalog.h"
#include "panel/PanelButtons.h"

#include <algorithm>
#include <cmath>

namespace sonavor
{
using namespace PanelButtons;

namespace
{
    // Used only by pushKey. Any page type not excluded here counts as a network page, so a new
    // SubEditorType gets the grid's push-key meanings unless it is added to this list.
    bool isNetworkPage (SubEditorType page)
    {
        // Pages 1, 2, 3 and 8 have no page of their own and show the network grid.
        return page != SubEditorType::FX && page != SubEditorType::Depth && page != SubEditorType::Proc
               && page != SubEditorType::Rec && page != SubEditorType::None;
    }
} // namespace

// Besides copying each type's columns, the constructor runs cacheScreenState and
// syncNetworkValues. The encoder dispatch's atomics then hold the current page and grid cursor
// before the first tick.
PanelMapping::PanelMapping (Corvel& controller, CorvelGUI& screen)
    : corvel (controller), gui (screen), engine (controller.getEngine())
{
    // The module pages' columns are constant: kept here, so that the encoder dispatch
    // reads them without asking the screen.
    for (int type = 0; type < kNumModuleTypes; ++type)
    {
        auto& columns = moduleColumns[(size_t) type];
        for (int index = 0; index < kMaxModuleColumns; ++index)
        {
            const auto target = gui.getModuleEncoderTarget (type, index);
            // The first missing target ends the type's columns, so they run unbroken from index 0.
            // The dispatch's bound check against columns.size() relies on this.
            if (! target)
                break;
            ModuleColumn column;
            column.minimum = target->minimum;
            column.maximum = target->maximum;
            column.step = target->step;
            column.parameter = target->parameter;
            column.parameterIndex = target->parameterIndex;
            column.stepOfPattern = target->stepOfPattern;
            // This flag comes from the type's description, so all columns of a type share it. When
            // it is set, moduleParameterStep publishes into pendingWrites and the tick calls the
            // setter, instead of setting the parameter during the block.
            column.onMessageThread = catalog::moduleDescription (type).settersOnMessageThread;
            columns.push_back (std::move (column));
        }
    }
    // This fills the atomics that encoderMoved reads: page, encoder page, plug-in page and name
    // editing. syncNetworkValues seeds encoder columns 0 and 1 with the grid cursor, so the first
    // step continues from where the cursor is.
    cacheScreenState();
    syncNetworkValues();
}

PanelMapping::~PanelMapping() = default;

int PanelMapping::currentSlot() const { return corvel.getCurrentSlot(); }

float PanelMapping::getScreenValue (int slot, int index) const noexcept
{
    // An invalid slot or index, or a slot whose type has fewer columns, reads as 0.
    if (! isSlot (slot) || index < 0 || index >= kScreenColumns)
        return 0.0f;
    const int type = engine.getType (slot);
    if (! isModuleType (type) || index >= (int) moduleColumns[(size_t) type].size())
        return 0.0f;
    const auto& column = moduleColumns[(size_t) type][(size_t) index];
    const float v = (*screenValues)[(size_t) (slot * kScreenColumns + index)].load (std::memory_order_relaxed);
    // setScreenValue stores any value unchecked, so the range is applied on reading. For example,
    // a stored 250 in a column of 1 to 200 reads as 200.
    return std::clamp (v, column.minimum, column.maximum);
}

void PanelMapping::setScreenValue (int slot, int index, float value) noexcept
{
    if (! isSlot (slot) || index < 0 || index >= kScreenColumns)
        return;
    (*screenValues)[(size_t) (slot * kScreenColumns + index)].store (value, std::memory_order_relaxed);
}

bool PanelMapping::isPluginPageShowing()
{
    // plugins may be null; then only the screen's own plug-in editor counts.
    return gui.isPluginEditorShowing() || (plugins != nullptr && plugins->isPluginWindowShowing());
}

float PanelMapping::getRoutingListPosition (int list) const noexcept
{
    // Lists 0 and 1 are the network page's encoder columns 2 and 3. Any other list number reads as
    // 0.
    return list == 0 || list == 1 ? networkValues[(size_t) list + 2].load (std::memory_order_relaxed) : 0.0f;
}

int PanelMapping::rowOf (float position, int rows) noexcept
{
    if (rows <= 0)
        return -1;
    // A position from 0 to 1 scales onto the rows. With 8 rows, 0.5 gives row 4, and 1.0 gives 8,
    // which is clamped to 7. A non-finite position reads as row 0, and a list without rows gives
    // -1.
    const float scaled = std::isfinite (position) ? (float) rows * position : 0.0f;
    return std::clamp ((int) scaled, 0, rows - 1);
}

//==============================================================================
// Key matrix

void PanelMapping::keyMatrixChanged (std::uint64_t oldMask, std::uint64_t newMask)
{
    // Only a press acts: releasing one key while another is held does not repeat the
    // held key's action.
    const auto pressed = newMask & ~oldMask;
    // The four page keys, ORed into one mask.
    std::uint64_t editorKeys = 0;
    for (const auto key : kEditorKeys)
        editorKeys |= key;

    // While any page key is held, every other key is ignored, even a fresh press. Only a new press
    // of a page key switches the page.
    if ((newMask & editorKeys) != 0)
    {
        if ((pressed & editorKeys) != 0)
            editorKey (newMask);
    }
    else if (isPluginPageShowing())
    {
        // Unlike the other branches, every change is forwarded here, releases included.
        sendPluginKeys (oldMask, newMask);
    }
    else if (keyMode == kNormalMode)
    {
        if (pressed != 0)
        {
            // The choice is made from the held keys, not from the key just pressed. The order is
            // S2, then a cursor key (Right, Down, Up, Left in that order), then S1, then the soft
            // buttons.
            if ((newMask & kShift2) != 0)
            {
                keyMode = kShift2Mode;
                // Entering a shift mode: from the next key change on, connectionModeKeys handles
                // the keys until the mode ends.
                gui.showConnectionHalf (2);
            }
            else if (const auto key = newMask & kRight ? kRight
                                      : newMask & kDown ? kDown
                                      : newMask & kUp   ? kUp
                                      : newMask & kLeft ? kLeft
                                                        : 0;
                     key != 0)
            {
                navigate (key);
            }
            else if ((newMask & kShift1) != 0)
            {
                keyMode = kShift1Mode;
                gui.showConnectionHalf (1);
            }
            else
            {
                // Of two held soft buttons only the one with the highest index is pressed.
                for (int button = 7; button >= 0; --button)
                    if ((newMask & kSoftButtons[(size_t) button]) != 0)
                    {
                        gui.pressSoftButton (button);
                        break;
                    }
            }
        }
    }
    else
    {
        connectionModeKeys (oldMask, newMask);
    }
    // Runs after every key change, so an encoder step in the next block already sees the page or
    // mode this key chose.
    cacheScreenState();
}

// The return value reports whether a page key was held. When several are held, the first in
// kEditorKeys order wins. The module key leaves the plug-in window to pageKeyForModule, which
// decides what to do with it.
bool PanelMapping::editorKey (std::uint64_t held)
{
    const auto closeWindow = [this] {
        if (plugins != nullptr && plugins->isPluginWindowShowing())
            plugins->closePluginWindow();
    };
    if ((held & kEditorKeys[0]) != 0)
    {
        closeWindow();
        switchPage (SubEditorType::FX);
    }
    else if ((held & kEditorKeys[1]) != 0)
    {
        closeWindow();
        switchPage (SubEditorType::Network);
    }
    else if ((held & kEditorKeys[2]) != 0)
    {
        pageKeyForModule();
    }
    else if ((held & kEditorKeys[3]) != 0)
    {
        closeWindow();
        switchPage (SubEditorType::Rec);
    }
    else
    {
        return false;
    }
    return true;
}

void PanelMapping::switchPage (SubEditorType page)
{
    // The screen gets every slot's type, not only the current one's.
    std::array<int, kNumSlots> types {};
    for (int slot = 0; slot < kNumSlots; ++slot)
        types[(size_t) slot] = engine.getType (slot);
    // On an empty cell the screen refuses the module page with its own message.
    gui.switchEditor (currentSlot(), types, page);
}

// On a VST slot whose window can be shown, repeated presses alternate: the window opens, the next
// press closes it and shows the module page, and the press after that opens the window again.
void PanelMapping::pageKeyForModule()
{
    if (plugins != nullptr && plugins->isPluginWindowShowing())
    {
        plugins->closePluginWindow();
        switchPage (SubEditorType::Proc);
        return;
    }
    const int slot = currentSlot();
    if (plugins != nullptr && isSlot (slot) && engine.getType (slot) == ModuleType::VST && plugins->canShowPluginWindow (slot))
    {
        plugins->showPluginWindow (slot);
        return;
    }
    switchPage (SubEditorType::Proc);
}

void PanelMapping::sendPluginKeys (std::uint64_t oldMask, std::uint64_t newMask)
{
    if (plugins == nullptr)
        return;
    const int slot = currentSlot();
    // Only keys listed in kPluginKeys reach the plug-in. Each one's change is sent as 1 for down
    // and 0 for up.
    for (const auto& key : kPluginKeys)
        if (((oldMask ^ newMask) & key.key) != 0)
            plugins->pluginKeyEvent (slot, key.number, (newMask & key.key) != 0 ? 1.0f : 0.0f);
}

void PanelMapping::connectionModeKeys (std::uint64_t oldMask, std::uint64_t newMask)
{
    // The soft buttons address 2 x 4 cells of the visible window: the upper row of buttons
    // row 0, the lower row row 1; S2 the right half of the window.
    const auto pressed = newMask & ~oldMask;
    // Undo and redo exist only in S1 mode. In S2 mode the cursor keys do nothing here.
    if (keyMode == kShift1Mode)
        historyKeys (pressed);
    // For example, in S2 mode soft button 6 addresses column firstColumn + 2, where firstColumn is
    // the window's first column plus 4, on row 1.
    const int firstColumn = gui.getGridWindow() * GridCursor::kWindowStep + (keyMode == kShift2Mode ? 4 : 0);
    for (int button = 0; button < 8; ++button)
    {
        if ((pressed & kSoftButtons[(size_t) button]) == 0)
            continue;
        const int slot = engine.patch().cell (firstColumn + button % 4, button < 4 ? 0 : 1);
        if (isSlot (slot))
            corvel.toggleConnectionWith (slot);
    }
    const auto shift = keyMode == kShift1Mode ? kShift1 : kShift2;
    // The mode lasts until both its shift key and every soft button are up. Releasing the shift
    // while a button is still held keeps the mode until that button is released too.
    if ((newMask & kAllSoftButtons) == 0 && (newMask & shift) == 0)
    {
        keyMode = kNormalMode;
        gui.showConnectionHalf (0);
    }
}

//==============================================================================
// Cursor keys

void PanelMapping::navigate (std::uint64_t key)
{
    // Numbered 1 to 4 for Left, Down, Up and Right.
    gui.flashKeyPadKey (key == kLeft ? 1 : key == kDown ? 2 : key == kUp ? 3 : 4);
    if (chooserOpen)
    {
        // Right and Down move the chooser cursor by +1, Left and Up by -1, on their own axis.
        gui.moveChooserCursor (key == kRight ? 1 : key == kLeft ? -1 : 0, key == kDown ? 1 : key == kUp ? -1 : 0);
        return;
    }
    const auto page = gui.getCurrentEditorType();
    const bool sideways = key == kLeft || key == kRight;
    const int direction = key == kLeft ? -1 : 1;
    // While a preset name is edited, sideways keys move the name cursor instead of changing the
    // page.
    if (page == SubEditorType::FX && corvel.isEditingPresetName())
    {
        if (sideways)
            moveNameCursor (direction);
        else
            toggleSecondBank();
        return;
    }
    switch (page)
    {
        case SubEditorType::FX:
            if (sideways)
                changePage (direction);
            else
                toggleSecondBank();
            break;
        case SubEditorType::Proc:
            if (sideways)
                changePage (direction);
            else if (! (isSlot (currentSlot()) && engine.getType (currentSlot()) == ModuleType::STE
                        && gui.getCurrentEncoderPage() >= 1))
                toggleSecondBank();   // a step sequencer's step pages have no second bank
            break;
        case SubEditorType::Rec:
        {
            // Sideways keys rename, or change the page and select the list entry. Up and Down step
            // the channel.
            auto& recordPage = corvel.getRecordPage();
            if (sideways && recordPage.isRenaming())
                recordPage.moveNameCursor (direction);
            else if (sideways)
            {
                changePage (direction);
                recordPage.selectListEntry();
            }
            else
                recordPage.stepChannel (key == kUp ? -1 : 1);
            break;
        }
        // The cursor keys have no use on these pages.
        case SubEditorType::Depth:
        case SubEditorType::None:
            break;
        default:
            moveGridCursor (key);
            break;
    }
}

void PanelMapping::moveGridCursor (std::uint64_t key)
{
    // GridCursor moves the window along with the cursor when it leaves it.
    GridCursor cursor { gui.getCursorColumn(), gui.getCursorRow(), gui.getGridWindow() };
    if (key == kRight)
        cursor.moveRight();
    else if (key == kLeft)
        cursor.moveLeft();
    else if (key == kUp)
        cursor.moveUp();
    else
        cursor.moveDown();
    showGridCursor (cursor);
    // Keeps encoder columns 0 and 1 on the new cursor, so the next turn continues from it.
    syncNetworkValues();
}

void PanelMapping::showGridCursor (const GridCursor& cursor)
{
    // The cursor is set before the slot is selected, and the type is read after the selection, so
    // the type shown is that of the new selection.
    gui.setGridCursor (cursor.column, cursor.row);
    gui.setGridWindow (cursor.window);
    // Every cursor move selects the module under the cursor (none on an empty cell).
    corvel.selectSlotUnderCursor();
    gui.setSelectedModuleType (corvel.getCurrentSlotType());
    gui.refreshRoutingViews();
}

void PanelMapping::changePage (int direction)
{
    // A new page always starts on its first bank.
    secondBank.store (false, std::memory_order_relaxed);
    if (direction < 0)
        gui.previousPage();
    else
        gui.nextPage();
}

void PanelMapping::toggleSecondBank()
{
    secondBank.store (! secondBank.load (std::memory_order_relaxed), std::memory_order_relaxed);
}

void PanelMapping::moveNameCursor (int direction)
{
    // Adding kNameLength keeps the sum non-negative, so the cursor wraps: at 0, moving left gives
    // kNameLength - 1. syncNameCharacter then sets the encoder to the character now under the
    // cursor.
    const int cursor = (corvel.getPresetNameCursor() + direction + kNameLength) % kNameLength;
    corvel.setPresetNameCursor (cursor);
    syncNameCharacter();
}

void PanelMapping::historyKeys (std::uint64_t pressed)
{
    // S1 held: left takes the last edit back, right does it again, on every page. The
    // cursor keys have no other meaning while a shift key is held.
    if ((pressed & kLeft) != 0)
        corvel.undoEdit();
    else if ((pressed & kRight) != 0)
        corvel.redoEdit();
}

//==============================================================================
// Push keys

void PanelMapping::pushKeysChanged (std::uint64_t oldMask, std::uint64_t newMask)
{
    if (isPluginPageShowing())
    {
        if (plugins != nullptr)
            for (int position = 0; position < 4; ++position)
            {
                const auto key = kPushKeys[(size_t) position];
                if (((oldMask ^ newMask) & key) != 0)
                    plugins->pluginKeyEvent (currentSlot(), kFirstPushKeyNumber + position, (newMask & key) != 0 ? 1.0f : 0.0f);
            }
        return;
    }
    const auto pressed = newMask & ~oldMask;
    // Of several keys pressed at once, only the lowest position acts.
    for (int position = 0; position < 4; ++position)
        if ((pressed & kPushKeys[(size_t) position]) != 0)
        {
            pushKey (position);
            break;
        }
    cacheScreenState();
}

void PanelMapping::pushKey (int position)
{
    if (chooserOpen)
    {
        // Keys 0 and 1 both take the chosen type. Keys 2 and 3 do nothing while the chooser is
        // open.
        if (position == 0 || position == 1)
            takeChosenType();
        return;
    }
    const auto page = gui.getCurrentEditorType();
    const int legendPage = gui.getCurrentEncoderPage();
    if (page == SubEditorType::FX)
    {
        // Both keys act only on legend page 0. Key 1 acts only while a name is being edited.
        if (position == 0 && legendPage == 0)
            loadPresetAtListPosition();
        else if (position == 1 && legendPage == 0 && corvel.isEditingPresetName())
            toggleNameCase();
    }
    else if (page == SubEditorType::Proc)
    {
        // The step sequencer's step pages: the four keys toggle the page's four steps.
        const int slot = currentSlot();
        if (isSlot (slot) && engine.getType (slot) == ModuleType::STE && legendPage >= 1)
            corvel.modulePageAction (legendPage * gui.getNumEncodersPerPage() + position);
        else
            corvel.getModuleMediaPage().pushKey (position, legendPage);
    }
    else if (page == SubEditorType::Rec)
    {
        corvel.getRecordPage().pushKey (position, legendPage);
    }
    else if (isNetworkPage (page))
    {
        switch (position)
        {
            case 0: openChooser(); break;
            case 1: pageKeyForModule(); break;
            case 2: gui.toggleRoutingListMark (0); break;
            case 3: gui.toggleRoutingListMark (1); break;
            default: break;
        }
    }
}

void PanelMapping::openChooser()
{
    const int slot = engine.patch().cell (gui.getCursorColumn(), gui.getCursorRow());
    // The chooser starts on the type under the cursor, or on kNoModule for an empty cell.
    gui.selectChooserType (isSlot (slot) ? engine.getType (slot) : kNoModule);
    gui.showUgTypeEditor (true);
    chooserOpen = true;
    // While the chooser is open only the cursor keys and push keys 0 and 1 count.
    corvel.setConfirmationMasks (kNavigationKeys, kPushKeys[0] | kPushKeys[1]);
}

void PanelMapping::takeChosenType()
{
    // Read before the chooser is closed. A value that is not a module type (kNoModule) only closes
    // it.
    const int type = gui.getChooserType();
    closeChooser();
    if (isModuleType (type))
        corvel.moduleTypeChosen (type);
}

void PanelMapping::closeChooser()
{
    gui.showUgTypeEditor (false);
    chooserOpen = false;
    // Clears the limits that openChooser set.
    corvel.setConfirmationMasks (0, 0);
}

void PanelMapping::confirmationCancelled()
{
    // Unlike closeChooser, this leaves the confirmation masks alone.
    if (chooserOpen)
    {
        gui.showUgTypeEditor (false);
        chooserOpen = false;
    }
}

void PanelMapping::loadPresetAtListPosition()
{
    const int row = rowOf (presetListPosition.load (std::memory_order_relaxed), kPresetListRows);
    const auto& names = corvel.getPresetStore().getPresetNames();
    // A free slot holds nothing to load.
    if (row >= 0 && row < (int) names.size() && names[(size_t) row].isNotEmpty())
        corvel.setCurrentPreset ((float) row);
}

// Padded with spaces to kNameLength characters, so a cursor anywhere in the name indexes a real
// character.
juce::String PanelMapping::presetNameText() { return gui.getPresetNameText().paddedRight (' ', kNameLength); }

void PanelMapping::toggleNameCase()
{
    auto text = presetNameText();
    const int cursor = corvel.getPresetNameCursor();
    const auto c = text[cursor];
    const auto swapped = juce::CharacterFunctions::isUpperCase (c) ? juce::CharacterFunctions::toLowerCase (c)
                                                                   : juce::CharacterFunctions::toUpperCase (c);
    // A character without case, such as a digit or a space, leaves the name unchanged.
    if (swapped == c)
        return;
    gui.setPresetNameText (text.substring (0, cursor) + juce::String::charToString (swapped) + text.substring (cursor + 1));
}

void PanelMapping::syncNameCharacter()
{
    const auto c = juce::CharacterFunctions::toLowerCase (presetNameText()[corvel.getPresetNameCursor()]);
    const int index = juce::String (kNameCharacters).indexOfChar (c);
    // A character the selector does not offer reads as a space.
    nameCharacter.store ((float) (index >= 0 ? index : 36), std::memory_order_relaxed);
}

void PanelMapping::syncNetworkValues()
{
    networkValues[0].store ((float) gui.getCursorColumn(), std::memory_order_relaxed);
    networkValues[1].store ((float) gui.getCursorRow(), std::memory_order_relaxed);
}

//==============================================================================
// Tick

void PanelMapping::cacheScreenState()
{
    // These copies are what encoderMoved reads during the audio block instead of asking the
    // screen.
    editorType.store ((int) gui.getCurrentEditorType(), std::memory_order_relaxed);
    encoderPage.store (gui.getCurrentEncoderPage(), std::memory_order_relaxed);
    pluginPageShowing.store (isPluginPageShowing(), std::memory_order_relaxed);
    const bool editing = corvel.isEditingPresetName();
    editingName.store (editing, std::memory_order_relaxed);
    // Only the transition into editing starts a name edit; staying in editing does not restart it.
    if (editing && ! wasEditingName)
        startNameEdit();
    wasEditingName = editing;
}

void PanelMapping::startNameEdit()
{
    // The editor works on all 16 characters, the blanks at the end included.
    gui.setPresetNameText (presetNameText());
    syncNameCharacter();
}

void PanelMapping::tick()
{
    // The order is screen state first, then encoder results, then queued column writes, then
    // plug-in encoder events.
    cacheScreenState();
    applyEncoderChanges();
    applyPendingWrites();
    deliverPluginEncoders();
}

void PanelMapping::applyEncoderChanges()
{
    // take() clears the flag, so many steps since the last tick end in a single row selection.
    if (presetListChanged.take())
        gui.selectPresetRow (rowOf (presetListPosition.load (std::memory_order_relaxed), kPresetListRows));

    if (nameCharacterChanged.take() && corvel.isEditingPresetName())
    {
        // The encoder's float is rounded and clamped to a valid character index before it replaces
        // the character under the cursor. The change is applied only if the name is still being
        // edited.
        const int index = std::clamp ((int) std::lround (nameCharacter.load (std::memory_order_relaxed)), 0, kNumNameCharacters - 1);
        auto text = presetNameText();
        const int cursor = corvel.getPresetNameCursor();
        gui.setPresetNameText (text.substring (0, cursor) + juce::String::charToString ((juce::juce_wchar) kNameCharacters[index])
                               + text.substring (cursor + 1));
    }

    const bool columnChanged = networkValueChanged[0].take();
    const bool rowChanged = networkValueChanged[1].take();
    if (columnChanged || rowChanged)
    {
        GridCursor cursor { gui.getCursorColumn(), gui.getCursorRow(), gui.getGridWindow() };
        if (columnChanged)
            cursor.moveToColumn ((int) std::lround (networkValues[0].load (std::memory_order_relaxed)));
        if (rowChanged)
            cursor.row = std::clamp ((int) std::lround (networkValues[1].load (std::memory_order_relaxed)), 0, GridCursor::kRows - 1);
        // A step that leaves the rounded column and row unchanged (3.4 when the cursor is on
        // column 3) neither moves the cursor nor reselects the slot.
        if (cursor.column != gui.getCursorColumn() || cursor.row != gui.getCursorRow())
            showGridCursor (cursor);
    }
    else if (std::lround (networkValues[0].load (std::memory_order_relaxed)) != gui.getCursorColumn()
             || std::lround (networkValues[1].load (std::memory_order_relaxed)) != gui.getCursorRow())
    {
        // The cursor moved some other way (a touch on the screen): the encoders go on from there.
        syncNetworkValues();
    }

    for (int list = 0; list < 2; ++list)
        if (networkValueChanged[(size_t) list + 2].take())
            gui.selectRoutingListRow (list, rowOf (getRoutingListPosition (list), kRoutingListRows));
    if (depthListChanged.take())
        gui.selectRoutingListRow (2, rowOf (depthListPosition.load (std::memory_order_relaxed), kRoutingListRows));
}

void PanelMapping::applyPendingWrites()
{
    for (auto& pending : pendingWrites)
    {
        const auto word = pending.take();
        if (! word)
            continue;
        // The write is dropped if the slot's type has changed since it was published, or if the
        // column no longer exists.
        const auto [slot, type, index, value] = ColumnWrite::fromWord (*word);
        if (! isSlot (slot) || ! isModuleType (type) || engine.getType (slot) != type || index < 0
            || index >= (int) moduleColumns[(size_t) type].size())
            continue;
        const auto& column = moduleColumns[(size_t) type][(size_t) index];
        if (column.parameter.empty())
        {
            // Screen values exist only for the first kScreenColumns columns. A write beyond them
            // is dropped.
            if (index < kScreenColumns)
                (*screenValues)[(size_t) (slot * kScreenColumns + index)].store (value, std::memory_order_relaxed);
        }
        else
            engine.setParameter (slot, column.parameter, column.parameterIndex, value);
        // Marks the column changed so that its value is redisplayed.
        corvel.markParameterChanged (index);
    }
}

void PanelMapping::deliverPluginEncoders()
{
    // The slot is read when the queue is drained, not when the turn happened. Events are dropped
    // while plugins is null.
    pluginEvents.drain ([this] (const PluginEncoderEvent& event) {
        if (plugins != nullptr)
            plugins->pluginEncoderEvent (currentSlot(), event.encoder, event.increment);
    });
}
} // namespace sonavor
