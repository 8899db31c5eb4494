// The preset store: 200 numbered preset files beside the executable, their names, the
// current and loaded preset, loading, saving, stepping and the factory reset.
#pragma once

#include "presets/AtomicFileWriter.h"
#include "presets/PresetFileLoader.h"
#include "presets/PresetReaderV4.h"
#include "presets/PresetReaderV5.h"
#include "presets/PresetStoreListeners.h"
#include "presets/PresetWriter.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace sonavor
{
class Sonavor;

// Owned by the controller, which delegates its preset operations here. Everything runs
// on the message thread; a load builds the new patch beside the running one and hands it
// to the audio thread whole (Sonavor::replacePatch), so no block is skipped.
class PresetStore
{
public:
    static constexpr int kNumPresets = 200;
    static constexpr int kNameLength = 16;   // names are padded to at least this length
    static constexpr int kMessageMs = 1000;  // how long the store's screen messages stay

    enum class FactoryResetStep { armed, done, failed };

    // baseDirectory holds "presets" and "factory" (the executable's directory on the
    // device; tests pass a temporary one). fileLoader receives the files a preset names;
    // fileWriter writes every preset file (tests substitute one that fails).
    PresetStore (Sonavor& engine, PresetStoreScreen& screen, PresetStoreOwner& owner,
                 const juce::File& baseDirectory = executableDirectory(),
                 PresetFileLoader& fileLoader = pathRecordingLoader(), AtomicFileWriter* fileWriter = nullptr);

    // The directory that holds the program's executable file.
    static juce::File executableDirectory();
    // The name padded on the right with spaces to 16 characters; longer names stay whole.
    static juce::String padName (const juce::String& name);

    // Start-up: creates "presets" and "factory" when missing, scans the store and makes
    // slot 0 the current preset (the next updateLoadedPreset loads it).
    void initialise();

    juce::File getPresetDirectory() const { return presetDirectory; }
    juce::File getFactoryDirectory() const { return factoryDirectory; }
    int getNumPresets() const noexcept { return kNumPresets; }
    const std::array<juce::File, kNumPresets>& getPresetFiles() const noexcept { return presetFiles; }
    // Display names; the empty string marks a free slot.
    const std::array<juce::String, kNumPresets>& getPresetNames() const noexcept { return presetNames; }
    juce::String getCurrentPresetName() const;
    int countUsedPresets() const;
    int findFreePresetSlot() const;

    // The selected slot (-1 before initialise) and the slot last handed to the loader (-1
    // until the first load).
    int getCurrentPreset() const noexcept { return currentPreset; }
    int getLoadedPreset() const noexcept { return loadedPreset; }
    // Selects a slot for loading; the value is truncated and limited to 0..199, a value
    // that is not a number is ignored. The next updateLoadedPreset loads it.
    void setCurrentPreset (float slot);
    // The controller's tick: loads the current preset when it is not the loaded one and
    // remembers it as loaded whether or not the load succeeded. True when it loaded.
    bool updateLoadedPreset();
    // True once after each successful loadPresetSlot; any thread.
    bool takePresetLoaded() noexcept { return presetLoaded.exchange (0) != 0; }

    // Rebuilds the table from the preset directory; writes default.lcp from the running
    // patch when it is missing or unreadable and copies it to slot 0 when no slot holds a
    // readable preset. A file in a slot's or the default's place that is not a readable
    // preset is first renamed to "NNN.lcp.unreadable" (never overwritten), logged, and
    // said on the screen at the next load.
    void scanPresets();
    // True when the file is a version 4 or version 5 preset; name receives its name.
    bool readPresetHeader (const juce::File& file, juce::String& name);
    // Reads the whole file, reads the body into a reset patch beside the running one
    // (decoding the media and building the plug-ins it names there), switches the engine
    // over to it, then refreshes the controller's and the screen's view of every slot.
    // False when the file is missing, not a preset or its body is malformed (the patch
    // then keeps what was read before the fault, the views show it, wasPartlyRead() is
    // true and a log line says so).
    bool loadPreset (const juce::File& file, juce::String& name);
    // loadPreset on a preset image already in memory; source names it in log lines.
    bool loadPresetImage (const juce::MemoryBlock& image, const juce::String& source, juce::String& name);
    // The running patch as the writer stores it, under the name; false when it cannot be
    // encoded (image then holds a partial encoding).
    bool encodePatch (const juce::String& name, juce::MemoryOutputStream& image);
    // Loads slot 0..199 (other values are limited to that range) and shows its name and
    // number. False when the load failed; a file that is there but unreadable is then
    // named in a message and nothing else changes. A preset read only in part shows its
    // name, number and what was read, says so in a message, stays marked as changed and
    // gives false.
    bool loadPresetSlot (int slot);
    // True when the last load read the header but not the whole body.
    bool wasPartlyRead() const noexcept { return partlyRead; }
    // Writes the running patch with the name; the old file stays intact on any failure.
    bool savePreset (const juce::File& file, const juce::String& name);

    // Menu commands ----------------------------------------------------------------
    // Saves into the current slot under editedName (the preset-name editor's text).
    bool writeCurrentPreset (const juce::String& editedName);
    // Saves into the first free slot as "new<slot>" and makes it the current preset.
    bool writePresetToNewSlot();
    // Make the previous (next) used slot current, wrapping around; with no used slot
    // nothing changes.
    void selectPreviousPreset() { selectUsedPreset (-1); }
    void selectNextPreset() { selectUsedPreset (1); }
    // First call arms; the second replaces the store by the factory set, rescans and
    // reloads the current preset. A failed reset keeps the old store.
    FactoryResetStep factoryReset();
    // Any other key: the next factoryReset arms again.
    void cancelFactoryReset() noexcept { factoryResetArmed = false; }
    bool isFactoryResetArmed() const noexcept { return factoryResetArmed; }

    // For the self-tests: the writer's per-chunk statistics and the engine.
    PresetWriterV5& getWriter() noexcept { return writer; }
    Sonavor& getEngine() noexcept { return engine; }

private:
    void selectUsedPreset (int direction);
    void placeLoadedModules();
    bool saveIntoSlot (int slot, const juce::String& name);

    Sonavor& engine;
    PresetStoreScreen& screen;
    PresetStoreOwner& owner;
    juce::File presetDirectory, factoryDirectory;
    PresetReaderV4 readerV4;
    PresetReaderV5 readerV5;
    PresetWriterV5 writer;
    AtomicFileWriter defaultFileWriter;
    AtomicFileWriter& fileWriter;

    std::array<juce::File, kNumPresets> presetFiles;
    std::array<juce::String, kNumPresets> presetNames;
    int currentPreset = -1;
    int loadedPreset = -1;
    bool factoryResetArmed = false;
    bool partlyRead = false;
    juce::String damageNotice;  // what the last scan set aside, for the screen
    std::atomic<int> presetLoaded { 0 };
};
} // namespace sonavor
