// The whole program below the window, driven from the front panel: the main screen on the
// private X server, the controller with its front-panel reader on FIFOs that the virtual
// panel writes, its tick and the audio blocks on a simulated clock.
#pragma once

#include "ScreenFixture.h"
#include "controller/AudioBlock.h"
#include "panel/SimulatedPanel.h"

#include "gui/CorvelDesktop.h"
#include "media/MediaFileLoader.h"
#include "midi/MidiFixtures.h"
#include "panel/PanelButtons.h"

#include <memory>

namespace sonavor::test
{
// A plug-in host that records the protocol's events and has a window for every plug-in
// module (tests mark which slots hold a loaded plug-in).
class RecordingPluginHost final : public PluginEvents
{
public:
    struct Event
    {
        int slot, number;
        float value;
        bool operator== (const Event& o) const { return slot == o.slot && number == o.number && value == o.value; }
    };
    std::array<bool, kNumSlots> loaded {};
    int windowSlot = -1;
    std::vector<Event> keys, encoders;

    bool canShowPluginWindow (int slot) override { return isSlot (slot) && loaded[(size_t) slot]; }
    void showPluginWindow (int slot) override { windowSlot = slot; }
    void closePluginWindow() override { windowSlot = -1; }
    bool isPluginWindowShowing() override { return windowSlot >= 0; }
    void pluginKeyEvent (int slot, int key, float value) override { keys.push_back ({ slot, key, value }); }
    void pluginEncoderEvent (int slot, int encoder, float increment) override { encoders.push_back ({ slot, encoder, increment }); }
};

class PanelTest : public ::testing::Test
{
protected:
    explicit PanelTest (int hardwareVariant = 1) : folder (juce::File::createTempFile ("panel-screen"))
    {
        folder.createDirectory();
        for (const auto* dir : { "samples", "scales", "proc" })
            folder.getChildFile (dir).createDirectory();
        folder.getChildFile ("proc/stat").replaceWithText ("cpu  100 0 100 800 0 0 0 0 0 0\n");
        juce::String error;
        EXPECT_TRUE (nodes.create (SystemRoot (folder), error)) << error;
        loader = std::make_unique<MediaFileLoader> (folder.getChildFile ("samples"), folder.getChildFile ("scales"));
        desktop = std::make_unique<CorvelDesktop> (hardwareVariant);
        desktop->addToDesktop (0);
        desktop->setVisible (true);
    }

    ~PanelTest() override
    {
        panel.reset();
        block.reset();
        corvel.reset();
        desktop->removeFromDesktop();
        desktop.reset();
        folder.deleteRecursively();
    }

    // Builds the controller (tests may prepare the store first); its front-panel reader
    // opens the FIFOs. The timers stay stopped: the simulated clock runs the tick.
    void start()
    {
        CorvelEnvironment environment;
        environment.baseDirectory = folder;
        environment.systemRoot = SystemRoot (folder);
        environment.fileLoader = loader.get();
        environment.midiBackend = &midi;
        corvel = std::make_unique<Corvel> (*desktop, environment);
        corvel->stopTimer();
        corvel->getCpuStats().stopTimer();
        block = std::make_unique<AudioBlock> (*corvel);
        panel = std::make_unique<SimulatedPanel> (nodes, [this] { block->run(); }, [this] { corvel->timerCallback(); });
        panel->advance (100);
    }

    Sonavor& engine() { return corvel->getEngine(); }
    TogglePatcher& grid() { return desktop->getSonavorEditor().getNetworkEditor().getGrid(); }
    SubEditorType page() { return desktop->getCurrentEditorType(); }

    // A module of the type in the grid cell, as the type chooser would place it; returns its slot.
    int place (int type, int column, int row = 0)
    {
        desktop->setGridCursor (column, row);
        corvel->moduleTypeChosen (type);
        return engine().patch().cell (column, row);
    }

    juce::Image picture (const juce::String& name)
    {
        const auto file = folder.getChildFile (name + ".png");
        EXPECT_TRUE (desktop->saveScreenshotTo (file));
        return juce::ImageFileFormat::loadFrom (file);
    }
    juce::Point<int> onScreen (juce::Component& child, juce::Point<int> p) { return desktop->getLocalPoint (&child, p); }

    juce::File folder;
    virtualpanel::VirtualPanelNodes nodes;
    ScriptedMidiBackend midi;
    std::unique_ptr<MediaFileLoader> loader;
    std::unique_ptr<CorvelDesktop> desktop;
    std::unique_ptr<Corvel> corvel;
    std::unique_ptr<AudioBlock> block;
    std::unique_ptr<SimulatedPanel> panel;
};
} // namespace sonavor::test
