// Helpers of the preset store tests: temporary directories, a screen and owner that
// record what they are told, writers that fail, a capturing logger and file builders.
#pragma once

#include "engine/Sonavor.h"
#include "presets/AtomicFileWriter.h"
#include "presets/PresetStore.h"
#include "presets/PresetStoreListeners.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sonavor::test
{
// A fresh directory under the system's temporary folder, removed with everything in it.
class TemporaryDirectory
{
public:
    TemporaryDirectory() : directory (juce::File::createTempFile ("store"))
    {
        directory.createDirectory();
    }
    ~TemporaryDirectory()
    {
        makeWritable (directory);
        directory.deleteRecursively();
    }
    const juce::File& get() const noexcept { return directory; }

private:
    static void makeWritable (const juce::File& d)
    {
        d.setReadOnly (false, true);
    }

    juce::File directory;
};

// The screen and the controller as the store sees them, keeping every call.
class RecordingScreen final : public PresetStoreScreen, public PresetStoreOwner
{
public:
    void presetListChanged() override { ++listChanges; }
    void selectPresetRow (int slot) override { selectedRows.push_back (slot); }
    void showPresetName (const juce::String& name) override { shownNames.add (name); }
    void showPresetNumber (int slot) override { shownNumbers.push_back (slot); }
    void showMessage (const juce::String& text, int durationMs) override
    {
        messages.add (text);
        messageDurations.push_back (durationMs);
    }
    void clearGridView() override { ++gridClears; }
    void placeModuleTile (int slot, int column, int row) override { tiles.push_back ({ slot, column, row }); }
    void slotViewChanged (int) override { ++slotViewChanges; }
    void patchViewChanged() override { ++patchViewChanges; }

    void resetPresetState() override { ++presetStateResets; }
    void slotLoaded (int) override { ++slotsLoaded; }
    void routesLoaded() override { ++routeRebuilds; }
    void clearPresetModified() override { ++modifiedClears; }

    struct Tile
    {
        int slot, column, row;
        bool operator== (const Tile&) const = default;
    };

    int listChanges = 0;
    std::vector<int> selectedRows;
    juce::StringArray shownNames;
    std::vector<int> shownNumbers;
    juce::StringArray messages;
    std::vector<int> messageDurations;
    int gridClears = 0;
    std::vector<Tile> tiles;
    int slotViewChanges = 0, patchViewChanges = 0;
    int presetStateResets = 0, slotsLoaded = 0, routeRebuilds = 0, modifiedClears = 0;
};

// A writer whose temporary file never gets written in full: either nothing is created
// (a directory that refuses new files) or half the image lands before the stream fails
// (an interrupted write).
class FailingFileWriter final : public AtomicFileWriter
{
public:
    enum class Failure { cannotCreate, interrupted };
    explicit FailingFileWriter (Failure f) : failure (f) {}

    int attempts = 0;

protected:
    bool writeAndSync (const juce::File& temporary, const void* data, std::size_t numBytes) override
    {
        ++attempts;
        if (failure == Failure::cannotCreate)
            return false;
        juce::FileOutputStream stream (temporary);
        stream.write (data, numBytes / 2);
        stream.flush();
        return false;
    }

private:
    Failure failure;
};

// Keeps every log line while it is installed.
class CapturingLogger final : public juce::Logger
{
public:
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    bool contains (const juce::String& line) const { return lines.contains (line); }

    juce::StringArray lines;
};

using Bytes = std::vector<std::uint8_t>;

inline Bytes readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

inline void writeBytes (const juce::File& file, const Bytes& bytes)
{
    file.deleteFile();
    file.replaceWithData (bytes.data(), bytes.size());
}

// Little-endian building blocks of hand-made files.
class ByteWriter
{
public:
    ByteWriter& i32 (std::uint32_t v)
    {
        for (int b = 0; b < 4; ++b)
            bytes.push_back ((std::uint8_t) (v >> (8 * b)));
        return *this;
    }
    ByteWriter& str (const std::string& s)
    {
        bytes.insert (bytes.end(), s.begin(), s.end());
        bytes.push_back (0);
        return *this;
    }
    Bytes bytes;
};

inline Bytes presetHeader (const std::string& magic, std::uint32_t version, std::uint32_t idCount, const std::string& name)
{
    return ByteWriter().str (magic).i32 (version).i32 (idCount).str (name).bytes;
}

inline Bytes version5Header (const std::string& name) { return presetHeader ("sonavor", 0x80000005u, 0x800000D6u, name); }

// Files in a directory, by name, hidden ones included.
inline juce::StringArray fileNamesIn (const juce::File& directory)
{
    juce::StringArray names;
    for (const auto& f : directory.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

// An engine that is never started, a temporary base directory and a store over both.
class StoreTest : public ::testing::Test
{
protected:
    juce::File presets() const { return base.get().getChildFile ("presets"); }
    juce::File factory() const { return base.get().getChildFile ("factory"); }
    juce::File slotFile (int slot) const { return presets().getChildFile (juce::String::formatted ("%03d.lcp", slot)); }

    // A preset of the running patch with one module of the type in slot 0, saved into the slot.
    void storeModulePreset (int slot, int type, const juce::String& name)
    {
        presets().createDirectory();
        engine->resetSlot (0);
        engine->setType (0, type);
        ASSERT_TRUE (store.savePreset (slotFile (slot), PresetStore::padName (name)));
        engine->resetSlot (0);
    }

    TemporaryDirectory base;
    std::unique_ptr<Sonavor> engine = std::make_unique<Sonavor>();
    RecordingScreen screen;
    PresetStore store { *engine, screen, screen, base.get() };
};
} // namespace sonavor::test
