// The preset store's table, loading, saving, stepping and factory reset.
#include "presets/PresetStore.h"

#include "engine/Sonavor.h"
#include "presets/DirectoryReplace.h"
#include "presets/PatchReset.h"
#include "presets/PresetException.h"
#include "presets/RegularFile.h"

#include <cstdio>

#include <cmath>

namespace sonavor
{
namespace
{
    constexpr const char* kExtension = ".lcp";

    bool isPresetSlot (int slot) noexcept { return slot >= 0 && slot < PresetStore::kNumPresets; }

    juce::String slotFileName (int slot) { return juce::String::formatted ("%03d", slot) + kExtension; }

    // How long the messages about damaged presets stay: they may come at start-up, while
    // the screen is still appearing.
    constexpr int kDamageMessageMs = 5000;

    // A file in the store's place that is no readable preset is never overwritten: it is
    // renamed to "NNN.lcp.unreadable" (or "...unreadable-2", -3, ... when that name is
    // taken), a name the store does not list, and the new name is returned. An empty
    // File when even the rename fails.
    juce::File moveAside (const juce::File& file)
    {
        for (int attempt = 1; attempt < 1000; ++attempt)
        {
            const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable"
                                                    + (attempt == 1 ? juce::String() : "-" + juce::String (attempt)));
            if (aside.exists() || aside.isSymbolicLink())
                continue;
            return ::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0 ? aside : juce::File();
        }
        return {};
    }
} // namespace

PresetStore::PresetStore (Sonavor& engineToUse, PresetStoreScreen& screenToUse, PresetStoreOwner& ownerToUse,
                          const juce::File& baseDirectory, PresetFileLoader& fileLoader, AtomicFileWriter* writerToUse)
    : engine (engineToUse),
      screen (screenToUse),
      owner (ownerToUse),
      presetDirectory (baseDirectory.getChildFile ("presets")),
      factoryDirectory (baseDirectory.getChildFile ("factory")),
      readerV4 (fileLoader),
      readerV5 (fileLoader),
      fileWriter (writerToUse != nullptr ? *writerToUse : defaultFileWriter)
{
    for (int slot = 0; slot < kNumPresets; ++slot)
        presetFiles[(size_t) slot] = presetDirectory.getChildFile (slotFileName (slot));
}

juce::File PresetStore::executableDirectory()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
}

juce::String PresetStore::padName (const juce::String& name)
{
    return name.paddedRight (' ', kNameLength);
}

void PresetStore::initialise()
{
    if (! presetDirectory.isDirectory() && ! presetDirectory.createDirectory())
        juce::Logger::writeToLog ("PresetStore: could not create [" + presetDirectory.getFullPathName() + "]");
    scanPresets();
    if (! factoryDirectory.isDirectory() && ! factoryDirectory.createDirectory())
        juce::Logger::writeToLog ("PresetStore: could not create [" + factoryDirectory.getFullPathName() + "]");
    currentPreset = 0;
}

//==============================================================================
// The table

juce::String PresetStore::getCurrentPresetName() const
{
    return isPresetSlot (currentPreset) ? presetNames[(size_t) currentPreset] : juce::String();
}

int PresetStore::countUsedPresets() const
{
    int used = 0;
    for (const auto& name : presetNames)
        used += name.isNotEmpty() ? 1 : 0;
    return used;
}

int PresetStore::findFreePresetSlot() const
{
    for (int slot = 0; slot < kNumPresets; ++slot)
        if (presetNames[(size_t) slot].isEmpty())
            return slot;
    return -1;
}

void PresetStore::scanPresets()
{
    if (! presetDirectory.isDirectory())
        return;

    const auto blankName = padName ({});
    const auto defaultFile = presetDirectory.getChildFile (juce::String ("default") + kExtension);
    juce::String name;
    // A file that is there but unreadable is moved aside first, so nothing written later
    // (a fresh default, the copy into slot 0, a save into a slot the list shows as free)
    // ever replaces it.
    int setAside = 0;
    const auto setAsideIfUnreadable = [this, &name, &setAside] (const juce::File& file, const juce::String& label) {
        if (! (file.exists() || file.isSymbolicLink()) || readPresetHeader (file, name))
            return true;
        const auto aside = moveAside (file);
        if (aside == juce::File())
        {
            juce::Logger::writeToLog ("scanPresets: [" + file.getFullPathName() + "] is no readable preset and could not be moved aside");
            return false;
        }
        juce::Logger::writeToLog ("scanPresets: [" + file.getFullPathName() + "] is no readable preset; kept as [" + aside.getFullPathName() + "]");
        damageNotice = ++setAside == 1 ? label + " could not be read; kept as " + aside.getFileName()
                                       : juce::String (setAside) + " preset files could not be read; kept as NNN.lcp.unreadable";
        return true;
    };
    if (! setAsideIfUnreadable (defaultFile, "The default preset")
        || (! readPresetHeader (defaultFile, name) && ! savePreset (defaultFile, blankName)))
    {
        juce::Logger::writeToLog ("scanPresets: could not write [" + defaultFile.getFullPathName() + "]");
        return;
    }

    bool found = false;
    bool slotZeroTaken = false;
    for (int slot = 0; slot < kNumPresets; ++slot)
    {
        presetFiles[(size_t) slot] = presetDirectory.getChildFile (slotFileName (slot));
        const auto& file = presetFiles[(size_t) slot];
        if (! setAsideIfUnreadable (file, "Preset #" + juce::String (slot)) && slot == 0)
            slotZeroTaken = true;
        if (readPresetHeader (file, name))
        {
            presetNames[(size_t) slot] = padName (name);
            found = true;
        }
        else
        {
            presetNames[(size_t) slot] = {};
        }
    }

    if (! found && slotZeroTaken)
        juce::Logger::writeToLog ("scanPresets: the default preset is not copied over [" + presetFiles[0].getFullPathName() + "]");
    else if (! found)
    {
        // A slot is named only when its file is there, so the table never lists a preset
        // that cannot be loaded.
        juce::MemoryBlock image;
        juce::String refusal;
        if (readRegularFile (defaultFile, kMaxPresetFileBytes, image, refusal)
            && fileWriter.write (presetFiles[0], image.getData(), image.getSize()))
            presetNames[0] = blankName;
        else
            juce::Logger::writeToLog ("scanPresets: could not copy the default preset to [" + presetFiles[0].getFullPathName() + "]");
    }
    screen.presetListChanged();
}

//==============================================================================
// Loading

bool PresetStore::readPresetHeader (const juce::File& file, juce::String& name)
{
    // A FIFO or device in the store's place is no preset: opening it must not hang the scan.
    RegularFileInputStream fileStream (file);
    if (! fileStream.openedOk())
        return false;
    // The readers take the header byte by byte; a foreign file without zero bytes would
    // otherwise cost one read call per byte.
    juce::BufferedInputStream stream (fileStream, 4096);
    return readerV4.readHeader (stream, name) || readerV5.readHeader (stream, name);
}

bool PresetStore::loadPreset (const juce::File& file, juce::String& name)
{
    // The whole file first; the body is read from memory.
    juce::MemoryBlock image;
    juce::String refusal;
    if (! readRegularFile (file, kMaxPresetFileBytes, image, refusal))
    {
        juce::Logger::writeToLog ("loadPreset: [" + file.getFullPathName() + "] " + refusal);
        return false;
    }
    return loadPresetImage (image, file.getFullPathName(), name);
}

bool PresetStore::loadPresetImage (const juce::MemoryBlock& image, const juce::String& source, juce::String& name)
{
    partlyRead = false;
    juce::MemoryInputStream stream (image, false);
    if (! stream.setPosition (0))
        return false;

    PresetReaderInt* reader = &readerV4;
    const bool version5 = ! readerV4.readHeader (stream, name);
    if (version5)
    {
        if (! readerV5.readHeader (stream, name))
        {
            juce::Logger::writeToLog ("loadPreset: could not read header for file [" + source + "]");
            return false;
        }
        reader = &readerV5;
        juce::Logger::writeToLog ("loadPreset: read v5 header in file [" + source + "]");
        juce::Logger::writeToLog ("loadPreset: preset name is [" + name + "]");
    }
    const auto bodyStart = stream.getPosition();

    // The new patch is read, its media decoded and its objects built beside the running
    // one, which plays on; the audio thread then takes it in between two blocks.
    engine.replacePatch ([&] (Sonavor& next) {
        resetPatchForLoad (next);
        partlyRead = ! reader->readBody (next, stream, bodyStart);
    });
    owner.resetPresetState();
    screen.clearGridView();
    if (partlyRead)
        juce::Logger::writeToLog ("loadPreset: [" + source + "] read only in part: its body is cut short or damaged; the patch holds what came before the fault");
    else if (version5)
        juce::Logger::writeToLog ("loadPreset: read v5 preset succesfully [" + source + "]");

    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        owner.slotLoaded (slot);
        screen.slotViewChanged (slot);
    }
    owner.routesLoaded();
    placeLoadedModules();
    screen.patchViewChanged();
    return ! partlyRead;
}

void PresetStore::placeLoadedModules()
{
    // The grid is scanned row by row; should a slot sit in two cells, the last one wins.
    std::array<int, kNumSlots> columns, rows;
    columns.fill (-1);
    rows.fill (-1);
    const auto& patch = engine.patch();
    for (int row = 0; row < kGridRows; ++row)
        for (int column = 0; column < kGridColumns; ++column)
        {
            const int slot = patch.cell (column, row);
            if (isSlot (slot))
            {
                columns[(size_t) slot] = column;
                rows[(size_t) slot] = row;
            }
        }
    for (int slot = 0; slot < kNumSlots; ++slot)
        if (engine.getType (slot) != kNoModule && columns[(size_t) slot] >= 0)
            screen.placeModuleTile (slot, columns[(size_t) slot], rows[(size_t) slot]);
}

bool PresetStore::loadPresetSlot (int slot)
{
    slot = juce::jlimit (0, kNumPresets - 1, slot);
    juce::String name;
    if (! loadPreset (presetFiles[(size_t) slot], name) && ! partlyRead)
    {
        if (presetFiles[(size_t) slot].exists())
            screen.showMessage (juce::String::formatted ("Preset #%d could not be read", slot), kDamageMessageMs);
        return false;
    }
    screen.showPresetName (padName (name));
    if (isPresetSlot (currentPreset))
        screen.selectPresetRow (currentPreset);
    screen.showPresetNumber (slot);
    if (partlyRead)
    {
        // The running patch is not what the file was meant to hold: it stays marked as
        // changed, and saving it over the damaged file is the user's choice.
        screen.showMessage (juce::String::formatted ("Preset #%d was read only in part: its file is damaged", slot), kDamageMessageMs);
        return false;
    }
    owner.clearPresetModified();
    presetLoaded.store (1);
    return true;
}

void PresetStore::setCurrentPreset (float slot)
{
    if (std::isnan (slot))
        return;
    currentPreset = (int) juce::jlimit (0.0f, (float) (kNumPresets - 1), slot);
}

bool PresetStore::updateLoadedPreset()
{
    if (currentPreset == loadedPreset || ! isPresetSlot (currentPreset))
        return false;
    loadPresetSlot (currentPreset);
    loadedPreset = currentPreset;
    // What the scan set aside is said once the screen is up, at the first load.
    if (damageNotice.isNotEmpty())
    {
        screen.showMessage (damageNotice, kDamageMessageMs);
        damageNotice = {};
    }
    return true;
}

//==============================================================================
// Saving

bool PresetStore::encodePatch (const juce::String& name, juce::MemoryOutputStream& image)
{
    try
    {
        writer.zeroStatistics();
        writer.writeHeader (image, name);
        writer.writeBody (engine, image);
    }
    catch (const PresetException&)
    {
        return false;
    }
    return true;
}

bool PresetStore::savePreset (const juce::File& file, const juce::String& name)
{
    juce::MemoryOutputStream image (256);
    if (! encodePatch (name, image))
    {
        juce::Logger::writeToLog ("savePreset: could not encode the patch for [" + file.getFullPathName() + "]");
        return false;
    }
    if (! fileWriter.write (file, image.getData(), image.getDataSize()))
    {
        juce::Logger::writeToLog ("savePreset: could not write [" + file.getFullPathName() + "], the old file is kept");
        return false;
    }
    return true;
}

bool PresetStore::saveIntoSlot (int slot, const juce::String& name)
{
    // The name is the slot's before the file is written; a failed save keeps the old
    // file, so the old name comes back with it.
    const auto previousName = presetNames[(size_t) slot];
    presetNames[(size_t) slot] = name;
    if (savePreset (presetFiles[(size_t) slot], name))
        return true;
    presetNames[(size_t) slot] = previousName;
    return false;
}

bool PresetStore::writeCurrentPreset (const juce::String& editedName)
{
    if (! isPresetSlot (currentPreset))
        return false;
    const int slot = currentPreset;
    const bool written = saveIntoSlot (slot, padName (editedName));
    if (written)
    {
        owner.clearPresetModified();
        screen.showMessage (juce::String::formatted ("Wrote preset #%d", slot), kMessageMs);
    }
    else
    {
        screen.showMessage (juce::String::formatted ("Error writing preset #%d", slot), kMessageMs);
    }
    screen.presetListChanged();
    screen.selectPresetRow (slot);
    return written;
}

bool PresetStore::writePresetToNewSlot()
{
    const int slot = findFreePresetSlot();
    if (slot < 0)
    {
        screen.showMessage ("There are no available preset slots anymore to change your changes.", kMessageMs);
        return false;
    }
    if (! saveIntoSlot (slot, padName ("new" + juce::String (slot))))
    {
        screen.showMessage ("Failed to write preset", kMessageMs);
        return false;
    }
    owner.clearPresetModified();
    screen.showMessage (juce::String::formatted ("Wrote preset to slot #%d", slot), kMessageMs);
    screen.presetListChanged();
    currentPreset = slot;
    return true;
}

//==============================================================================
// Stepping and factory reset

void PresetStore::selectUsedPreset (int direction)
{
    // At most one full turn: with no used slot the selection stays where it is.
    for (int step = 1; step <= kNumPresets; ++step)
    {
        const int slot = ((currentPreset + direction * step) % kNumPresets + kNumPresets) % kNumPresets;
        if (presetNames[(size_t) slot].isNotEmpty())
        {
            currentPreset = slot;
            screen.selectPresetRow (slot);
            return;
        }
    }
}

PresetStore::FactoryResetStep PresetStore::factoryReset()
{
    if (! factoryResetArmed)
    {
        factoryResetArmed = true;
        return FactoryResetStep::armed;
    }
    factoryResetArmed = false;
    if (! replaceDirectoryWithCopy (presetDirectory, factoryDirectory))
    {
        juce::Logger::writeToLog ("factoryReset: the factory presets could not be copied, the preset store is unchanged");
        return FactoryResetStep::failed;
    }
    scanPresets();
    loadPresetSlot (currentPreset);
    return FactoryResetStep::done;
}
} // namespace sonavor
