// What the preset store asks of the screen and of the controller that owns it.
#pragma once

#include <juce_core/juce_core.h>

namespace sonavor
{
// The screen side of the preset store: the preset list, the current preset's name and
// number, timed messages and the grid view of a freshly loaded patch. Message thread.
class PresetStoreScreen
{
public:
    virtual ~PresetStoreScreen() = default;

    // The preset names changed: rebuild the preset list from the store's table.
    virtual void presetListChanged() = 0;
    // Highlight the list row of the slot (0..199).
    virtual void selectPresetRow (int slot) = 0;
    // The loaded preset's display name (already padded to at least 16 characters).
    virtual void showPresetName (const juce::String& name) = 0;
    // The loaded preset's slot number, 0..199.
    virtual void showPresetNumber (int slot) = 0;
    // A transient message; durationMs is how long it stays.
    virtual void showMessage (const juce::String& text, int durationMs) = 0;

    // A load has emptied the patch: forget every module tile.
    virtual void clearGridView() = 0;
    // The loaded module of the slot (0..63) sits in grid cell (column, row), each 0..127.
    virtual void placeModuleTile (int slot, int column, int row) = 0;
    // The slot's view must be rebuilt from the loaded patch.
    virtual void slotViewChanged (int slot) = 0;
    // A load is complete: refresh every slot's view and repaint.
    virtual void patchViewChanged() = 0;
};

// The controller side: the state the controller keeps per preset. Message thread.
class PresetStoreOwner
{
public:
    virtual ~PresetStoreOwner() = default;

    // The patch was reset for a load: drop everything that belonged to the old preset.
    virtual void resetPresetState() = 0;
    // The slot (0..63) was loaded: recompute what the controller derives from it.
    virtual void slotLoaded (int slot) = 0;
    // Every slot was loaded: rebuild the route list and the selection.
    virtual void routesLoaded() = 0;
    // The running patch now equals a stored preset.
    virtual void clearPresetModified() = 0;
};
} // namespace sonavor
