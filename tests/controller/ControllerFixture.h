// The controller on temporary folders: presets, factory set, samples and a system root
// with its own "/proc/stat", talking to a recording screen.
#pragma once

#include "RecordingGUI.h"
#include "controller/Corvel.h"
#include "media/MediaFileLoader.h"
#include "midi/MidiFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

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

// Whether the loader holds the engine's lock: asked from another thread, which tries
// for up to 200 ms, since the audio thread itself takes the lock for every block it
// renders (a block lasts at most a few milliseconds, even under a sanitizer).
inline bool engineLockHeldByCaller (Sonavor& engine)
{
    bool held = true;
    std::thread ([&] {
        auto& lock = engine.getEngineLock();
        for (int attempt = 0; attempt < 200 && held; ++attempt)
        {
            if (lock.tryEnter())
            {
                lock.exit();
                held = false;
            }
            else
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }
    }).join();
    return held;
}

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

    // Writes preset slot 1 from a fresh controller: a DC level sent to output 1, and a
    // sampler naming the sample file, so that loading the preset visits the file loader
    // while the patch is being replaced.
    void writeDcPresetToSlot1 (const std::string& sampleFile)
    {
        auto& c = start();
        c.timerCallback();   // slot 0: the empty default
        const int dcg = place (ModuleType::DCG, 0);
        const int out = place (ModuleType::OUT, 1);
        c.toggleConnectionWith (dcg);
        c.selectSlot (out);
        c.networkPageAction (9);
        c.selectSlot (dcg);
        std::unique_ptr<bool[]> sends (new bool[kMaxOutputs * kNumTargets]());
        sends[37] = true;   // output 0 to "OUT: In1"
        c.modulationTargetsChanged ({ sends.get(), (size_t) (kMaxOutputs * kNumTargets) }, 0);
        const int sam = place (ModuleType::SAM, 2);
        c.getEngine().processor (ModuleType::SAM).setTextParameter (sam, "sample", 0, sampleFile);
        c.globalPageAction (3);
        ASSERT_EQ (gui.lastMessage(), "Wrote preset to slot #1");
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
