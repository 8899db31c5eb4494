// The controller on temporary folders: presets, factory set, samples and a system root
// with its own "/proc/stat", talking to a recording screen.
#pragma once

#include "RecordingGUI.h"
#include "controller/Corvel.h"
#include "media/MediaFileLoader.h"
#include "midi/MidiFixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace sonavor::test
{
class TemporaryFolder
{
public:
    TemporaryFolder() : folder (juce::File::createTempFile ("corvel")) { folder.createDirectory(); }
    ~TemporaryFolder()
    {
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
    }
    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;
};

// The atomic writer, failing on demand as on a full or read-only disk.
class SwitchableWriter final : public AtomicFileWriter
{
public:
    bool failing = false;

protected:
    bool writeAndSync (const juce::File& temporary, const void* data, std::size_t numBytes) override
    {
        return ! failing && AtomicFileWriter::writeAndSync (temporary, data, numBytes);
    }
};

class ControllerTest : public ::testing::Test
{
protected:
    ControllerTest()
        : samples (base.get().getChildFile ("samples")),
          scales (base.get().getChildFile ("scales")),
          loader (samples, scales)
    {
        samples.createDirectory();
        scales.createDirectory();
        root.get().getChildFile ("proc").createDirectory();
        root.get().getChildFile ("proc/stat").replaceWithText ("cpu  100 0 100 800 0 0 0 0 0 0\n");
    }

    // Builds the controller (tests may prepare folders first) with its timers stopped:
    // the tests call the tick themselves.
    Corvel& start (PresetFileLoader* fileLoader = nullptr)
    {
        startWithTimers (fileLoader);
        corvel->stopTimer();
        corvel->getCpuStats().stopTimer();
        return *corvel;
    }

    // start, and the first tick, which loads the start-up preset: a patch built afterwards
    // stays.
    Corvel& startAndLoad (PresetFileLoader* fileLoader = nullptr)
    {
        start (fileLoader);
        corvel->timerCallback();
        return *corvel;
    }

    // As the device builds it: every timer running. fileLoader: the media loader by default.
    Corvel& startWithTimers (PresetFileLoader* fileLoader = nullptr)
    {
        CorvelEnvironment environment;
        environment.baseDirectory = base.get();
        environment.systemRoot = SystemRoot (root.get());
        environment.fileLoader = fileLoader != nullptr ? fileLoader : &loader;
        environment.fileWriter = &writer;
        environment.midiBackend = &midi;
        environment.gadgetLoader = gadgetLoader;
        corvel.reset();
        corvel = std::make_unique<Corvel> (gui, environment);
        return *corvel;
    }

    // The type chooser's choice at grid cell (column, row); returns the slot it got.
    int place (int type, int column, int row = 0)
    {
        gui.cursorColumn = column;
        gui.cursorRow = row;
        corvel->moduleTypeChosen (type);
        return corvel->getEngine().patch().cell (column, row);
    }

    void cursorTo (int column, int row = 0)
    {
        gui.cursorColumn = column;
        gui.cursorRow = row;
    }

    // The running patch as the preset writer stores it.
    juce::MemoryBlock patchImage()
    {
        juce::MemoryOutputStream image;
        EXPECT_TRUE (corvel->getPresetStore().encodePatch ({}, image));
        return image.getMemoryBlock();
    }

    juce::File presets() const { return base.get().getChildFile ("presets"); }
    juce::File factory() const { return base.get().getChildFile ("factory"); }

    TemporaryFolder base, root;
    juce::File samples, scales;
    MediaFileLoader loader;
    SwitchableWriter writer;
    ScriptedMidiBackend midi;
    // The USB gadget's reconfiguration for a sample-rate switch; by default the gadget below
    // the test's system root, which has none.
    AudioSettings::GadgetLoader gadgetLoader;
    RecordingGUI gui;
    std::unique_ptr<Corvel> corvel;
};
} // namespace sonavor::test
